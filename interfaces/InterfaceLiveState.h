#pragma once
// Keeping and giving back the live state the activation steps change outside the
// registry: the USB function, DTPT, the Bluetooth radio and mode, WiMAX power. Each Keep
// records what is there now, durably, before the step changes it; the first kept state
// wins. Each GiveBack puts the kept state back and forgets it once it is back; the stop
// steps use them, and start-up for a session that never reached its stop. Main thread
// only.
#include <string>

class TZLVNInterface;
class TZLVNInterfaces;

// What one give-back did: whether anything was kept, whether it is back now, and what
// it was in words for the log.
struct TLiveStateGiveBack {
    bool Kept = false;
    bool Ok = true;
    std::u16string What;
};

void KeepUsbState();
TLiveStateGiveBack GiveBackDtpt();
TLiveStateGiveBack GiveBackUsbFunction();

void KeepBluetoothState(TZLVNInterfaces& list, const TZLVNInterface& iface);
// `asStep`: from a stop step (through PowerOn/PowerOff), else straight through the radio
// library. Without the list or the interface nothing can be switched.
TLiveStateGiveBack GiveBackBluetoothRadio(TZLVNInterfaces* list, TZLVNInterface* iface, bool asStep);
TLiveStateGiveBack GiveBackBluetoothMode();

void KeepWiMAXPower(bool wasOff);
TLiveStateGiveBack GiveBackWiMAXPower(TZLVNInterfaces* list, TZLVNInterface* iface);
