// The activation steps a session runs on its source and its target: connecting the
// cellular line, waiting for WiMAX, preparing the Wi-Fi adapter and its ad-hoc network,
// switching USB to sharing mode, Bluetooth PAN, and undoing each at the stop.
#include <cstring>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/ActiveSync.h"
#include "drivers/BluetoothPan.h"
#include "drivers/Dtpt.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/ProvisioningXml.h"
#include "drivers/RecordText.h"
#include "drivers/UsbFunction.h"
#include "interfaces/Interface.h"
#include "interfaces/InterfaceLiveState.h"
#include "interfaces/Interfaces.h"
#include "interfaces/StepWaits.h"
#include "platform/ConnMgr.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "wifi/Wifi.h"

namespace {

using platform::DWORD;

// SetUsbSharingMode writes 1 here. RestoreUsbSharingMode puts back the phone's value, or deletes
// it if the phone had none.
constexpr char kUsbSharingPath[] = "HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled";
constexpr char kWiMAXStatePath[] = "HKLM\\System\\State\\Hardware\\WiMAX";
// Bit of the WiMAX hardware state value that StartStep1 waits on as a source.
constexpr DWORD kWiMAXConnected = 0x10;
// Pause after the cellular line reports Connected, before the detailed status is queried.
constexpr DWORD kConnectedSettleMs = 250;
// Size of the detailed-status buffer. It is held as uint64_t so the entries start aligned.
constexpr DWORD kDetailedStatusBytes = 32768;
constexpr DWORD kActiveSyncStopMs = 60000;
// Up to 9 attempts with 250 ms between them gives at most 8 waits, about 2 s.
constexpr int kDtptAttempts = 9;
constexpr DWORD kDtptRetryMs = 250;
// The VPN products need the adapter left alone a while before it changes mode.
constexpr DWORD kVPNAdhocDelayMs = 2500;

std::u16string Outcome(bool ok) { return ok ? u"- Success" : u"- Fail"; }

// Each option helper returns a neutral value (null, false, 0 or empty) when there is no option
// store.
TZLVNOption* Option(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options ? options->GetOption(row) : nullptr;
}
bool OptionOn(const TZLVNOptionDef& row) {
    TZLVNOption* option = Option(row);
    return option && option->AsBool;
}
uint32_t OptionDWord(const TZLVNOptionDef& row) {
    TZLVNOption* option = Option(row);
    return option ? option->AsDWord : 0;
}
// Callers compare the result against upper-case words such as "DYNAMIC".
std::string OptionText(const TZLVNOptionDef& row) {
    TZLVNOption* option = Option(row);
    return option ? UpperTrimmed(option->AsString) : std::string();
}

// 0 when the platform is not installed.
DWORD LastError() {
    platform::Threads* threads = platform::IsInstalled() ? platform::Sys().threads : nullptr;
    return threads ? threads->GetLastError() : 0;
}

// The three fields ConnectCellular needs from one detailed-status entry.
struct TDetailedEntry {
    DWORD Params = 0;
    std::string Description;
    std::string AdapterName;
};

// The connection manager's detailed status as a list; false when it refused the query.
bool QueryDetailedStatus(std::vector<TDetailedEntry>* entries) {
    platform::ConnMgr* connMgr = platform::IsInstalled() ? platform::Sys().connMgr : nullptr;
    if (!connMgr) return false;
    std::vector<uint64_t> buffer(kDetailedStatusBytes / sizeof(uint64_t));
    auto* begin = reinterpret_cast<platform::BYTE*>(buffer.data());
    DWORD size = kDetailedStatusBytes;
    if (connMgr->ConnMgrQueryDetailedStatus(begin, &size) != platform::S_OK) return false;
    const platform::BYTE* end = begin + kDetailedStatusBytes;
    using Entry = platform::CONNMGR_CONNECTION_DETAILED_STATUS;
    const auto* entry = reinterpret_cast<const Entry*>(begin);
    // The chain lives in the buffer; a link leading outside it, or back, ends the walk.
    while (entry) {
        const auto* at = reinterpret_cast<const platform::BYTE*>(entry);
        if (at < begin || at + sizeof(Entry) > end) break;
        Entry copy;
        std::memcpy(&copy, at, sizeof copy);
        entries->push_back({copy.dwParams, BufferText(copy.szDescription, begin, end),
                            BufferText(copy.szAdapterName, begin, end)});
        // A null pNext ends the loop through the while condition. A link at or before the current
        // entry ends it here, so the walk always moves forward and stops.
        if (copy.pNext && reinterpret_cast<const platform::BYTE*>(copy.pNext) <= at) break;
        entry = copy.pNext;
    }
    return true;
}

void FlushMachineRoot() { RegFlushKey(platform::Registry::HKEY_LOCAL_MACHINE); }

}  // namespace

// Resets the sampling counters, keeps the three names for StopStep9 (ConnectCellular may overwrite
// them) and sets the role. It keeps the WiMAX and Bluetooth states and saves the Wi-Fi state, with
// a target's adapter settings written in one registry update before power-on. After power-on it
// connects a cellular source, waits for a WiMAX source, and resets or creates a Wi-Fi target's
// ad-hoc network. Only the PowerOn result is returned; later failures are only logged.
bool TZLVNInterface::StartStep1(bool asTarget) {
    StatusText.clear();
    SampleTick = 0;
    SampleBytesIn = 0;
    SampleBytesOut = 0;
    SampleCounter = 0;
    // The statistics timer replaces these placeholders.
    StatusValues.fill(u"?");
    IndexTick = 0;
    SavedBusName = BusName;
    SavedFullName = FullName;
    SavedShortName = ShortName;
    Role = asTarget ? irTarget : irSource;
    if (!asTarget && Type == InterfaceType::WiMAX) {
        // StopStep9 powers WiMAX off again from this only when no live-state record was kept.
        SavedWiMAXOff = IsOff();
        KeepWiMAXPower(SavedWiMAXOff);
    }
    if (Type == InterfaceType::Bluetooth)
        if (TZLVNInterfaces* list = List()) KeepBluetoothState(*list, *this);

    TZLVNWifi* wifi = Type == InterfaceType::Wifi ? Wifi() : nullptr;
    if (wifi) {
        wifi->UseInterface(this);
        ReportStatus(Translate("status.wifi_state_save"));
        LogInfo(u"Saving state", 0);
        LogInfo(wifi->SaveWifiState() ? u"- Success" : u" - Fail", 0);
        if (asTarget) {
            wifi->KeepPowerMode();
            BeginRegistryUpdate();
            wifi->SetNetworkDestination(0);
            wifi->SetWifiTimeout(0);
            wifi->SetPowerMode(kWifiPowerCAM);
            wifi->ExtraAdapterSettings(0);
            wifi->SetAdhocChannel(OptionDWord(OptWifiNetworkChannel));
            wifi->ApplyHTCSettings();
            EndRegistryUpdate();
        }
    }

    const bool result = PowerOn();
    // PowerOn swapped the protocols when either product is present. StopStep9 swaps them back
    // unless the adapter went off.
    if (HasBluefireVPN() || HasAnthaVPN()) VPNProtocolsSwapped = true;

    if (!asTarget && Type == InterfaceType::Cellular) ConnectCellular();
    if (!asTarget && Type == InterfaceType::WiMAX) {
        // Waits for the connected bit, bounded by the cellular timeout option in seconds. The
        // result is not used.
        WaitUntilDone(SecondsToMs(OptionDWord(OptCellularConnectTimeout)),
                      [] { return (ReadDWordValue(kWiMAXStatePath, 0) & kWiMAXConnected) != 0; });
    }

    if (wifi && asTarget) {
        wifi->UseInterface(this);
        const bool reset = OptionOn(OptWifiNetworkReset);
        if (reset) {
            ReportStatus(Translate("status.wifi_network_reset"));
            LogInfo(u"Resetting network", 0);
            LogInfo(Outcome(wifi->ResetAdhocNetworks()), 0);
        }
        const std::string mode = OptionText(OptWifiNetworkMode);
        // DYNAMIC creates the network every session; STORED creates it only when a reset was asked
        // for. Any other mode creates nothing.
        if (mode == "DYNAMIC" || (mode == "STORED" && reset)) {
            ReportStatus(Translate("status.wifi_network_setup"));
            LogInfo(u"Setting up network", 0);
            const bool created = wifi->CreateAdhocNetwork();
            LogInfo(Outcome(created), 0);
            // A reset still wanted after a failed creation is tried again next session.
            if (created && reset) {
                if (TZLVNOption* option = Option(OptWifiNetworkReset)) option->SetBool(false);
                if (TZLVNOptions* options = Options()) options->Save();
            }
        }
    }
    return result;
}

// Selects the destination by the option's stored index (-1 without the option), connects and waits
// up to the timeout. It then renames the interface after the adapter of the matching connection.
// Returns false only when there is no connection manager, the connect is refused or the wait times
// out. A failed status query keeps the default names and still returns true.
bool TZLVNInterface::ConnectCellular() {
    TZLVNConnMgr* connMgr = ConnMgr();
    if (!connMgr) return false;
    TZLVNOption* cellConn = Option(OptCellConn);
    const TZLVNConnMgrDestination* destination =
        connMgr->GetDestination(cellConn ? cellConn->AsInteger : -1);
    connMgr->SelectDestination(destination);
    // A line that is up before the session is the phone's own; one the session brings up
    // is ended by the next start-up should this run never reach its stop.
    if (destination && GetInterfaceIndex() == 0)
        LiveStateRecord::Keep(LiveStateRecord::kDataConnection, destination->ConnectionGUID);
    // A request the connection manager refused never comes up: no use waiting for it.
    if (!connMgr->Connect()) {
        LogInfo(u"Connecting - Fail", 0);
        return false;
    }
    const bool connected =
        WaitUntilDone(SecondsToMs(OptionDWord(OptCellularConnectTimeout)),
                      [connMgr] { return connMgr->GetState() == CellularState::Connected; });
    if (!connected) return false;
    DelayWithMessages(kConnectedSettleMs);
    LogInfo(u"Retrieving ConnMgr Interface...", 0);
    std::vector<TDetailedEntry> entries;
    if (!QueryDetailedStatus(&entries)) {
        LogInfo(u"- failed", 0);
        return true;
    }
    bool matched = false;
    // An entry matches when it carries the adapter-name flag, its description equals the
    // destination's name and its adapter name is not empty. Each match overwrites the names, so
    // the last one wins.
    for (const TDetailedEntry& entry : entries) {
        if ((entry.Params & platform::CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME) == 0 || !destination ||
            entry.Description != destination->Name || entry.AdapterName.empty())
            continue;
        // All three names take the adapter name so GetInterfaceIndex finds the line; StopStep9
        // restores the saved ones.
        BusName = FullName = ShortName = entry.AdapterName;
        matched = true;
    }
    LogInfo(matched ? u"- Overridden: " + platform::Widen(ShortName)
                    : std::u16string(u"- Using default: Cellular Line"),
            0);
    return true;
}

// Steps with no work for any interface type.
bool TZLVNInterface::StartStep2(bool) { return true; }
bool TZLVNInterface::StartStep3(bool) { return true; }
bool TZLVNInterface::StartStep4(bool) { return true; }
bool TZLVNInterface::StartStep5(bool) { return true; }

// A USB source sets sharing mode at step 6 and switches at step 7; a USB target does both at steps
// 12 and 15.
bool TZLVNInterface::StartStep6(bool asTarget) {
    if (asTarget || Type != InterfaceType::USB) return true;
    return SetUsbSharingMode();
}

bool TZLVNInterface::StartStep7(bool asTarget) {
    if (asTarget || Type != InterfaceType::USB) return true;
    return UsbSharingSequence();
}

bool TZLVNInterface::StartStep8(bool) { return true; }
bool TZLVNInterface::StartStep9(bool) { return true; }
bool TZLVNInterface::StartStep10(bool) { return true; }
bool TZLVNInterface::StartStep11(bool) { return true; }

bool TZLVNInterface::StartStep12(bool asTarget) {
    if (!asTarget) return true;
    if (Type == InterfaceType::USB) return SetUsbSharingMode();
    // A Wi-Fi target changes to ad-hoc only with the ad-hoc option on.
    if (Type != InterfaceType::Wifi || !OptionOn(OptWifiNetworkAdhoc)) return true;
    return SetAdhocMode();
}

bool TZLVNInterface::StartStep13(bool asTarget) {
    // Clearing IndexTick makes the next GetInterfaceIndex query the tables instead of using the
    // cache.
    IndexTick = 0;
    if (!asTarget || Type != InterfaceType::Wifi) return true;
    TZLVNWifi* wifi = Wifi();
    if (!wifi) return false;
    wifi->UseInterface(this);
    // An adapter whose radio the session switched on only now has a mode to keep.
    wifi->KeepPowerMode();
    bool ok = wifi->SetPowerMode(kWifiPowerCAM);
    if (!OptionOn(OptWifiNetworkAdhoc)) return ok;
    // Each present product sets ad-hoc mode again after its delay, so with both present it is set
    // twice. With neither, ad-hoc comes only from step 12.
    for (const auto& [name, present] : {std::pair{u"Bluefire VPN", HasBluefireVPN()},
                                        std::pair{u"AnthaVPN", HasAnthaVPN()}}) {
        if (!present) continue;
        LogInfo(name, 0);
        DelayWithMessages(kVPNAdhocDelayMs);
        // SetAdhocMode comes first so it still runs after an earlier failure.
        ok = SetAdhocMode() && ok;
    }
    return ok;
}

bool TZLVNInterface::StartStep14(bool) { return true; }

bool TZLVNInterface::StartStep15(bool asTarget) {
    if (!asTarget) return true;
    if (Type == InterfaceType::USB) return UsbSharingSequence();
    if (Type != InterfaceType::Bluetooth) return true;
    ReportStatus(Translate("status.bt_pan_activate"));
    LogInfo(u"Activating PAN", 0);
    const bool ok = SetBluetoothPAN(true);
    LogInfo(Outcome(ok), 0);
    return ok;
}

bool TZLVNInterface::StopStep1(bool) { return true; }
bool TZLVNInterface::StopStep2(bool) { return true; }
bool TZLVNInterface::StopStep3(bool) { return true; }
bool TZLVNInterface::StopStep4(bool) { return true; }

// Stop steps mirror the start steps: a source USB restores at steps 5 and 6, a target at steps 7
// and 8.
bool TZLVNInterface::StopStep5(bool asTarget) {
    if (asTarget || Type != InterfaceType::USB) return true;
    return RestoreUsbSharingMode();
}

bool TZLVNInterface::StopStep6(bool asTarget) {
    if (asTarget || Type != InterfaceType::USB) return true;
    return UsbNormalSequence();
}

bool TZLVNInterface::StopStep7(bool asTarget) {
    if (!asTarget || Type != InterfaceType::USB) return true;
    return RestoreUsbSharingMode();
}

bool TZLVNInterface::StopStep8(bool asTarget) {
    if (!asTarget) return true;
    if (Type == InterfaceType::USB) return UsbNormalSequence();
    if (Type != InterfaceType::Bluetooth) return true;
    ReportStatus(Translate("status.bt_pan_deactivate"));
    LogInfo(u"Deactivating PAN", 0);
    const bool ok = SetBluetoothPAN(false);
    LogInfo(Outcome(ok), 0);
    return ok;
}

// Undoes StartStep1 per type: the cellular line, WiMAX power, the Bluetooth radio and mode, and
// the Wi-Fi network, power mode and state. Then it swaps the VPN protocols back unless the adapter
// went off, restores the names and clears the role. Every part runs even after a failure, and each
// failure clears the result.
bool TZLVNInterface::StopStep9(bool asTarget) {
    bool ok = true;
    bool poweredOff = false;
    if (!asTarget && Type == InterfaceType::Cellular) {
        if (TZLVNConnMgr* connMgr = ConnMgr()) connMgr->Disconnect();
        // The record is forgotten so the next start-up does not end a line this stop already
        // closed.
        LiveStateRecord::Forget(LiveStateRecord::kDataConnection);
    }
    if (!asTarget && Type == InterfaceType::WiMAX) {
        const std::optional<std::string> kept = LiveStateRecord::Kept(LiveStateRecord::kWiMAXPower);
        if (kept) {
            ok = GiveBackWiMAXPower(List(), this).Ok && ok;
            // A kept "0" counts as the adapter going off, which skips the protocol swap below.
            poweredOff = *kept == "0";
        } else if (SavedWiMAXOff) {
            ok = PowerOff() && ok;
            poweredOff = true;
        }
    }
    if (Type == InterfaceType::Bluetooth) {
        const TLiveStateGiveBack radio = GiveBackBluetoothRadio(List(), this, true);
        const TLiveStateGiveBack mode = GiveBackBluetoothMode();
        // Only states that were actually kept are logged or can fail the step.
        for (const TLiveStateGiveBack* back : {&radio, &mode}) {
            if (!back->Kept) continue;
            LogInfo(u"Giving back " + back->What + u" " + Outcome(back->Ok), 0);
            ok = back->Ok && ok;
        }
    }
    if (Type == InterfaceType::Wifi) {
        TZLVNWifi* wifi = Wifi();
        if (wifi) wifi->UseInterface(this);
        if (wifi && asTarget && OptionText(OptWifiNetworkMode) == "DYNAMIC") {
            ReportStatus(Translate("status.wifi_network_remove"));
            LogInfo(u"Removing network", 0);
            LogInfo(Outcome(wifi->ClearAdhocNetworks()), 0);
        }
        // Nobody is left to watch the network go while the program closes.
        const TZLVNInterfaces* list = List();
        if (OptionOn(OptWifiRadioControl) && !(list && list->Closing)) {
            ReportStatus(Translate("status.wifi_turn_off_delay"));
            LogInfo(u"Turn off delay", 0);
            // DelayWithMessages takes milliseconds, as with the constants above.
            DelayWithMessages(OptionDWord(OptWifiTurnOffDelay));
            ReportStatus(Translate("status.idle"));
        }
        // Before the adapter may go off with the state restore: the driver of an absent
        // adapter takes no power mode.
        if (wifi && asTarget) {
            const std::optional<bool> back = wifi->GiveBackPowerMode(FullName);
            // No value means nothing was kept, and it does not affect the result.
            if (back) ok = *back && ok;
        }
        if (wifi) {
            ReportStatus(Translate("status.wifi_state_restore"));
            LogInfo(u"Restoring state", 0);
            // In: the adapter's state now; out: the state the restore left it in (it
            // switches the adapter itself, through this interface's PowerOn/PowerOff).
            const uint8_t offBefore = IsOff() ? 1 : 0;
            uint8_t adapterOff = offBefore;
            const bool restored = wifi->RestoreWifiState(adapterOff);
            LogInfo(Outcome(restored), 0);
            ok = restored && ok;
            // For example, on before (0) and off after (1) means the restore switched it off. An
            // adapter that was already off is not counted as powered off here.
            poweredOff = offBefore != 1 && adapterOff == 1;
            // An adapter that was off when its state was saved, but that the restore left on, is
            // switched off here.
            if (wifi->WasAdapterOff() && adapterOff != 1) {
                ok = PowerOff() && ok;
                poweredOff = true;
            }
        }
    }
    // PowerOff gives the VPN product its protocols back; an adapter that stays on needs
    // the same, or the user's VPN stays unbound after the session.
    if (poweredOff) {
        VPNProtocolsSwapped = false;
    } else if (VPNProtocolsSwapped) {
        SwapVPNProtocols(false);
        VPNProtocolsSwapped = false;
    }
    // The next session looks this interface up by its own names again.
    if (Role != irNone) {
        BusName = SavedBusName;
        FullName = SavedFullName;
        ShortName = SavedShortName;
        IndexTick = 0;
    }
    Role = irNone;
    return ok;
}

bool TZLVNInterface::SetAdhocMode() {
    TZLVNWifi* wifi = Wifi();
    ReportStatus(Translate("status.wifi_set_adhoc"));
    LogInfo(u"Setting Ad-Hoc connection mode", 0);
    if (wifi) wifi->UseInterface(this);
    const bool ok = wifi && wifi->SetSessionConnMode(kWifiConnAdhoc);
    LogInfo(Outcome(ok), 0);
    return ok;
}

// Flushes, then reads back; success only when the value now reads 1.
bool TZLVNInterface::SetUsbSharingMode() {
    ReportStatus(Translate("status.usb_set_mode"));
    LogInfo(u"Setting USB sharing mode", 0);
    // Kept once per session: a later write must not take the program's own value for
    // the phone's.
    if (!UsbSharingSaved) {
        SavedUsbSharing.reset();
        // Stays empty when the value is absent, so the restore deletes it instead of writing 0.
        if (RegValueExists(kUsbSharingPath)) SavedUsbSharing = RegReadDWord(kUsbSharingPath, 0);
        UsbSharingSaved = true;
    }
    BeginRegistryUpdate();
    RegWriteDWord(kUsbSharingPath, 1);
    EndRegistryUpdate();
    FlushMachineRoot();
    return RegReadDWord(kUsbSharingPath, 0) == 1;
}

bool TZLVNInterface::RestoreUsbSharingMode() {
    // The recorder's rollback ran before this step and normally gave the value back;
    // this puts back what the phone had when the rollback could not.
    if (!UsbSharingSaved) return true;
    const bool present = RegValueExists(kUsbSharingPath);
    // For example, saved 0 and now 1 writes 0 back; nothing saved but a value present deletes it.
    const bool same = SavedUsbSharing ? present && RegReadDWord(kUsbSharingPath, 0) == *SavedUsbSharing
                                      : !present;
    if (!same) {
        BeginRegistryUpdate();
        if (SavedUsbSharing)
            RegWriteDWord(kUsbSharingPath, *SavedUsbSharing);
        else
            RegDeleteValue(kUsbSharingPath);
        EndRegistryUpdate();
        FlushMachineRoot();
    }
    // Clearing the flag lets the next session capture the phone's value afresh. The step always
    // succeeds.
    UsbSharingSaved = false;
    SavedUsbSharing.reset();
    return true;
}

bool TZLVNInterface::UsbSharingSequence() {
    // The switched flag is set before any step can fail, so UsbNormalSequence undoes even a
    // partial switch.
    KeepUsbState();
    UsbSwitched = true;
    ReportStatus(Translate("status.usb_activesync_stop"));
    LogInfo(u"Stopping ActiveSync synchronization", 0);
    // The sync stop is only logged; the result depends on the reset and DTPT alone.
    LogInfo(Outcome(StopActiveSync(true, kActiveSyncStopMs)), 0);

    ReportStatus(Translate("status.usb_reset"));
    LogInfo(u"Resetting USB", 0);
    const bool reset = ResetUsbToRndis();
    LogInfo(Outcome(reset), 0);

    ReportStatus(Translate("status.usb_disable_dtpt"));
    LogInfo(u"Disabling DTPT", 0);
    bool disabled = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < kDtptAttempts; ++attempt) {
        if (attempt > 0) DelayWithMessages(kDtptRetryMs);
        disabled = DisableDTPT();
        if (disabled) break;
        // Only the error of the last failed attempt is logged.
        error = LastError();
    }
    LogInfo(disabled ? std::u16string(u"- Success") : u"- Fail: " + platform::Widen(std::to_string(error)), 0);
    ReportStatus(Translate("status.idle"));
    return reset && disabled;
}

bool TZLVNInterface::UsbNormalSequence() {
    if (!UsbSwitched) return true;
    // Cleared first, so a second call in the same stop does nothing.
    UsbSwitched = false;
    // What the start found is given back; a phone whose driver cannot tell its DTPT
    // state, or a start that kept nothing, gets DTPT on and RNDIS as before.
    bool enabled = true;
    const std::optional<std::string> dtpt = LiveStateRecord::Kept(LiveStateRecord::kDtpt);
    // Nothing kept calls EnableDTPT, a kept "1" gives back through GiveBackDtpt, and any other
    // kept value gives back and leaves DTPT off.
    if (!dtpt || *dtpt == "1") {
        ReportStatus(Translate("status.usb_enable_dtpt"));
        LogInfo(u"Enabling DTPT", 0);
        enabled = dtpt ? GiveBackDtpt().Ok : EnableDTPT();
        LogInfo(enabled ? std::u16string(u"- Success") : u"- Fail: " + platform::Widen(std::to_string(LastError())), 0);
    } else {
        LogInfo(u"Leaving DTPT off, as it was", 0);
        enabled = GiveBackDtpt().Ok;
    }
    ReportStatus(Translate("status.usb_reset"));
    LogInfo(u"Resetting USB", 0);
    const TLiveStateGiveBack usb = GiveBackUsbFunction();
    // A kept USB function gives back its own result; otherwise the USB is reset to RNDIS.
    const bool reset = usb.Kept ? usb.Ok : ResetUsbToRndis();
    LogInfo(usb.Kept ? Outcome(reset) + u" (" + usb.What + u")" : Outcome(reset), 0);
    ReportStatus(Translate("status.idle"));
    return enabled && reset;
}
