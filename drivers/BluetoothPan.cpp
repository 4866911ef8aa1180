/*
 * Loads the two Bluetooth libraries into one process-wide record and looks up their entries by
 * ordinal. The operations then call those entries, answering with a fixed "unavailable" value when
 * a library or entry is absent. LoadBluetoothLibraries must run before any operation can succeed,
 * and FreeBluetoothLibraries resets the record so that a later load starts afresh.
 */
#include "drivers/BluetoothPan.h"

#include <vector>

#include "platform/Platform.h"

using platform::BYTE;
using platform::DWORD;

namespace {

// The connection list is asked for at most 64 records. The buffer holds that many records of the
// platform's record size.
constexpr DWORD kConnectionCapacity = 64;

TBluetoothLibraries gBluetooth;

platform::Libraries* Libraries() {
    return platform::IsInstalled() ? platform::Sys().libraries : nullptr;
}

template <class Signature>
const std::function<Signature>* Entry(platform::Libraries* libraries, platform::HMODULE module,
                                      DWORD ordinal) {
    const auto* entry = platform::ProcAs<Signature>(libraries->GetProcAddress(module, ordinal));
    // A missing address and an empty function are both treated as no entry.
    return entry && *entry ? entry : nullptr;
}

}  // namespace

const TBluetoothLibraries& BluetoothLibraries() { return gBluetooth; }

bool LoadBluetoothLibraries() {
    platform::Libraries* libraries = Libraries();
    // With no platform installed nothing is loaded; the answer is whatever earlier calls achieved.
    if (!libraries) return gBluetooth.BtDrtLoaded;
    if (!gBluetooth.BtDrtLoaded) {
        // Cleared before each attempt, so a failed load leaves no stale entries. A library that
        // failed to load is tried again on the next call.
        gBluetooth.BtDrtLibrary = 0;
        gBluetooth.PANSwitch = nullptr;
        gBluetooth.ListConnections = nullptr;
        if (platform::HMODULE btdrt = libraries->LoadLibrary(u"btdrt.dll")) {
            gBluetooth.BtDrtLibrary = btdrt;
            gBluetooth.PANSwitch =
                Entry<platform::PanSwitchFn>(libraries, btdrt, platform::kOrdinalPanSwitch);
            gBluetooth.ListConnections = Entry<platform::ListConnectionsFn>(
                libraries, btdrt, platform::kOrdinalListConnections);
            // Marked loaded even when one or both entries are missing; each operation checks its
            // own entry.
            gBluetooth.BtDrtLoaded = true;
        }
    }
    if (!gBluetooth.BthUtilLoaded) {
        gBluetooth.BthUtilLibrary = 0;
        gBluetooth.SetRadioMode = nullptr;
        gBluetooth.GetRadioMode = nullptr;
        if (platform::HMODULE bthutil = libraries->LoadLibrary(u"BTHUTIL.dll")) {
            gBluetooth.BthUtilLibrary = bthutil;
            gBluetooth.SetRadioMode = Entry<platform::SetRadioModeFn>(
                libraries, bthutil, platform::kOrdinalSetRadioMode);
            gBluetooth.GetRadioMode = Entry<platform::GetRadioModeFn>(
                libraries, bthutil, platform::kOrdinalGetRadioMode);
            gBluetooth.BthUtilLoaded = true;
        }
    }
    // Only btdrt.dll decides the result; BTHUTIL.dll may still be missing.
    return gBluetooth.BtDrtLoaded;
}

// The entries die with their library, so they are cleared with it.
void FreeBluetoothLibraries() {
    platform::Libraries* libraries = Libraries();
    if (libraries && gBluetooth.BtDrtLoaded) libraries->FreeLibrary(gBluetooth.BtDrtLibrary);
    if (libraries && gBluetooth.BthUtilLoaded) libraries->FreeLibrary(gBluetooth.BthUtilLibrary);
    // Resetting the flags lets the next LoadBluetoothLibraries load both libraries again.
    gBluetooth = TBluetoothLibraries{};
}

bool SetBluetoothPAN(bool on) {
    if (!gBluetooth.BtDrtLoaded || !gBluetooth.PANSwitch) return false;
    // Any status other than 0 or the pending code counts as failure.
    const DWORD status = (*gBluetooth.PANSwitch)(on ? 1 : 0);
    return status == 0 || status == platform::kPanStatusPending;
}

int32_t GetBluetoothConnectionCount() {
    if (!gBluetooth.BtDrtLoaded || !gBluetooth.ListConnections) return 0;
    std::vector<BYTE> records(kConnectionCapacity * platform::kBtConnectionRecordSize);
    DWORD count = 0;
    try {
        (*gBluetooth.ListConnections)(kConnectionCapacity, records, &count);
    } catch (const platform::LibraryFault&) {
        return -1;
    }
    // The count is the one the library reports, as given back through `count`.
    return static_cast<int32_t>(count);
}

DWORD GetBluetoothMode() {
    if (!gBluetooth.BthUtilLoaded || !gBluetooth.GetRadioMode) return kBluetoothModeUnknown;
    DWORD mode = kBluetoothModeUnknown;
    // A non-zero result means the mode could not be read, and any value written to `mode` is
    // discarded.
    if ((*gBluetooth.GetRadioMode)(&mode) != 0) return kBluetoothModeUnknown;
    return mode;
}

bool SetBluetoothMode(DWORD mode) {
    if (!gBluetooth.BthUtilLoaded || !gBluetooth.SetRadioMode) return false;
    return (*gBluetooth.SetRadioMode)(mode) == 0;
}
