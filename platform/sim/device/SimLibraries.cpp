/*
 * Simulates the phone's library loader: each library holds callable entries keyed by ordinal or by
 * name, and it loads only when the device profile marks it present. LoadLibrary returns a handle
 * derived from the library's position in libraries_ and counts references. GetProcAddress resolves
 * entries only while that count is above zero, and FreeLibrary lowers it. The built-in entries
 * forward to DeviceWorld, so calls through them change the simulated radios, PAN and USB state.
 * Wireless-device lists stay in lists_ from ListDevices until FreeDevices, and ChangeRadioState
 * accepts only records from those lists.
 */
#include "platform/sim/device/SimLibraries.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace platform::sim::device {
namespace {

// Handles are this base plus the library's index, so the third library added loads as 0x10000002.
// Handles below the base are rejected outright.
constexpr HMODULE kFirstHandle = 0x10000000;

// Wraps any callable in a std::function of the exact signature Sig, so a caller can later use the
// entry as that function type. The lambdas below capture this, so they are only valid while this
// object lives.
template <class Sig, class F>
std::unique_ptr<ProcEntry> Entry(F f) {
    return std::make_unique<TypedProc<Sig>>(std::function<Sig>(std::move(f)));
}

// Writes the value in host byte order at a byte offset. The caller must make sure offset + 4 fits
// in the span.
void PutU32(std::span<BYTE> bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Copies at most units - 1 UTF-16 code units and then a two-byte zero. With units 260, a
// 300-character name is cut to 259 units, and the zero is written at offset + 518.
void PutText(std::span<BYTE> bytes, size_t offset, std::u16string_view text, size_t units) {
    text = text.substr(0, units - 1);
    std::memcpy(bytes.data() + offset, text.data(), text.size() * 2);
    std::memset(bytes.data() + offset + text.size() * 2, 0, 2);
}

}  // namespace

// One list as the radio library hands it out: the records and the names they point to.
struct SimLibraries::DeviceList {
    std::vector<WirelessDevice> records;
    std::vector<std::u16string> names;
    std::vector<Radio> radios;
};

SimLibraries::SimLibraries(DeviceWorld& world, Threads& threads) : world_(world), threads_(threads) {
    AddDeviceLibraries();
}

SimLibraries::~SimLibraries() = default;

// Returns true only when the fault table says the named call should fail. In that case it has
// already set the last error, so the caller just returns its own failure value.
bool SimLibraries::Fail(const char* call, LONG error) {
    if (!world_.FaultTable().ShouldFail(call)) return false;
    threads_.SetLastError(error);
    return true;
}

// The Library is built before the lock is taken, so the lock covers only the append. Each library
// is held by unique_ptr, so Library pointers from FindLoaded stay valid when the vector grows.
void SimLibraries::Add(std::string name, std::map<DWORD, std::unique_ptr<ProcEntry>> byOrdinal,
                       std::map<std::string, std::unique_ptr<ProcEntry>> byName, bool present) {
    auto library = std::make_unique<Library>();
    library->name = std::move(name);
    library->present = present;
    library->byOrdinal = std::move(byOrdinal);
    library->byName = std::move(byName);
    std::lock_guard lock(mutex_);
    libraries_.push_back(std::move(library));
}

// Each built-in library exposes its entries by ordinal only; the by-name table is empty. A library
// missing from the profile is still registered, which keeps the handle numbering fixed, but
// LoadLibrary will not find it.
void SimLibraries::AddDeviceLibraries() {
    {
        std::map<DWORD, std::unique_ptr<ProcEntry>> entries;
        entries[kOrdinalListDevices] = Entry<ListDevicesFn>([this](WirelessDevice** list, DWORD) { return ListDevices(list); });
        entries[kOrdinalChangeRadioState] = Entry<ChangeRadioStateFn>(
            [this](WirelessDevice* device, DWORD state, DWORD save) { return ChangeRadioState(device, state, save); });
        entries[kOrdinalFreeDevices] = Entry<FreeDevicesFn>([this](WirelessDevice* list) { FreeDevices(list); });
        Add("ossvcs.dll", std::move(entries), {}, world_.HasLibrary("ossvcs.dll"));
    }
    {
        std::map<DWORD, std::unique_ptr<ProcEntry>> entries;
        entries[kOrdinalPanSwitch] = Entry<PanSwitchFn>([this](BYTE on) -> DWORD {
            if (Fail("PANSwitch", ERROR_GEN_FAILURE)) return ERROR_GEN_FAILURE;
            // The pending fault is read before SetPan, so the switch still takes effect. Only a
            // successful result is replaced by kPanStatusPending; a nonzero status from the world
            // is returned as is and also set as the last error.
            const bool pending = world_.FaultTable().ShouldFail("PANSwitchPending");
            const DWORD status = world_.SetPan(on != 0);
            if (status != 0) threads_.SetLastError(status);
            return status == 0 && pending ? kPanStatusPending : status;
        });
        entries[kOrdinalListConnections] = Entry<ListConnectionsFn>(
            [this](DWORD capacity, std::span<BYTE> records, DWORD* count) { return ListConnections(capacity, records, count); });
        Add("btdrt.dll", std::move(entries), {}, world_.HasLibrary("btdrt.dll"));
    }
    {
        std::map<DWORD, std::unique_ptr<ProcEntry>> entries;
        entries[kOrdinalSetRadioMode] = Entry<SetRadioModeFn>([this](DWORD mode) -> DWORD {
            if (Fail("SetRadioMode", ERROR_GEN_FAILURE)) return ERROR_GEN_FAILURE;
            // The world decides which modes are valid; a rejected mode fails with
            // ERROR_INVALID_PARAMETER and leaves the mode unchanged.
            if (!world_.SetBluetoothMode(mode)) {
                threads_.SetLastError(ERROR_INVALID_PARAMETER);
                return ERROR_INVALID_PARAMETER;
            }
            return 0;
        });
        entries[kOrdinalGetRadioMode] = Entry<GetRadioModeFn>([this](DWORD* mode) -> DWORD {
            if (Fail("GetRadioMode", ERROR_GEN_FAILURE)) return ERROR_GEN_FAILURE;
            // A null output pointer and a phone without a Bluetooth radio both fail the same way,
            // and *mode is left untouched.
            if (!mode || !world_.HasRadio(Radio::Bluetooth)) {
                threads_.SetLastError(ERROR_INVALID_PARAMETER);
                return ERROR_INVALID_PARAMETER;
            }
            *mode = world_.BluetoothMode();
            return 0;
        });
        Add("BTHUTIL.dll", std::move(entries), {}, world_.HasLibrary("BTHUTIL.dll"));
    }
    {
        std::map<DWORD, std::unique_ptr<ProcEntry>> entries;
        entries[kOrdinalFindFirstDevice] = Entry<FindFirstDeviceFn>(
            [this](DWORD type, std::u16string_view param, std::span<BYTE> info) { return FindFirstDevice(type, param, info); });
        Add("coredll.dll", std::move(entries), {}, world_.HasLibrary("coredll.dll"));
    }
}

// Callers must hold mutex_. A library counts as loaded only while references is positive, so a
// handle freed as often as it was loaded is invalid until the next LoadLibrary.
SimLibraries::Library* SimLibraries::FindLoaded(HMODULE module) {
    if (module < kFirstHandle) return nullptr;
    const size_t index = module - kFirstHandle;
    if (index >= libraries_.size() || libraries_[index]->references <= 0) return nullptr;
    return libraries_[index].get();
}

HMODULE SimLibraries::LoadLibrary(std::u16string_view name) {
    const std::string narrow = Narrow(name);
    // Two fault keys are checked: the general one and one per name, for example
    // "LoadLibrary:btdrt.dll", so a test can fail a single library.
    if (Fail("LoadLibrary", ERROR_MOD_NOT_FOUND) || Fail(("LoadLibrary:" + narrow).c_str(), ERROR_MOD_NOT_FOUND)) return 0;
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < libraries_.size(); ++i) {
        // Names match without regard to ASCII case. Repeated loads of one library return the same
        // handle and each adds one reference.
        if (libraries_[i]->present && EqualsIgnoringAsciiCase(libraries_[i]->name, narrow)) {
            ++libraries_[i]->references;
            return kFirstHandle + i;
        }
    }
    threads_.SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

bool SimLibraries::FreeLibrary(HMODULE module) {
    if (Fail("FreeLibrary", ERROR_GEN_FAILURE)) return false;
    std::lock_guard lock(mutex_);
    Library* library = FindLoaded(module);
    if (!library) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Freeing more times than loaded fails, because FindLoaded already rejects a library whose
    // count has reached zero.
    --library->references;
    return true;
}

FARPROC SimLibraries::GetProcAddress(HMODULE module, DWORD ordinal) {
    if (Fail("GetProcAddress", ERROR_PROC_NOT_FOUND)) return nullptr;
    std::lock_guard lock(mutex_);
    Library* library = FindLoaded(module);
    if (!library) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The returned pointer is the ProcEntry owned by the library. Entries are never removed here,
    // so it stays valid for this object's lifetime, even after FreeLibrary.
    auto it = library->byOrdinal.find(ordinal);
    if (it == library->byOrdinal.end()) {
        threads_.SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second.get();
}

FARPROC SimLibraries::GetProcAddress(HMODULE module, std::string_view name) {
    if (Fail("GetProcAddress", ERROR_PROC_NOT_FOUND)) return nullptr;
    std::lock_guard lock(mutex_);
    Library* library = FindLoaded(module);
    if (!library) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A name lookup is exact and case-sensitive, unlike the library-name match in LoadLibrary.
    auto it = library->byName.find(std::string(name));
    if (it == library->byName.end()) {
        threads_.SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second.get();
}

size_t SimLibraries::OpenDeviceListsForTesting() const {
    std::lock_guard lock(mutex_);
    return lists_.size();
}

// Builds one linked list of the present radios, always in the order Wi-Fi, phone, Bluetooth, and
// keeps it alive in lists_ until FreeDevices. For example, a phone with Wi-Fi and Bluetooth gets
// two records: the first with next pointing at the second, the second with next null.
DWORD SimLibraries::ListDevices(WirelessDevice** list) {
    if (!list) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    *list = nullptr;
    if (Fail("GetWirelessDevices", ERROR_GEN_FAILURE)) return ERROR_GEN_FAILURE;
    auto devices = std::make_unique<DeviceList>();
    for (Radio radio : {Radio::Wifi, Radio::Phone, Radio::Bluetooth}) {
        if (!world_.HasRadio(radio)) continue;
        devices->radios.push_back(radio);
        devices->names.push_back(FromUtf8(world_.RadioDeviceName(radio)));
    }
    // No record is stored for an empty list, so FreeDevices on the null pointer finds nothing to
    // erase.
    if (devices->radios.empty()) return 0;  // an empty list: the null pointer
    // The records are sized once before any next pointer is taken, because growing the vector
    // later would leave the links dangling.
    devices->records.resize(devices->radios.size());
    for (size_t i = 0; i < devices->radios.size(); ++i) {
        WirelessDevice& record = devices->records[i];
        record = {};
        // The pointer refers into names, which is fully filled before this loop and not changed
        // afterwards, so it stays valid while the list is open.
        record.name = devices->names[i].c_str();
        record.state = world_.RadioOn(devices->radios[i]) ? 1 : 0;
        switch (devices->radios[i]) {
            case Radio::Wifi: record.kind = kRadioKindWifi; break;
            case Radio::Phone: record.kind = kRadioKindPhone; break;
            case Radio::Bluetooth: record.kind = kRadioKindBluetooth; break;
        }
        record.next = i + 1 < devices->radios.size() ? &devices->records[i + 1] : nullptr;
    }
    WirelessDevice* head = devices->records.data();
    std::lock_guard lock(mutex_);
    // Moving the unique_ptr into the map does not move the vectors' buffers, so head and every
    // next pointer remain valid. The head address is the key that FreeDevices uses.
    lists_[head] = std::move(devices);
    *list = head;
    return 0;
}

// The save action is ignored. The record is matched by its exact address across every open list,
// so a record from a freed list, or a copy of one, is rejected.
DWORD SimLibraries::ChangeRadioState(WirelessDevice* device, DWORD state, DWORD) {
    if (Fail("ChangeRadioState", ERROR_GEN_FAILURE)) return ERROR_GEN_FAILURE;
    std::optional<Radio> radio;
    {
        // Only records of a list this library handed out are accepted.
        std::lock_guard lock(mutex_);
        for (auto& [head, devices] : lists_) {
            for (size_t i = 0; i < devices->records.size(); ++i) {
                if (&devices->records[i] == device) radio = devices->radios[i];
            }
        }
    }
    // Only 0 (off) and 1 (on) are accepted; any other state fails before the world is changed.
    if (!radio || state > 1) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    world_.SetRadio(*radio, state == 1);
    // The record is updated after the world, so a later read of this list shows the new state
    // without calling ListDevices again.
    device->state = state;
    return 0;
}

void SimLibraries::FreeDevices(WirelessDevice* list) {
    std::lock_guard lock(mutex_);
    // Erasing by head frees the records and names together. An unknown or null pointer erases
    // nothing, and records from this list are no longer accepted by ChangeRadioState.
    lists_.erase(list);
}

DWORD SimLibraries::ListConnections(DWORD capacity, std::span<BYTE> records, DWORD* count) {
    // A bad count pointer is an access fault inside the library, as is an injected fault.
    if (!count || world_.FaultTable().ShouldFail("ListConnections")) {
        throw LibraryFault("access violation in btdrt.dll (ListConnections)");
    }
    // A negative connection count from the world is treated as zero.
    const DWORD connections = static_cast<DWORD>(std::max(0, world_.BluetoothConnections()));
    // The room is the smaller of the caller's capacity and the number of whole records the buffer
    // holds. For example, a capacity of 4 with a buffer of 3 records gives a room of 3.
    const DWORD room = std::min<DWORD>(capacity, static_cast<DWORD>(records.size() / kBtConnectionRecordSize));
    // With 5 connections and a room of 3, three records are filled, *count is set to 5, and the
    // call returns ERROR_INSUFFICIENT_BUFFER.
    const DWORD written = std::min(room, connections);
    const auto btAdapters = world_.Network().AdapterNames(net::AdapterKind::Bluetooth);
    DWORD n = 0;
    // Only clients whose adapter name equals a Bluetooth adapter name, ignoring ASCII case, are
    // written. n counts only written records, so fewer records than written may be filled when too
    // few clients match.
    for (const auto& client : world_.Network().Clients()) {
        if (n >= written) break;
        const bool paired = std::any_of(btAdapters.begin(), btAdapters.end(),
                                        [&](const std::string& name) { return EqualsIgnoringAsciiCase(client.adapter, name); });
        if (!paired) continue;
        std::span<BYTE> record = records.subspan(n * kBtConnectionRecordSize, kBtConnectionRecordSize);
        // The record is cleared first, so the bytes after the address and after the name stay
        // zero.
        std::memset(record.data(), 0, record.size());
        std::memcpy(record.data(), client.mac.data(), client.mac.size());
        // Offset 8 holds 0x0100 plus the record's index, and offset 12 holds 1. At most 15 bytes
        // of the client name are copied at offset 16.
        PutU32(record, 8, 0x0100 + n);
        PutU32(record, 12, 1);
        std::memcpy(record.data() + 16, client.name.data(), std::min<size_t>(client.name.size(), 15));
        ++n;
    }
    *count = connections;
    if (connections > room) {
        threads_.SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    return 0;
}

// Fills a device-info block for the single USB function device the world reports. The caller's
// declared size in the first four bytes, like the buffer size, must be at least kDeviceInfoSize.
HANDLE SimLibraries::FindFirstDevice(DWORD searchType, std::u16string_view searchParam, std::span<BYTE> info) {
    if (Fail("FindFirstDevice", ERROR_GEN_FAILURE)) return INVALID_HANDLE_VALUE;
    uint32_t declared = 0;
    if (info.size() >= 4) std::memcpy(&declared, info.data(), 4);
    if (info.size() < kDeviceInfoSize || declared < kDeviceInfoSize || searchType != kDeviceSearchByClass) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string device = world_.UsbDeviceName();
    // A phone with no USB device name, or a search for any other class (compared ignoring ASCII
    // case), answers ERROR_NO_MORE_ITEMS, not an invalid parameter.
    if (device.empty() || !EqualsIgnoringAsciiCase(Narrow(searchParam), Narrow(kUsbFnDeviceClass))) {
        threads_.SetLastError(ERROR_NO_MORE_ITEMS);
        return INVALID_HANDLE_VALUE;
    }
    // Everything after the caller's size field is cleared, so the declared size is preserved. The
    // value written at offset 8 is the same one the call returns as its handle.
    std::memset(info.data() + 4, 0, kDeviceInfoSize - 4);
    PutU32(info, 8, 0x00DE0001);
    const std::u16string name = FromUtf8(device);
    PutText(info, kDeviceInfoLegacyNameOffset, name, 260);
    PutText(info, kDeviceInfoBusNameOffset, u"USBFN\\" + name, 260);
    PutText(info, kDeviceInfoNameOffset, name, 260);
    return 0x00DE0001;
}

}  // namespace platform::sim::device
