/*
 * Chooses the connection panel's status line. It is the session's own text, except when a running
 * session with a cellular source has a connection manager whose state is not Connected; then a
 * translated waiting text names the source's type.
 */
#include "ui/SessionHeader.h"

#include "connmgr/ConnMgr.h"
#include "core/Translator.h"
#include "interfaces/Interface.h"
#include "sharing/TCPIP.h"

std::u16string SessionHeaderText(uint8_t state, const std::u16string& statusText,
                                 const TZLVNInterface* source) {
    if (state != ssRunning || !source || source->Type != InterfaceType::Cellular)
        return statusText;
    const TZLVNConnMgr* connMgr = ConnMgr();
    // Without a connection manager, the session's own text stands.
    if (!connMgr || connMgr->GetState() == CellularState::Connected) return statusText;
    std::u16string text = Translate("status.waiting_for");
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, TypeCaption(source->Type));
    return text;
}
