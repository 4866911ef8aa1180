/*
 * Tests the simulated phone's library table. Libraries are loaded by name, and entries are looked
 * up by ordinal. An entry can only be called when ProcAs is asked for the signature that matches
 * that entry. The later tests use the Resolve helper to get typed entries and call them. They
 * check that radio switches change adapter presence and the registry state values, that PAN
 * depends on the Bluetooth radio, that connection listing stays inside the caller's room, and that
 * the device search checks its record size. Each test gets a fresh DevicePhone, which supplies the
 * Libraries service along with LastError, fault injection and state readers for observing side
 * effects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "platform/Libraries.h"
#include "platform/sim/device/SimLibraries.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;
using platform::sim::device::Radio;

namespace {

// Loads the library, looks up the ordinal and narrows the untyped entry to Sig. It returns null
// when the library is missing or when the signature does not match, as the last case of the first
// test shows. The module handle is never freed here.
template <class Sig>
const std::function<Sig>* Resolve(Libraries& libraries, std::u16string_view library, DWORD ordinal) {
    HMODULE module = libraries.LoadLibrary(library);
    if (!module) return nullptr;
    return ProcAs<Sig>(libraries.GetProcAddress(module, ordinal));
}

class LibrariesTest : public ::testing::Test {
protected:
    DevicePhone phone;
    // The reference is initialised from phone, so phone must stay declared above it and be
    // constructed first.
    Libraries& libraries = phone.services->Libraries();
};

TEST_F(LibrariesTest, EntriesResolveByOrdinalWithTheirSignatureOnly) {
    // check receives the raw entry and tests it against one signature only.
    struct Case {
        const char16_t* library;
        DWORD ordinal;
        bool (*check)(FARPROC);
    };
    // The cases mix the case of the library names (ossvcs.dll and OSSVCS.DLL), so loading is
    // expected to ignore case. The last case reuses ordinal 276 with the wrong signature.
    const Case cases[] = {
        {u"ossvcs.dll", 276, [](FARPROC p) { return ProcAs<ListDevicesFn>(p) != nullptr; }},
        {u"OSSVCS.DLL", 273, [](FARPROC p) { return ProcAs<ChangeRadioStateFn>(p) != nullptr; }},
        {u"ossvcs.dll", 280, [](FARPROC p) { return ProcAs<FreeDevicesFn>(p) != nullptr; }},
        {u"btdrt.dll", 3, [](FARPROC p) { return ProcAs<PanSwitchFn>(p) != nullptr; }},
        {u"btdrt.dll", 18, [](FARPROC p) { return ProcAs<ListConnectionsFn>(p) != nullptr; }},
        {u"BTHUTIL.dll", 1, [](FARPROC p) { return ProcAs<SetRadioModeFn>(p) != nullptr; }},
        {u"BTHUTIL.dll", 2, [](FARPROC p) { return ProcAs<GetRadioModeFn>(p) != nullptr; }},
        {u"coredll.dll", 1872, [](FARPROC p) { return ProcAs<FindFirstDeviceFn>(p) != nullptr; }},
        // The right ordinal asked with the wrong shape gives nothing to call.
        {u"ossvcs.dll", 276, [](FARPROC p) { return ProcAs<FreeDevicesFn>(p) == nullptr; }},
    };
    for (const auto& c : cases) {
        // Ordinal 276 appears twice, so a failing case is identified by its ordinal together with
        // its position.
        SCOPED_TRACE(testing::Message() << c.ordinal);
        HMODULE module = libraries.LoadLibrary(c.library);
        ASSERT_NE(module, 0u);
        FARPROC entry = libraries.GetProcAddress(module, c.ordinal);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(c.check(entry));
        // Each loaded module is freed again, so the loads and frees balance across the loop.
        EXPECT_TRUE(libraries.FreeLibrary(module));
    }
    // Ordinal 277 is not an entry of this library, so the lookup yields null with
    // ERROR_PROC_NOT_FOUND. A library unknown to the phone yields a zero handle with
    // ERROR_MOD_NOT_FOUND.
    HMODULE module = libraries.LoadLibrary(u"ossvcs.dll");
    EXPECT_EQ(libraries.GetProcAddress(module, 277), nullptr);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(libraries.LoadLibrary(u"nosuch.dll"), 0u);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LibrariesProfileTest, PhoneWithoutBluetoothHasNoBluetoothLibraries) {
    // The "no-bluetooth" profile leaves out both Bluetooth libraries but still offers ossvcs.dll.
    DevicePhone phone("no-bluetooth");
    auto& libraries = phone.services->Libraries();
    EXPECT_EQ(libraries.LoadLibrary(u"btdrt.dll"), 0u);
    EXPECT_EQ(libraries.LoadLibrary(u"BTHUTIL.dll"), 0u);
    EXPECT_NE(libraries.LoadLibrary(u"ossvcs.dll"), 0u);
}

TEST_F(LibrariesTest, RadioSwitchMakesAdaptersAppearAndSetsTheStateValues) {
    auto* list = Resolve<ListDevicesFn>(libraries, u"ossvcs.dll", 276);
    auto* change = Resolve<ChangeRadioStateFn>(libraries, u"ossvcs.dll", 273);
    auto* release = Resolve<FreeDevicesFn>(libraries, u"ossvcs.dll", 280);
    ASSERT_TRUE(list && change && release);

    WirelessDevice* devices = nullptr;
    // A return of 0 means success, and devices then points at the head of a list linked through
    // next.
    ASSERT_EQ((*list)(&devices, 0), 0u);
    std::vector<std::tuple<std::u16string, DWORD, DWORD>> seen;
    WirelessDevice* wifi = nullptr;
    WirelessDevice* bluetooth = nullptr;
    // Records each device's name, kind and state, and keeps the Wi-Fi and Bluetooth records for
    // the change calls below.
    for (WirelessDevice* d = devices; d; d = d->next) {
        seen.emplace_back(d->name, d->kind, d->state);
        if (d->kind == kRadioKindWifi) wifi = d;
        if (d->kind == kRadioKindBluetooth) bluetooth = d;
    }
    // Three records are expected in exactly this order, each with its kind and state.
    const std::vector<std::tuple<std::u16string, DWORD, DWORD>> expected = {
        {u"TNETW12511", 1, 0}, {u"Phone", 2, 1}, {u"BTPAN1", 3, 0}};
    EXPECT_EQ(seen, expected);
    // The record's next pointer sits at offset 24 on this host.
    EXPECT_EQ(reinterpret_cast<BYTE*>(&devices->next) - reinterpret_cast<BYTE*>(devices), 24);

    EXPECT_FALSE(phone.AdapterPresent("TNETW12511"));
    // Switching Wi-Fi on makes its adapter appear and sets the Wifi state value to 3. Switching it
    // off (the later call with 0, 1) removes the adapter and sets the value to 1.
    EXPECT_EQ((*change)(wifi, 1, 2), 0u);
    EXPECT_TRUE(phone.AdapterPresent("TNETW12511"));
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "Wifi"), 3u);
    EXPECT_EQ((*change)(bluetooth, 1, 2), 0u);
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "Bluetooth"), 3u);
    EXPECT_EQ((*change)(wifi, 0, 1), 0u);
    EXPECT_FALSE(phone.AdapterPresent("TNETW12511"));
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "Wifi"), 1u);

    (*release)(devices);
    // Giving the list back leaves no device list open. After that, a record that belongs to no
    // live list is refused.
    EXPECT_EQ(phone.services->Libraries().OpenDeviceListsForTesting(), 0u);
    // A record of a list given back is not accepted any more.
    WirelessDevice stale{};
    stale.kind = kRadioKindWifi;
    EXPECT_EQ((*change)(&stale, 1, 2), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // With the fault armed, the list call fails. It must also reset devices, which still held the
    // pointer to the list released above.
    phone.Faults().Set("GetWirelessDevices", 1);
    EXPECT_NE((*list)(&devices, 0), 0u);
    EXPECT_EQ(devices, nullptr);
}

TEST_F(LibrariesTest, PanSwitchNeedsTheRadioAndCountsPairedClients) {
    auto* pan = Resolve<PanSwitchFn>(libraries, u"btdrt.dll", 3);
    auto* connections = Resolve<ListConnectionsFn>(libraries, u"btdrt.dll", 18);
    auto* setMode = Resolve<SetRadioModeFn>(libraries, u"BTHUTIL.dll", 1);
    auto* getMode = Resolve<GetRadioModeFn>(libraries, u"BTHUTIL.dll", 2);
    ASSERT_TRUE(pan && connections && setMode && getMode);

    // PAN is refused while the radio is off, and no BTPAN1 adapter is created.
    EXPECT_NE((*pan)(1), 0u) << "PAN without the radio";
    EXPECT_FALSE(phone.AdapterPresent("BTPAN1"));

    EXPECT_EQ((*setMode)(kBthModeDiscoverable), 0u);
    // mode starts at 99 so that a call which writes nothing would show. Mode 7 is rejected as out
    // of range.
    DWORD mode = 99;
    EXPECT_EQ((*getMode)(&mode), 0u);
    EXPECT_EQ(mode, kBthModeDiscoverable);
    EXPECT_EQ((*setMode)(7), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // With this fault armed, the PAN switch reports pending, but the adapter still appears.
    phone.Faults().Set("PANSwitchPending", 1);
    EXPECT_EQ((*pan)(1), kPanStatusPending);
    EXPECT_TRUE(phone.AdapterPresent("BTPAN1"));

    platform::sim::net::ClientState client;
    client.name = "tablet";
    client.adapter = "BTPAN1";
    std::string error;
    // Joining a client on BTPAN1 gives the connection list exactly one record.
    ASSERT_TRUE(phone.network->JoinClient(client, &error)) << error;

    // Room for one record only: the count is still told, nothing is written past the room.
    std::vector<BYTE> records(kBtConnectionRecordSize + 8, 0xEE);
    // The span offered covers one record only, and the 8 guard bytes after it must keep 0xEE. The
    // client name is expected at offset 16 of the record.
    DWORD count = 0;
    (*connections)(64, std::span(records.data(), kBtConnectionRecordSize), &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::memcmp(records.data() + 16, "tablet", 6), 0);
    EXPECT_EQ(records[kBtConnectionRecordSize], 0xEE);

    phone.Faults().Set("ListConnections", 1);
    // With this fault armed, the listing throws LibraryFault instead of returning.
    EXPECT_THROW((*connections)(64, records, &count), LibraryFault);

    // Radio off ends PAN and the pairing with it.
    EXPECT_EQ((*setMode)(kBthModeOff), 0u);
    EXPECT_FALSE(phone.AdapterPresent("BTPAN1"));
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "Bluetooth"), 1u);
    // count is preset to 9 so that the listing must clear it to 0 once pairing has ended.
    count = 9;
    (*connections)(64, records, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(LibrariesTest, DeviceSearchChecksTheRecordSizeAndFindsTheUsbFunction) {
    auto* find = Resolve<FindFirstDeviceFn>(libraries, u"coredll.dll", kOrdinalFindFirstDevice);
    ASSERT_TRUE(find);
    // The first 4 bytes of the record carry its declared size. One byte short is refused with
    // ERROR_INVALID_PARAMETER, and nothing reaches the name field.
    std::vector<BYTE> info(kDeviceInfoSize, 0xEE);
    const uint32_t shortSize = kDeviceInfoSize - 1;
    std::memcpy(info.data(), &shortSize, 4);
    EXPECT_EQ((*find)(kDeviceSearchByClass, kUsbFnDeviceClass, info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(info[kDeviceInfoNameOffset], 0xEE);

    const uint32_t size = kDeviceInfoSize;
    std::memcpy(info.data(), &size, 4);
    // With a correct size but a class the search finds nothing for, the search fails with
    // ERROR_NO_MORE_ITEMS.
    EXPECT_EQ((*find)(kDeviceSearchByClass, u"{00000000-0000-0000-0000-000000000000}", info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    // The USB function class is found, and its name, UFN1:, is written at kDeviceInfoNameOffset.
    EXPECT_NE((*find)(kDeviceSearchByClass, kUsbFnDeviceClass, info), INVALID_HANDLE_VALUE);
    const auto* name = reinterpret_cast<const char16_t*>(info.data() + kDeviceInfoNameOffset);
    EXPECT_EQ(std::u16string(name), u"UFN1:");
}

}  // namespace
