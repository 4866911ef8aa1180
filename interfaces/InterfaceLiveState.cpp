// The activation steps' share of the live state record (drivers/LiveStateRecord.h): the
// USB function, DTPT, the Bluetooth radio and mode and WiMAX power are kept before a step
// changes them, and given back as they were by the stop steps, or at start-up for a
// session that never reached its stop. Whatever could not be given back stays kept for
// the next stop or start-up.
#include "interfaces/InterfaceLiveState.h"

#include <string>

#include "drivers/BluetoothPan.h"
#include "drivers/Dtpt.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/UsbFunction.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"

namespace {

namespace Record = LiveStateRecord;

std::optional<uint32_t> Number(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::u16string CurrentUsbClient() {
    TUsbFnClient client{};
    GetUsbFnCurrentClient(&client);
    return UsbFnClientName(client);
}

}  // namespace

void KeepUsbState() {
    const std::u16string client = CurrentUsbClient();
    if (!client.empty()) Record::Keep(Record::kUsbFunction, platform::Narrow(client));
    if (const std::optional<bool> dtpt = QueryDTPT()) Record::Keep(Record::kDtpt, *dtpt ? "1" : "0");
}

TLiveStateGiveBack GiveBackDtpt() {
    const std::optional<std::string> kept = Record::Kept(Record::kDtpt);
    if (!kept) return {};
    const bool on = *kept == "1";
    const std::optional<bool> now = QueryDTPT();
    const bool ok = (now && *now == on) || (on ? EnableDTPT() : DisableDTPT());
    if (ok) Record::Forget(Record::kDtpt);
    return {true, ok, on ? u"DTPT on" : u"DTPT off"};
}

TLiveStateGiveBack GiveBackUsbFunction() {
    const std::optional<std::string> kept = Record::Kept(Record::kUsbFunction);
    if (!kept) return {};
    const std::u16string client = platform::Widen(*kept);
    const bool ok = CurrentUsbClient() == client || SetUsbFnClient(client);
    if (ok) Record::Forget(Record::kUsbFunction);
    return {true, ok, u"USB function " + client};
}

void KeepBluetoothState(TZLVNInterfaces& list, const TZLVNInterface& iface) {
    Record::Keep(Record::kBluetoothRadio, list.IsRadioOff(iface) ? "0" : "1");
    const platform::DWORD mode = GetBluetoothMode();
    if (mode != kBluetoothModeUnknown) Record::Keep(Record::kBluetoothMode, std::to_string(mode));
}

TLiveStateGiveBack GiveBackBluetoothRadio(TZLVNInterfaces* list, TZLVNInterface* iface, bool asStep) {
    const std::optional<std::string> kept = Record::Kept(Record::kBluetoothRadio);
    if (!kept) return {};
    const bool on = *kept == "1";
    bool ok = true;
    if (list && iface && list->IsRadioOff(*iface) == on) {
        // The stop goes through PowerOff, which asks the user where the user asked for
        // the radio to be switched by hand; start-up has nobody to ask yet.
        if (asStep)
            ok = on ? iface->PowerOn() : iface->PowerOff();
        else
            ok = list->SetRadioOff(*iface, !on);
    } else if (!list || !iface) {
        ok = false;
    }
    if (ok) Record::Forget(Record::kBluetoothRadio);
    return {true, ok, on ? u"Bluetooth radio on" : u"Bluetooth radio off"};
}

TLiveStateGiveBack GiveBackBluetoothMode() {
    const std::optional<uint32_t> mode = Number(Record::Kept(Record::kBluetoothMode));
    if (!mode) {
        Record::Forget(Record::kBluetoothMode);
        return {};
    }
    // With the radio off the mode is off as well: switching the radio gave it back.
    const bool ok = GetBluetoothMode() == *mode || SetBluetoothMode(*mode);
    if (ok) Record::Forget(Record::kBluetoothMode);
    return {true, ok, u"Bluetooth mode " + platform::Widen(std::to_string(*mode))};
}

void KeepWiMAXPower(bool wasOff) {
    Record::Keep(Record::kWiMAXPower, wasOff ? "0" : "1");
}

TLiveStateGiveBack GiveBackWiMAXPower(TZLVNInterfaces* list, TZLVNInterface* iface) {
    const std::optional<std::string> kept = Record::Kept(Record::kWiMAXPower);
    if (!kept) return {};
    const bool on = *kept == "1";
    bool ok = true;
    if (list && list->IsWiMAXOff() == on) ok = iface ? (on ? iface->PowerOn() : iface->PowerOff()) : false;
    if (ok) Record::Forget(Record::kWiMAXPower);
    return {true, ok, on ? u"WiMAX power on" : u"WiMAX power off"};
}
