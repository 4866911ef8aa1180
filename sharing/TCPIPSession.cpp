// The sharing session of the TCP/IP object: Connect and Disconnect, the start and stop
// sequences around the interfaces' activation steps, and the status channel.
//
// A start or stop pumps messages while its steps wait, so a status report, a battery
// check or a close request can ask for a stop in the middle of it. Such a request is
// remembered and carried out once the running sequence has returned; nothing ever stops
// a session from inside its own start. A start that cannot switch forwarding and
// translation on has failed: it is stopped the same way once it has returned.
#include <array>
#include <cstring>

#include "core/Questions.h"
#include "core/Translator.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/ProvisioningXml.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "interfaces/StatusFormat.h"
#include "monitor/KeepAlive.h"
#include "monitor/Power.h"
#include "platform/IpHelper.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"

namespace {

// The private message that RequestDisconnect posts. Its WPARAM carries the session number it was
// asked for.
constexpr platform::UINT kDisconnectMessage = platform::WM_USER + 33;
// Clears a flag however the sequence it guards ends.
class FlagScope {
public:
    // Sets the flag on construction and clears it on destruction. Starting and Stopping are
    // therefore reset even when Start returns early after a failed switch.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

std::string PowerKey(platform::HANDLE handle) {
    // One live-state key per power handle: the record's prefix followed by the handle's decimal
    // value.
    return LiveStateRecord::kPowerRequirementPrefix + std::to_string(handle);
}

std::vector<TPowerDeviceNames> PowerNames(TZLVNInterface* source, TZLVNInterface* target) {
    // One entry for the source, then one for the target, in that order.
    std::vector<TPowerDeviceNames> names;
    for (TZLVNInterface* iface : {source, target})
        names.push_back({iface->ShortName, iface->FullName, iface->BusName});
    return names;
}

}  // namespace

TZLVNTCPIP::~TZLVNTCPIP() {
    // The window is destroyed only when it was created and the loop still exists. Its handler
    // captures this, so it goes away with the object.
    if (DisconnectWindow != 0)
        if (platform::MessageLoop* loop = platform::Sys().loop) loop->DestroyWindowHandle(DisconnectWindow);
}

std::u16string TZLVNTCPIP::ProfileDisplayName() {
    // Empty when no profile is set.
    return Profile ? Profile->GetDisplayName() : std::u16string();
}

void TZLVNTCPIP::ClearSession() {
    // Detaches the status handlers and empties the session fields. It leaves StopRequested and
    // SessionNumber alone. It runs after every stop and after a failed connect.
    for (TZLVNInterface* iface : {Source, Target})
        if (iface) iface->SetOnStatus(nullptr);
    Active = false;
    Source = nullptr;
    Target = nullptr;
    Profile = nullptr;
    if (TZLVNInterfaces* list = Interfaces()) list->ClearStatusCallbacks();
}

bool TZLVNTCPIP::Connect(const std::string& profileName) {
    if (IsBusy()) {
        LogInfo(u"Connect: a session is being started or stopped", 0);
        return false;
    }
    // No start or stop is running at this point, so Disconnect stops the old session right away.
    if (Active) Disconnect();
    TZLVNInterfaces* list = Interfaces();
    if (list && list->IsRoaming()) {
        const int answer = ShowQuestion(0, Translate("warning.roaming"), Translate("common.continue"),
                                        Translate("common.cancel"), false, Translate("common.warning"));
        // Returns false when the right-hand button, Cancel, was chosen.
        if (answer & kQuestionRight) return false;
    }
    TZLVNOptions* options = Options();
    Profile = options ? options->FindProfile(profileName) : nullptr;
    if (Profile) {
        // The profile is made current before the interface options are read, so the public and
        // private names come from the new profile.
        options->SetCurrentProfile(Profile);
        if (list) {
            Source = list->FindByName(options->GetOption(OptIntfPublic)->AsString);
            Target = list->FindByName(options->GetOption(OptIntfPrivate)->AsString);
        }
    }
    if (!Profile || !Source || !Target) {
        LogInfo(u"Connect: no profile or interface for " + platform::Widen(profileName), 0);
        // Clears whatever part of the session was already set, such as Profile.
        ClearSession();
        return false;
    }
    auto handler = [this](TZLVNInterface& iface, const std::u16string& text,
                          const TZLVNStatusValues& values, const platform::MIB_IFROW* row) {
        InterfaceStatus(iface, text, values, row);
    };
    // The same handler goes to both interfaces; InterfaceStatus tells them apart.
    Source->SetOnStatus(handler);
    Target->SetOnStatus(handler);
    // Active before the start, so that a stop asked for during it finds the session.
    Active = true;
    StopRequested = false;
    StartFailed = false;
    // A new number for each session, so stops posted for an earlier one are ignored.
    ++SessionNumber;
    {
        // The scope ends before the checks below, so Starting is false again and Disconnect really
        // stops instead of only setting StopRequested.
        FlagScope starting(Starting);
        Start(Source, Target);
    }
    if (StartFailed) {
        // The stop runs now, so the deferred request is cleared.
        StopRequested = false;
        Disconnect();
        return false;
    }
    if (StopRequested) {
        StopRequested = false;
        LogInfo(u"A stop was asked for during the start", 0);
        Disconnect();
    }
    // False when a deferred stop ran, because ClearSession resets Active.
    return Active;
}

void TZLVNTCPIP::Disconnect() {
    // A stop already running is not reentered. During a start, the request is left for Connect to
    // carry out.
    if (Stopping) return;
    if (Starting) {
        StopRequested = true;
        return;
    }
    if (Active) {
        FlagScope stopping(Stopping);
        Stop(Source, Target);
    }
    // Runs even without an active session. A second call therefore only clears the fields again.
    ClearSession();
}

void TZLVNTCPIP::RequestDisconnect() {
    // During a start this behaves like Disconnect. Otherwise the stop is posted, so it runs from
    // the message loop after the current report returns.
    if (Starting) {
        StopRequested = true;
        return;
    }
    platform::MessageLoop* loop = platform::Sys().loop;
    if (!loop) return;
    // The hidden window is created on first use and reused afterwards. If creation fails, nothing
    // is posted.
    if (DisconnectWindow == 0)
        DisconnectWindow = loop->CreateWindowHandle(
            [this](platform::UINT msg, platform::WPARAM session,
                   platform::LPARAM) -> std::optional<platform::LRESULT> {
                if (msg != kDisconnectMessage) return std::nullopt;
                // A stop asked for in an earlier session must not end a later one.
                if (session == SessionNumber) Disconnect();
                return 0;
            },
            u"", u"");
    if (DisconnectWindow != 0) loop->PostMessage(DisconnectWindow, kDisconnectMessage, SessionNumber, 0);
}

bool TZLVNTCPIP::ShutDown() {
    // Closing is set first, even when busy, so a stop that is already running skips its waits.
    // During a stop only false is returned, because the stop is already under way.
    if (TZLVNInterfaces* list = Interfaces()) list->Closing = true;
    if (IsBusy()) {
        if (Starting) StopRequested = true;
        return false;
    }
    Disconnect();
    if (TZLVNRegistryRecorder* recorder = RegistryRecorder())
        RollBackLeftovers(*recorder, u"Closing");
    return true;
}

void TZLVNTCPIP::Start(TZLVNInterface* source, TZLVNInterface* target) {
    const std::u16string profile = ProfileDisplayName();
    std::u16string waiting = Translate("status.waiting_for");
    // The first "%s" in the translated waiting text, if there is one, is replaced by the source's
    // type caption.
    if (const size_t at = waiting.find(u"%s"); at != std::u16string::npos)
        waiting.replace(at, 2, TypeCaption(source->Type));
    ReportSessionStatus(ssStarting, Translate("status.starting_up"), profile, source, SourceText,
                        SourceStats, target, waiting, TargetStats);

    // Each step runs for the source (false) and then the target (true). The registry batches sit
    // between chosen steps.
    source->SaveNotifications(false);
    target->SaveNotifications(true);
    source->StartStep1(false);
    target->StartStep1(true);
    // Power requirements are taken only when a power object exists. PowerHandles then holds what
    // Stop releases.
    if (TZLVNPower* power = Power()) {
        power->SessionAwake(true);
        PowerHandles = power->SetPowerRequirements(PowerNames(source, target));
    }
    // A killed run's requirements are released by the next start-up.
    for (platform::HANDLE handle : PowerHandles) LiveStateRecord::Set(PowerKey(handle), "held");
    source->StartStep2(false);
    target->StartStep2(true);
    // The previous session's rollback gave the phone's own sharing settings back.
    DisableOwnSharing();
    ApplySharingSettings();
    source->StartStep3(false);
    target->StartStep3(true);
    // Steps 4 to 7, the source adapter's DHCP settings and the source rebind happen only for a USB
    // source.
    if (source->IsUSB()) {
        source->StartStep4(false);
        target->StartStep4(true);
        ConfigureSourceAdapter();
        source->StartStep5(false);
        target->StartStep5(true);
        source->StartStep6(false);
        target->StartStep6(true);
        source->Rebind();
        source->StartStep7(false);
        target->StartStep7(true);
    }
    source->StartStep8(false);
    target->StartStep8(true);
    ConfigureTargetAdapter();
    source->StartStep9(false);
    target->StartStep9(true);
    source->StartStep10(false);
    target->StartStep10(true);
    WriteInterfaceNames();
    source->StartStep11(false);
    target->StartStep11(true);
    source->StartStep12(false);
    target->StartStep12(true);
    target->Rebind();
    source->StartStep13(false);
    target->StartStep13(true);
    source->StartStep14(false);
    target->StartStep14(true);
    // Keeps "off" for routing in the live state record before switching it on. Stop forgets it
    // only when switching off succeeds.
    LiveStateRecord::Keep(LiveStateRecord::kRouting, "off");
    // On failure, step 15 and the running report are skipped, and Connect stops the session.
    if (!SetRoutingAndNAT(true)) {
        // Sharing that does not forward or translate is no session at all.
        StartFailed = true;
        LogError(u"Forwarding and address translation could not be switched on: the session is stopped",
                 Translate("errors.sharing_not_started"), 0);
        return;
    }
    source->StartStep15(false);
    target->StartStep15(true);
    ReportSessionStatus(ssRunning, Translate("status.ready"), profile, source, SourceText, SourceStats,
                        target, TargetText, TargetStats);
    // A deferred stop is due, so the timers and keep-alive are not started; Connect stops the
    // session right afterwards.
    if (StopRequested) return;
    if (TZLVNInterfaces* list = Interfaces()) list->StartStatsTimer(true);
    if (TZLVNKeepAlive* keepAlive = KeepAlive()) keepAlive->StartKeepAlive();
}

void TZLVNTCPIP::Stop(TZLVNInterface* source, TZLVNInterface* target) {
    const std::u16string profile = ProfileDisplayName();
    // Keep-alive and the statistics timer stop before the shutting-down report and the stop steps.
    if (TZLVNKeepAlive* keepAlive = KeepAlive()) keepAlive->StopKeepAlive();
    if (TZLVNInterfaces* list = Interfaces()) list->StopStatsTimer();
    ReportSessionStatus(ssShuttingDown, Translate("status.shutting_down"), profile, source, SourceText,
                        SourceStats, target, TargetText, TargetStats);
    source->StopStep1(false);
    target->StopStep1(true);
    // When switching off fails, the routing entry stays in the live state record.
    if (SetRoutingAndNAT(false)) LiveStateRecord::Forget(LiveStateRecord::kRouting);
    source->StopStep2(false);
    target->StopStep2(true);
    source->StopStep3(false);
    target->StopStep3(true);
    // The first rollback comes before the later steps, so the rebinds below run with the restored
    // registry values.
    if (TZLVNRegistryRecorder* recorder = RegistryRecorder()) recorder->Rollback();
    source->StopStep4(false);
    target->StopStep4(true);
    if (source->IsUSB()) {
        source->StopStep5(false);
        target->StopStep5(true);
        source->Rebind();
        source->StopStep6(false);
        target->StopStep6(true);
    }
    source->StopStep7(false);
    target->StopStep7(true);
    target->Rebind();
    source->StopStep8(false);
    target->StopStep8(true);
    // The live-state entries are forgotten before the requirements are released. The handle list
    // is then emptied for the next session.
    for (platform::HANDLE handle : PowerHandles) LiveStateRecord::Forget(PowerKey(handle));
    if (TZLVNPower* power = Power()) {
        power->ReleasePowerRequirements(PowerHandles);
        power->SessionAwake(false);
    }
    PowerHandles.clear();
    // Step 9 runs target first and source second, unlike the other steps.
    target->StopStep9(true);
    source->StopStep9(false);
    source->RestoreNotifications(false);
    target->RestoreNotifications(true);
    // Once more at the end: a value the first rollback failed to write, or one a stop step
    // wrote after it, would otherwise stay changed until the program closes.
    if (TZLVNRegistryRecorder* recorder = RegistryRecorder()) recorder->Rollback();
    source->SetOnStatus(nullptr);
    target->SetOnStatus(nullptr);
    ReportSessionStatus(ssIdle, Translate("status.ready"), profile, source, SourceText, SourceStats, target,
                        TargetText, TargetStats);
    // Resets the fields after the idle report, so the texts are empty for the next session.
    SessionState = ssIdle;
    StatusText = Translate("status.ready");
    SourceText.clear();
    TargetText.clear();
}

void TZLVNTCPIP::ReportSessionStatus(uint8_t state, const std::u16string& text,
                                     const std::u16string& profileName, TZLVNInterface* source,
                                     const std::u16string& sourceText,
                                     const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
                                     const std::u16string& targetText,
                                     const TZLVNTCPIPStatistics& targetStats) {
    // Stores everything first, then hands the stored fields, not the arguments, to OnStatus.
    SessionState = state;
    StatusText = text;
    SourceText = sourceText;
    TargetText = targetText;
    // Copies first: the arguments may be these very fields.
    TZLVNTCPIPStatistics newSource = sourceStats;
    TZLVNTCPIPStatistics newTarget = targetStats;
    SourceStats = std::move(newSource);
    TargetStats = std::move(newTarget);
    if (OnStatus)
        OnStatus(state, text, profileName, source, SourceText, SourceStats, target, TargetText, TargetStats);
}

void TZLVNTCPIP::InterfaceStatus(TZLVNInterface& iface, const std::u16string& text,
                                 const TZLVNStatusValues& values, const platform::MIB_IFROW* row) {
    // Reports from interfaces outside the session are dropped, for example a late callback after
    // ClearSession.
    if (&iface != Source && &iface != Target) return;
    TZLVNTCPIPStatistics stats;
    // Copies the values in order. Any entries not supplied keep "?".
    for (size_t i = 0; i < values.size(); ++i) stats.Values[i] = values[i];
    stats.IPAddress = FormatIPv4(iface.GetIpAddress());
    const uint32_t mask = iface.GetSubnetMask();
    stats.SubnetMask = FormatIPv4(mask);
    stats.Prefix = FormatPrefix(mask);
    // Without a row, the statistics keep a zero-filled row.
    if (row) std::memcpy(&stats.Row, row, sizeof stats.Row);
    const std::u16string profile = ProfileDisplayName();
    // Only the reporting side's text and statistics change. The state, the status text and the
    // other side are passed on as they stand.
    if (&iface == Source)
        ReportSessionStatus(SessionState, StatusText, profile, Source, text, stats, Target, TargetText,
                            TargetStats);
    else
        ReportSessionStatus(SessionState, StatusText, profile, Source, SourceText, SourceStats, Target, text,
                            stats);
}
