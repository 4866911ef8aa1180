#pragma once
// The two Bluetooth libraries: "btdrt.dll" (PAN on and off, the list of connections)
// and "BTHUTIL.dll" (the radio mode). They are loaded once, with the interface list, and
// freed with it; an operation whose library or entry is missing answers as unavailable.
// Nothing here logs. Main thread only.
#include <cstdint>
#include <functional>

#include "platform/Libraries.h"

struct TBluetoothLibraries {
    bool BtDrtLoaded = false;
    platform::HMODULE BtDrtLibrary = 0;
    const std::function<platform::PanSwitchFn>* PANSwitch = nullptr;
    const std::function<platform::ListConnectionsFn>* ListConnections = nullptr;
    bool BthUtilLoaded = false;
    platform::HMODULE BthUtilLibrary = 0;
    const std::function<platform::SetRadioModeFn>* SetRadioMode = nullptr;
    const std::function<platform::GetRadioModeFn>* GetRadioMode = nullptr;
};

inline constexpr platform::DWORD kBluetoothModeUnknown = 99;

// The process-wide state.
const TBluetoothLibraries& BluetoothLibraries();

// Loads what is not loaded yet; true when "btdrt.dll" is loaded.
bool LoadBluetoothLibraries();
void FreeBluetoothLibraries();

// A pending answer (5023) counts as success.
bool SetBluetoothPAN(bool on);
// 0 when unavailable, -1 when the library faulted while listing.
int32_t GetBluetoothConnectionCount();
// 99 when unknown.
platform::DWORD GetBluetoothMode();
bool SetBluetoothMode(platform::DWORD mode);
