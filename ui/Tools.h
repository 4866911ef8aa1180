#pragma once
// The small stand-alone commands of the Tools, USB, Bluetooth and Wi-Fi menus: reset all
// settings, the USB function, Bluetooth PAN and radio mode, the Wi-Fi power mode and the
// kinds of networks Wi-Fi may join. Each is one short exchange with the question dialog:
// read the state, offer the choices with the current one selected, apply, report a
// failure. GUI thread only.
#include <functional>

#include "platform/Types.h"

// What the reset needs of a sharing session. The TCP/IP object provides it at start-up;
// without it the reset takes no session to be running.
struct TZLVNSessionControl {
    std::function<bool()> Active;      // a session is running, starting or stopping
    std::function<bool()> Busy;        // a start or stop is under way further down the stack
    std::function<void()> Disconnect;  // ends it and rolls back its recorded changes
};

class TZLVNTools {
public:
    TZLVNTools() = default;
    ~TZLVNTools();
    TZLVNTools(const TZLVNTools&) = delete;
    TZLVNTools& operator=(const TZLVNTools&) = delete;

    // Deletes every setting, the port mappings and the crash-recovery memory, then asks
    // the main window to close. Only an explicit OK resets. A running session is ended
    // first (a start or stop under way is waited for in the loop) and whatever the
    // recorder still holds (from that session or a crashed run) is written back, so that
    // no system value the program changed is left behind.
    void ZelvanetReset();
    void USBSwitchMode();
    void BluetoothSwitchMode();
    void BluetoothSwitchDiscoverable();
    // The choice is the user's own setting: it is written directly, never recorded, so a
    // session's rollback does not take it back.
    void WifiPowerControl();
    void WifiConnectionMode();

    TZLVNSessionControl Session;
    // Posts the close request to the main window; unset: a close request to kit's main form.
    std::function<void()> RequestClose;

private:
    void FinishReset();

    platform::TimerId resetTimer_ = 0;  // waiting for a start or stop to return
};

// The program-wide instance; nullptr before CreateTools and after DestroyTools.
TZLVNTools* Tools();
void CreateTools();
void DestroyTools();
