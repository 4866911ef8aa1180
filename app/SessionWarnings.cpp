#include "app/SessionWarnings.h"

#include "core/Questions.h"
#include "core/Translator.h"
#include "sharing/TCPIP.h"

namespace {

bool SessionRuns() {
    const TZLVNTCPIP* tcpip = TCPIP();
    return tcpip && tcpip->Active;
}

}  // namespace

bool WarnSharing() {
    if (!SessionRuns()) return true;
    const int answer = ShowQuestion(0, Translate("config.warning_sharing"), Translate("common.continue"),
                                    Translate("common.cancel"), true, Translate("common.warning"));
    return (answer & kQuestionRight) == 0;
}

bool WarnReconnect() {
    if (SessionRuns())
        ShowQuestion(0, Translate("config.warning_reconnect"), Translate("common.ok"), {}, true,
                     Translate("common.warning"));
    return true;
}
