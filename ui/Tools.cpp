#include "ui/Tools.h"

#include <memory>
#include <string>
#include <vector>

#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/BluetoothPan.h"
#include "drivers/UsbFunction.h"
#include "interfaces/Interfaces.h"
#include "kit/Form.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "ui/ViewParts.h"
#include "wifi/Wifi.h"

namespace {

constexpr char16_t kCaption[] = u"Zelvanet";
constexpr std::string_view kPortMappingsKey = "HKLM\\Comm\\ConnectionSharing\\Servers";
constexpr std::string_view kRndisSharingPath = "HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled";

platform::HWND Owner() {
    kit::Form* main = kit::MainForm();
    return main ? main->Handle() : 0;
}

// True for the left key; `index` in: the current choice, out: the chosen one.
bool Choose(const std::string& textKey, const std::vector<std::u16string>& items, int& index) {
    const int result = ShowQuestion(Owner(), Translate(textKey), Translate("common.ok"),
                                    Translate("common.cancel"), true, kCaption, {}, false, &items,
                                    &index);
    return result == 0 && index >= 0 && index < static_cast<int>(items.size());
}

void Notice(const std::string& textKey) {
    ShowQuestion(Owner(), Translate(textKey), Translate("common.ok"), {}, true, kCaption);
}

void ReportError(const std::string& textKey) {
    ShowQuestion(Owner(), Translate(textKey), Translate("common.ok"), {}, true,
                 Translate("common.error"));
}

std::vector<std::u16string> Translated(std::initializer_list<const char*> keys) {
    std::vector<std::u16string> items;
    for (const char* key : keys) items.push_back(Translate(key));
    return items;
}

// Selects the Wi-Fi object's adapter; nullptr when the phone has no enabled Wi-Fi.
TZLVNWifi* WifiOnFirstAdapter() {
    TZLVNWifi* wifi = Wifi();
    TZLVNInterfaces* interfaces = Interfaces();
    TZLVNInterface* iface = interfaces ? interfaces->FindFirstEnabled(InterfaceType::Wifi) : nullptr;
    if (!wifi || !iface) return nullptr;
    wifi->UseInterface(iface);
    return wifi;
}

}  // namespace

void TZLVNTools::ZelvanetReset() {
    // Answering anything but OK (Cancel, Escape, the title bar, the program closing) must
    // leave every setting in place.
    if (ShowQuestion(Owner(), Translate("tools_zelvanet_reset.confirm"), Translate("common.ok"),
                     Translate("common.cancel"), false, kCaption) != 0)
        return;
    if (Session.Active && Session.Active() && Session.Disconnect) Session.Disconnect();
    if (Session.Busy && Session.Busy()) {
        // A start or stop further down the call stack carries the stop out only once it
        // is back in the loop; its rollback must put the phone back before the recorder
        // is emptied, so the reset waits for it there.
        platform::MessageLoop* loop = platform::IsInstalled() ? platform::Sys().loop : nullptr;
        if (loop && resetTimer_ == 0) {
            resetTimer_ = loop->SetTimer(100, [this, loop] {
                if (Session.Busy && Session.Busy()) return;
                loop->KillTimer(resetTimer_);
                resetTimer_ = 0;
                if (Session.Active && Session.Active() && Session.Disconnect) Session.Disconnect();
                FinishReset();
            });
        }
        if (loop) return;
    }
    FinishReset();
}

TZLVNTools::~TZLVNTools() {
    if (resetTimer_ != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->KillTimer(resetTimer_);
}

void TZLVNTools::FinishReset() {
    {
        TWaitCursor wait;
        if (TZLVNRegistryRecorder* recorder = RegistryRecorder()) {
            // What a crashed run (or a stop that did not finish) left changed goes back
            // before the memory of it is dropped.
            if (recorder->Count() > 0) recorder->Rollback();
            recorder->Clear();
            recorder->SaveToFile();
        }
        if (TZLVNOptions* options = Options()) {
            // Nothing left marked as changed, so the save at shut-down writes nothing back.
            options->Save();
            RegDeleteKey(options->RegistryRoot);
        }
        // The question promises the port mappings go too; the key itself is the
        // sharing service's and stays.
        for (const std::string& mapping : RegListSubkeys(kPortMappingsKey)) RegDeleteKey(mapping);
    }
    Notice("tools_zelvanet_reset.done");
    if (RequestClose) RequestClose();
    else if (kit::Form* main = kit::MainForm()) main->PostClose();
}

void TZLVNTools::USBSwitchMode() {
    std::vector<TUsbFnClient> clients;
    TUsbFnClient current{};
    {
        TWaitCursor wait;
        clients = EnumUsbFnClients();
        GetUsbFnCurrentClient(&current);
    }
    if (clients.empty()) {
        ReportError("tools_usb_switchmode.error_get");
        return;
    }
    const std::u16string currentName = UsbFnClientName(current);
    std::vector<std::u16string> items;
    int index = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        const std::u16string description = UsbFnClientDescription(clients[i]);
        items.push_back(description.empty() ? UsbFnClientName(clients[i]) : description);
        if (UsbFnClientName(clients[i]) == currentName) index = static_cast<int>(i);
    }
    if (!Choose("tools_usb_switchmode.select", items, index)) return;
    const std::u16string chosen = UsbFnClientName(clients[static_cast<size_t>(index)]);
    if (chosen == u"RNDIS") {
        const std::vector<std::u16string> uses{u"ActiveSync", u"Internet Sharing"};
        int use = RegReadDWord(kRndisSharingPath, 0) == 1 ? 1 : 0;
        if (!Choose("tools_usb_switchmode.select_rndis", uses, use)) return;
        // The user's own choice: not recorded for crash recovery.
        RegWriteDWord(kRndisSharingPath, static_cast<uint32_t>(use));
    }
    if (!SetUsbFnClient(chosen)) ReportError("tools_usb_switchmode.error_set");
}

void TZLVNTools::BluetoothSwitchMode() {
    const std::vector<std::u16string> items =
        Translated({"tools_bt_switchmode.mode_normal", "tools_bt_switchmode.mode_pan"});
    int index = 0;
    if (!Choose("tools_bt_switchmode.select", items, index)) return;
    LoadBluetoothLibraries();
    if (!SetBluetoothPAN(index == 1)) ReportError("tools_bt_switchmode.error");
}

void TZLVNTools::BluetoothSwitchDiscoverable() {
    LoadBluetoothLibraries();
    const platform::DWORD mode = GetBluetoothMode();
    int index = mode <= 2 ? static_cast<int>(mode) : 0;
    const std::vector<std::u16string> items = Translated(
        {"tools_bt_switchdiscoverable.mode_off", "tools_bt_switchdiscoverable.mode_on",
         "tools_bt_switchdiscoverable.mode_discoverable"});
    if (!Choose("tools_bt_switchdiscoverable.select", items, index)) return;
    if (!SetBluetoothMode(static_cast<platform::DWORD>(index)))
        ReportError("tools_bt_switchdiscoverable.error");
}

void TZLVNTools::WifiPowerControl() {
    TZLVNWifi* wifi = WifiOnFirstAdapter();
    if (!wifi) {
        ReportError("tools_wifi_powercontrol.error_notfound");
        return;
    }
    uint32_t mode = 0;
    if (!wifi->GetPowerMode(mode)) {
        ReportError("tools_wifi_powercontrol.error_get");
        return;
    }
    const std::vector<std::u16string> items = Translated(
        {"tools_wifi_powercontrol.mode_fullpower", "tools_wifi_powercontrol.mode_lowpower",
         "tools_wifi_powercontrol.mode_balanced"});
    int index = mode < items.size() ? static_cast<int>(mode) : 0;
    if (!Choose("tools_wifi_powercontrol.select", items, index)) return;

    // The user's own setting: written directly, so a session's rollback leaves it alone.
    const bool ok = wifi->SetPowerMode(static_cast<uint32_t>(index), false);
    if (!ok) ReportError("tools_wifi_powercontrol.error_set");
}

void TZLVNTools::WifiConnectionMode() {
    TZLVNWifi* wifi = WifiOnFirstAdapter();
    if (!wifi) {
        ReportError("tools_wifi_connectionmode.error_notfound");
        return;
    }
    int32_t mode = kWifiConnUnknown;
    {
        TWaitCursor wait;
        mode = wifi->GetConnMode();
    }
    if (mode < 0 || mode >= kWifiConnUnknown) {
        ReportError("tools_wifi_connectionmode.error_get");
        return;
    }
    // In the order of the choices: all, access points only, computer-to-computer only.
    const int32_t modes[] = {kWifiConnAll, kWifiConnAccessPoints, kWifiConnAdhoc};
    int index = 0;
    for (int i = 0; i < 3; ++i)
        if (modes[i] == mode) index = i;
    const std::vector<std::u16string> items = Translated(
        {"tools_wifi_connectionmode.mode_all", "tools_wifi_connectionmode.mode_ap",
         "tools_wifi_connectionmode.mode_adhoc"});
    if (!Choose("tools_wifi_connectionmode.select", items, index)) return;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = wifi->SetConnMode(modes[index]);
    }
    if (!ok) ReportError("tools_wifi_connectionmode.error_set");
}

namespace {
std::unique_ptr<TZLVNTools> gTools;
}

TZLVNTools* Tools() { return gTools.get(); }

void CreateTools() {
    if (!gTools) gTools = std::make_unique<TZLVNTools>();
}

void DestroyTools() { gTools.reset(); }
