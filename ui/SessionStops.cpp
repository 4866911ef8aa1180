/*
 * Turns session status reports into client-list refreshes, limit checks and user messages.
 * OnReport tracks state changes. Entering Connecting restarts the limits with the current
 * settings. Each Connected report refreshes the clients, tells the listeners and feeds one sample
 * to the limits. Act logs whatever the limits answer, then either posts the warning or requests a
 * disconnect and remembers the stop; reaching Idle posts that stop once. Posted messages return
 * through a message window to Show, so the dialog never opens inside a report.
 */
#include "ui/SessionStops.h"

#include <memory>
#include <optional>

#include "core/Questions.h"
#include "core/Translator.h"
#include "interfaces/StatusFormat.h"
#include "kit/Form.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/UIBasic.h"

namespace {

std::unique_ptr<TZLVNSessionStops> gStops;

// A private message number for the window; wParam carries the stop.
constexpr platform::UINT kShowMessage = platform::WM_USER + 72;

// A missing options store or option reads as 0.
uint32_t OptionDWord(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    TZLVNOption* option = options ? options->GetOption(row) : nullptr;
    return option ? option->AsDWord : 0;
}

// The cap as the setting gives it, in MB.
std::u16string CapText(const TSessionLimits& limits) {
    // Example: a cap of 52428800 bytes shows as "50 MB". Integer division drops any part megabyte.
    return platform::Widen(std::to_string(limits.CapBytes() / 1048576u)) + u" MB";
}

std::u16string Replaced(std::u16string text, const std::u16string& value) {
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

TZLVNSessionStops::TZLVNSessionStops() {
    // Without an installed platform or a message loop, window_ stays 0 and Post does nothing, so
    // no message is shown.
    if (platform::IsInstalled())
        if (platform::MessageLoop* loop = platform::Sys().loop)
            window_ = loop->CreateWindowHandle(
                [this](platform::UINT msg, platform::WPARAM wParam,
                       platform::LPARAM) -> std::optional<platform::LRESULT> {
                    // Returning nullopt leaves every other message unhandled here.
                    if (msg != kShowMessage) return std::nullopt;
                    Show(static_cast<TSessionStop>(wParam));
                    return 0;
                },
                u"", u"");
}

TZLVNSessionStops::~TZLVNSessionStops() {
    if (window_ != 0 && platform::IsInstalled())
        if (platform::MessageLoop* loop = platform::Sys().loop) loop->DestroyWindowHandle(window_);
}

std::u16string TZLVNSessionStops::MessageText(TSessionStop stop, const TSessionLimits& limits) {
    switch (stop) {
        case TSessionStop::DataCapWarning:
            return Replaced(Translate("limits.data_cap_warning"), CapText(limits));
        case TSessionStop::DataCap:
            return Replaced(Translate("limits.data_cap_reached"), CapText(limits));
        case TSessionStop::Idle:
            return Replaced(Translate("limits.idle_stop"), platform::Widen(std::to_string(limits.IdleMinutes())));
        case TSessionStop::None: break;
    }
    return {};
}

void TZLVNSessionStops::OnReport(uint8_t state, const TZLVNTCPIPStatistics& source) {
    // Changes are found by comparing with the previous report. lastState_ starts at 3, so the
    // first report counts as a change unless it is 3.
    const uint8_t last = lastState_;
    lastState_ = state;
    // Without the platform, the clock reads 0.
    const uint32_t now = platform::IsInstalled() ? platform::GetTickCount() : 0;
    if (state == StatusConnecting && last != StatusConnecting) {
        // The settings as they are when the session starts.
        limits_.Start(now, OptionDWord(OptSessionDataCap), OptionDWord(OptSessionIdleOff));
        clients_.Clear();
        pendingStop_ = TSessionStop::None;
    }
    if (state == StatusIdle) {
        // Only entering Idle empties the list and tells the listeners; repeated Idle reports do
        // not.
        if (last != StatusIdle) {
            clients_.Clear();
            Notify();
        }
        // The reason follows the stop, once.
        if (pendingStop_ != TSessionStop::None) {
            Post(pendingStop_);
            pendingStop_ = TSessionStop::None;
        }
        return;
    }
    // Only Connected reports go on to refresh the clients and sample the limits.
    if (state != StatusConnected) return;
    clients_.Refresh(now);
    Notify();
    TSessionSample sample;
    // A zero interface index marks the source as absent.
    sample.HaveSource = source.Row.dwIndex != 0;
    sample.SourceIn = source.Row.dwInOctets;
    sample.SourceOut = source.Row.dwOutOctets;
    sample.Clients = clients_.ConnectedCount();
    sample.ClientBytes = clients_.ConnectedBytes();
    Act(limits_.Cycle(now, sample));
}

void TZLVNSessionStops::Act(TSessionStop stop) {
    if (stop == TSessionStop::None) return;
    TZLVNTCPIP* tcpip = TCPIP();
    // The warning is posted at once, and the session keeps running.
    if (stop == TSessionStop::DataCapWarning) {
        if (tcpip)
            tcpip->LogInfo(u"Session traffic " + FormatBytes(static_cast<double>(limits_.SessionBytes()), false) +
                               u" is at 90 % of the data cap",
                           0);
        Post(stop);
        return;
    }
    // Without TCPIP, nothing is logged, no stop is remembered and no disconnect is requested, so
    // no message follows either.
    if (tcpip) {
        tcpip->LogInfo(stop == TSessionStop::DataCap
                           ? u"Data cap of " + CapText(limits_) + u" reached: sharing stops"
                           : u"No client used the shared network for " +
                                 platform::Widen(std::to_string(limits_.IdleMinutes())) +
                                 u" min: sharing stops",
                       0);
        // Remembered before the disconnect request, so it is already set for whatever report the
        // request brings.
        pendingStop_ = stop;
        tcpip->RequestDisconnect();
    }
}

void TZLVNSessionStops::Post(TSessionStop stop) {
    if (window_ == 0 || !platform::IsInstalled()) return;
    if (platform::MessageLoop* loop = platform::Sys().loop)
        loop->PostMessage(window_, kShowMessage, static_cast<platform::WPARAM>(stop), 0);
}

void TZLVNSessionStops::Show(TSessionStop stop) {
    const TZLVNBasicHost& host = BasicHost();
    // Runs from the message loop, outside any report. The main form is the owner when there is
    // one, and the dialog has a single Continue key.
    ShowQuestion(host.Form ? host.Form->Handle() : 0, MessageText(stop, limits_), Translate("common.continue"),
                 {}, true, Translate("limits.caption"));
}

void TZLVNSessionStops::RefreshClients() {
    clients_.Refresh(platform::IsInstalled() ? platform::GetTickCount() : 0);
    Notify();
}

int TZLVNSessionStops::AddListener(std::function<void()> listener) {
    // Keys count up from 1 and are never reused, so removing one listener leaves every other key
    // valid.
    listeners_.emplace_back(nextKey_, std::move(listener));
    return nextKey_++;
}

void TZLVNSessionStops::RemoveListener(int key) {
    std::erase_if(listeners_, [key](const auto& entry) { return entry.first == key; });
}

void TZLVNSessionStops::Notify() {
    // A listener may remove itself while it runs.
    const auto listeners = listeners_;
    for (const auto& [key, listener] : listeners) listener();
}

TZLVNSessionStops* SessionStops() {
    // Created on the first call. After DestroySessionStops, the next call creates a fresh object
    // with a new window and fresh limits.
    if (!gStops) gStops = std::make_unique<TZLVNSessionStops>();
    return gStops.get();
}

void DestroySessionStops() { gStops.reset(); }
