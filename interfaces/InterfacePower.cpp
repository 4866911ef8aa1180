// Power and binding of one interface: radio and WiMAX power, adapter rebinding, the
// protocols of VPN products, hardware presence and the phone's notification settings.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/NdisDriver.h"
#include "drivers/ProvisioningXml.h"
#include "drivers/RecordText.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"

namespace {

// Registry value of the cellular notification setting. NotificationKeyFor picks it only while this
// interface is a session's source.
constexpr char kCellNotificationKey[] =
    "HKCU\\ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\Options";
// Registry value of the Wi-Fi notification setting. NotificationKeyFor picks it only while this
// interface is a session's target.
constexpr char kWifiNotificationKey[] =
    "HKCU\\ControlPanel\\Notifications\\{DDBD3B44-80B0-4b24-9DC4-839FEA6E559E}\\Options";
// Marks the saved-notification option as holding no phone value. SaveNotifications reads the
// registry only while the option holds this, and RestoreNotifications writes only while it does
// not.
constexpr int32_t kNothingSaved = -1;
// The VPN products need time to let go of the adapter before and after rebinding.
constexpr platform::DWORD kVPNSettleMs = 2500;

std::u16string Outcome(bool ok) { return ok ? u"- Success" : u"- Fail"; }

// A missing option store reads as the option being off.
bool OptionOn(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options && options->GetOption(row)->AsBool;
}

// Two ordered protocol lists for one adapter. SwapVPNProtocols unbinds every name in Unbind first,
// then binds every name in Bind.
struct TVPNProtocols {
    std::initializer_list<const char*> Unbind;
    std::initializer_list<const char*> Bind;
};

}  // namespace

// The list's calls take an "off" flag, so each passes !on. With radio control on, Wi-Fi and
// Bluetooth go through the list's radio switch, and a missing list counts as success. Without
// radio control, the change goes to the list's prompt callback, and a missing list or unset prompt
// is a failure. WiMAX fails without a list. Every other type has nothing to switch and reports
// success.
bool TZLVNInterface::SwitchPower(bool on) {
    TZLVNInterfaces* list = List();
    switch (Type) {
        case InterfaceType::Wifi:
        case InterfaceType::Bluetooth: {
            const bool wifi = Type == InterfaceType::Wifi;
            if (OptionOn(wifi ? OptWifiRadioControl : OptBluetoothRadioControl))
                return !list || list->SetRadioOff(*this, !on);
            const TZLVNRadioPrompt* prompt =
                list ? (wifi ? &list->WifiPrompt : &list->BluetoothPrompt) : nullptr;
            return prompt && *prompt && (*prompt)(this, on);
        }
        case InterfaceType::WiMAX:
            return list && list->SetWiMAXState(*this, !on);
        default:
            return true;
    }
}

// Powers the adapter before the VPN protocols are prepared, so they bind to an adapter that is on.
// The result is the power switch's alone, since the swap only logs.
bool TZLVNInterface::PowerOn() {
    ReportStatus(Translate("status.ensure_on"));
    LogInfo(u"Ensuring power on", 0);
    const bool ok = SwitchPower(true);
    LogInfo(Outcome(ok), 0);
    SwapVPNProtocols(true);
    ReportStatus(Translate("status.power_on"));
    LogInfo(u"Power on", 0);
    return ok;
}

// Reverse order of PowerOn: the protocols are restored while the adapter is still on, and only
// then is the power cut.
bool TZLVNInterface::PowerOff() {
    ReportStatus(Translate("status.ensure_off"));
    LogInfo(u"Ensuring power off", 0);
    SwapVPNProtocols(false);
    const bool ok = SwitchPower(false);
    LogInfo(Outcome(ok), 0);
    ReportStatus(Translate("status.power_off"));
    LogInfo(u"Power off", 0);
    return ok;
}

// A missing list is a failure. The VPN protocols are prepared again after every rebind attempt, as
// after power-on.
bool TZLVNInterface::Rebind() {
    ReportStatus(Translate("status.rebinding"));
    LogInfo(u"Rebinding", 0);
    TZLVNInterfaces* list = List();
    const bool ok = list && list->RebindAdapter(*this);
    LogInfo(Outcome(ok), 0);
    SwapVPNProtocols(true);
    ReportStatus(Translate("status.idle"));
    return ok;
}

bool TZLVNInterface::Bind() {
    ReportStatus(Translate("status.binding"));
    LogInfo(u"Binding", 0);
    TZLVNInterfaces* list = List();
    const bool ok = list && list->BindProtocol(*this);
    LogInfo(Outcome(ok), 0);
    ReportStatus(Translate("status.idle"));
    return ok;
}

bool TZLVNInterface::Unbind() {
    ReportStatus(Translate("status.unbinding"));
    LogInfo(u"Unbinding", 0);
    TZLVNInterfaces* list = List();
    const bool ok = list && list->UnbindProtocol(*this);
    LogInfo(Outcome(ok), 0);
    ReportStatus(Translate("status.idle"));
    return ok;
}

// Either product key under the adapter's short name counts. An empty name would test the bare
// parent keys, so it is treated as absent.
bool TZLVNInterface::HasBluefireVPN() const {
    if (ShortName.empty()) return false;
    return RegKeyExists("HKLM\\Comm\\bffl\\" + ShortName) ||
           RegKeyExists("HKLM\\Comm\\bfvl\\" + ShortName);
}

bool TZLVNInterface::HasAnthaVPN() const {
    if (ShortName.empty()) return false;
    // This product needs both its own key and the per-adapter key.
    return RegKeyExists("HKLM\\Comm\\AnthaVPN") && RegKeyExists("HKLM\\Comm\\IPSEC_" + ShortName);
}

// With prepare set, each present product's own protocols are unbound and NDISUIO, TCPIP and TCPIP6
// are bound; otherwise the lists swap roles. A failed protocol is logged and the rest still run,
// so nothing is returned. Products that are absent cost no delay.
void TZLVNInterface::SwapVPNProtocols(bool prepare) {
    struct TProduct {
        const char16_t* Name;
        bool Present;
        TVPNProtocols Prepare;
        TVPNProtocols Restore;
    };
    const TProduct products[] = {
        {u"Bluefire VPN", HasBluefireVPN(),
         {{"BFFL", "BFVL"}, {"NDISUIO", "TCPIP", "TCPIP6"}},
         {{"NDISUIO", "TCPIP", "TCPIP6"}, {"BFFL", "BFVL"}}},
        {u"AnthaVPN", HasAnthaVPN(),
         {{"ANTHAVPN"}, {"NDISUIO", "TCPIP", "TCPIP6"}},
         {{"NDISUIO", "TCPIP", "TCPIP6"}, {"ANTHAVPN"}}},
    };
    for (const TProduct& product : products) {
        if (!product.Present) continue;
        LogInfo(product.Name, 0);
        // The settle delay comes before and after each product, so two present products wait four
        // times, 10 s in all.
        DelayWithMessages(kVPNSettleMs);
        const TVPNProtocols& steps = prepare ? product.Prepare : product.Restore;
        auto logOne = [this](const char* protocol, bool ok) {
            LogInfo(u"- " + platform::Widen(protocol) + (ok ? u": Success" : u": Fail"), 0);
        };
        for (const char* protocol : steps.Unbind) logOne(protocol, NdisUnbindProtocol(ShortName, protocol));
        for (const char* protocol : steps.Bind) logOne(protocol, NdisBindProtocol(ShortName, protocol));
        DelayWithMessages(kVPNSettleMs);
    }
}

// A missing hardware state value reads as 0 and means absent. USB counts as present once the OS
// has an interface index for it. Cellular counts as present unless the list reports its radio off,
// and as present when there is no list.
bool TZLVNInterface::IsAvailable() {
    switch (Type) {
        case InterfaceType::WiMAX:
            return ReadDWordValue("HKLM\\System\\State\\Hardware\\WiMAX", 0) != 0;
        case InterfaceType::Wifi:
            return ReadDWordValue("HKLM\\System\\State\\Hardware\\Wifi", 0) != 0;
        case InterfaceType::USB:
            return GetInterfaceIndex() != 0;
        case InterfaceType::Bluetooth:
            return ReadDWordValue("HKLM\\System\\State\\Hardware\\Bluetooth", 0) != 0;
        case InterfaceType::Cellular: {
            TZLVNInterfaces* list = List();
            return !list || !list->IsRadioOff(*this);
        }
        default:
            return true;
    }
}

namespace {

// The notification setting a session silences for this interface in this role, if any.
const char* NotificationKeyFor(const TZLVNInterface& iface, bool asTarget,
                               const TZLVNOptionDef** saved) {
    // Only these two role/type pairs have a setting; every other pair returns nullptr and leaves
    // *saved untouched.
    if (!asTarget && iface.Type == InterfaceType::Cellular) {
        *saved = &OptCellStateNotification;
        return kCellNotificationKey;
    }
    if (asTarget && iface.Type == InterfaceType::Wifi) {
        *saved = &OptWifiStateNotification;
        return kWifiNotificationKey;
    }
    return nullptr;
}

// The write is the plain one: the saved value lives in an option, which survives a crash,
// so the recorder must not also restore it.
void ForgetRecorded(const char* key) {
    if (TZLVNRegistryRecorder* recorder = RegistryRecorder()) recorder->Forget(key);
}

}  // namespace

// A value is read only while the option holds kNothingSaved. A second save, or one after a crash
// left a value saved, therefore keeps the first phone value instead of the 0 written below.
void TZLVNInterface::SaveNotifications(bool asTarget) {
    const TZLVNOptionDef* row = nullptr;
    const char* key = NotificationKeyFor(*this, asTarget, &row);
    TZLVNOptions* options = Options();
    if (!key || !options) return;
    TZLVNOption* saved = options->GetOption(*row);
    // Saved before the write: a kill in between must still find the value to restore.
    if (saved->AsInteger == kNothingSaved) {
        platform::DWORD type = 0;
        std::vector<uint8_t> bytes;
        const RegValueState state = RegReadState(key, &type, &bytes);
        // Saved as 0, a setting that could not be read would be replaced at the stop.
        if (state == RegValueState::Unknown) {
            LogInfo(u"Could not read " + platform::Widen(key) + u"; left unchanged", 0);
            return;
        }
        // At most four bytes are copied; shorter data fills only the first bytes and the rest of
        // value stays 0.
        uint32_t value = 0;
        std::memcpy(&value, bytes.data(), std::min<size_t>(bytes.size(), sizeof value));
        saved->SetInteger(static_cast<int32_t>(value));
        options->Save();
    }
    ::RegWriteDWord(key, 0);
    ForgetRecorded(key);
}

// Writes the saved value back and resets the marker. With nothing saved the registry is left
// alone, but the recorder is still told to forget the key and the options are saved.
void TZLVNInterface::RestoreNotifications(bool asTarget) {
    const TZLVNOptionDef* row = nullptr;
    const char* key = NotificationKeyFor(*this, asTarget, &row);
    TZLVNOptions* options = Options();
    if (!key || !options) return;
    TZLVNOption* saved = options->GetOption(*row);
    if (saved->AsInteger != kNothingSaved) {
        ::RegWriteDWord(key, static_cast<uint32_t>(saved->AsInteger));
        // Set only when it changes: every start comes here, mostly with nothing saved.
        saved->SetInteger(kNothingSaved);
    }
    ForgetRecorded(key);
    options->Save();
}
