// Start-up's recovery of the live state a session that never reached its stop (killed,
// crashed, powered off) left changed: forwarding and translation, the data connection it
// opened, its power requirements, the radios and the Bluetooth mode, the USB function,
// DTPT, WiMAX power and the Wi-Fi adapter's power mode. Each thing kept in the live state
// record is given back and logged; what cannot be stays kept for the next stop or
// start-up. The user is told once per start-up.
#include <string>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Translator.h"
#include "drivers/LiveStateRecord.h"
#include "interfaces/Interface.h"
#include "interfaces/InterfaceLiveState.h"
#include "interfaces/Interfaces.h"
#include "platform/Platform.h"
#include "platform/Power.h"
#include "platform/Text.h"
#include "sharing/TCPIP.h"
#include "wifi/Wifi.h"

namespace {

namespace Record = LiveStateRecord;

std::u16string Outcome(bool ok) { return ok ? u" - Success" : u" - Fail"; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void TZLVNTCPIP::RestoreLeftLiveState() {
    const std::map<std::string, std::string> left = Record::All();
    if (left.empty()) return;
    LogInfo(u"Giving back the phone's state left by an earlier run", 0);
    size_t failed = 0;
    const auto report = [&](const std::u16string& what, bool ok) {
        LogInfo(u"- " + what + Outcome(ok), 0);
        if (!ok) ++failed;
    };
    TZLVNInterfaces* list = Interfaces();

    if (left.contains(Record::kRouting)) {
        const bool off = SetRoutingAndNAT(false);
        if (off) Record::Forget(Record::kRouting);
        report(u"Forwarding and address translation off", off);
    }

    if (auto it = left.find(Record::kDataConnection); it != left.end()) {
        TZLVNConnMgr* connMgr = ConnMgr();
        const bool ended = connMgr && connMgr->EndLeftConnection(it->second);
        // A destination that no longer exists has no connection to end.
        if (ended || it->second.empty()) Record::Forget(Record::kDataConnection);
        report(u"Data connection ended", ended);
    }

    if (left.contains(Record::kPhoneStatus))
        if (TZLVNConnMgr* connMgr = ConnMgr(); connMgr && connMgr->GiveBackPhoneStatus())
            report(u"Phone application state", true);

    for (const auto& [key, value] : left) {
        if (!StartsWith(key, Record::kPowerRequirementPrefix)) continue;
        uint64_t handle = 0;
        for (char c : key.substr(std::char_traits<char>::length(Record::kPowerRequirementPrefix)))
            handle = c >= '0' && c <= '9' ? handle * 10 + static_cast<uint64_t>(c - '0') : 0;
        platform::Power* power = platform::IsInstalled() ? platform::Sys().power : nullptr;
        // A handle the power manager no longer knows went with the process that held it.
        if (power && handle != 0) power->ReleasePowerRequirement(static_cast<platform::HANDLE>(handle));
        Record::Forget(key);
        report(u"Power requirement " + platform::Widen(std::to_string(handle)) + u" released", true);
    }

    std::vector<TLiveStateGiveBack> backs;
    TZLVNInterface* bluetooth = list ? list->FindFirstEnabled(InterfaceType::Bluetooth) : nullptr;
    backs.push_back(GiveBackBluetoothRadio(list, bluetooth, false));
    backs.push_back(GiveBackBluetoothMode());
    backs.push_back(GiveBackDtpt());
    backs.push_back(GiveBackUsbFunction());
    backs.push_back(GiveBackWiMAXPower(list, list ? list->FindFirstEnabled(InterfaceType::WiMAX) : nullptr));
    for (const TLiveStateGiveBack& back : backs)
        if (back.Kept) report(back.What, back.Ok);

    if (TZLVNWifi* wifi = Wifi()) {
        for (const auto& [key, value] : left) {
            if (!StartsWith(key, Record::kWifiPowerModePrefix)) continue;
            const std::string adapter = key.substr(std::char_traits<char>::length(Record::kWifiPowerModePrefix));
            if (const std::optional<bool> back = wifi->GiveBackPowerMode(adapter))
                report(u"Wi-Fi power mode of " + platform::Widen(adapter), *back);
        }
    }

    if (failed > 0)
        LogInfo(u"Not given back, kept for the next try: " + platform::Widen(std::to_string(failed)), 0);
    LogError(u"The phone's state left by an earlier run was given back",
             Translate(failed > 0 ? "errors.live_state_partly_restored" : "errors.live_state_restored"), 0);
}
