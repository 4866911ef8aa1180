/*
 * Talks to the simulated drivers of a DevicePhone through its DeviceFiles, using CreateFile and
 * DeviceIoControl. It lists and switches the USB function's clients and checks the RNDIS adapter
 * that follows them, keeps a Wi-Fi power mode through NDISUIO, and turns DTPT on and off under
 * injected faults. Each test checks both the call's result and the error left in the phone's
 * last-error slot. Short, unterminated or unknown input records are expected to be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Text.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;

namespace {

class DriversTest : public ::testing::Test {
protected:
    // One request on a freshly opened device, as the engine's helpers make it.
    bool Request(std::u16string_view device, DWORD access, DWORD code, const void* in, DWORD inSize, void* out,
                 DWORD outSize, DWORD* returned = nullptr) {
        // A device that cannot be opened fails the request without any control call.
        HANDLE handle = phone.files->CreateFile(device, access, FILE_SHARE_READ, OPEN_EXISTING);
        if (handle == INVALID_HANDLE_VALUE) return false;
        // Stands in when the caller does not want the byte count, so the driver always has
        // somewhere to write it.
        DWORD dummy = 0;
        const bool ok = phone.files->DeviceIoControl(handle, code, in, inSize, out, outSize, returned ? returned : &dummy);
        // Saved before CloseHandle and restored after, so LastError after Request reports the
        // control call, not the close.
        const DWORD error = phone.LastError();
        phone.files->CloseHandle(handle);
        phone.Threads().SetLastError(error);
        return ok;
    }

    std::u16string ClientName(const std::vector<BYTE>& record) {
        return std::u16string(reinterpret_cast<const char16_t*>(record.data()));
    }

    DevicePhone phone;
};

TEST_F(DriversTest, UsbFunctionListsClientsAndSwitchesTheRndisAdapter) {
    // The setup and every later call go through this one handle.
    HANDLE usb = phone.files->CreateFile(u"UFN1:", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(usb, INVALID_HANDLE_VALUE);
    std::vector<BYTE> record(kUfnClientRecordSize);
    DWORD returned = 0;
    // "next" before the enumeration was started fails.
    EXPECT_FALSE(phone.files->DeviceIoControl(usb, IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS, nullptr, 0, record.data(),
                                              kUfnClientRecordSize, &returned));
    ASSERT_TRUE(phone.files->DeviceIoControl(usb, IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP, nullptr, 0, nullptr, 0,
                                             &returned));
    std::vector<std::u16string> names;
    // Each successful call fills a whole record with the next client; the loop ends on the first
    // failure.
    while (phone.files->DeviceIoControl(usb, IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS, nullptr, 0, record.data(),
                                        kUfnClientRecordSize, &returned)) {
        EXPECT_EQ(returned, kUfnClientRecordSize);
        names.push_back(ClientName(record));
    }
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"RNDIS", u"Serial_Class", u"Mass_Storage_Class"}));
    // The failing last call left the record holding Mass_Storage_Class, whose description sits at
    // kUfnClientDescriptionOffset.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.data() + kUfnClientDescriptionOffset)),
              u"Mass storage");

    // A record one byte short is refused and left alone.
    std::vector<BYTE> shortRecord(kUfnClientRecordSize - 1, 0xEE);
    EXPECT_FALSE(phone.files->DeviceIoControl(usb, IOCTL_UFN_GET_CURRENT_CLIENT, nullptr, 0, shortRecord.data(),
                                              kUfnClientRecordSize - 1, &returned));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(shortRecord[0], 0xEE);
    ASSERT_TRUE(phone.files->DeviceIoControl(usb, IOCTL_UFN_GET_CURRENT_CLIENT, nullptr, 0, record.data(),
                                             kUfnClientRecordSize, &returned));
    EXPECT_EQ(ClientName(record), u"Serial_Class");

    struct Switch {
        std::u16string client;
        bool attached;
        bool present;
        bool indexed;
    };
    // Applied in order on the same phone: RNDIS with a cable gives a present adapter with an
    // interface index, RNDIS without a computer keeps it present with index 0, and mass storage
    // removes it.
    const Switch switches[] = {
        {u"RNDIS", true, true, true},
        {u"RNDIS", false, true, false},  // no computer on the cable: no interface index
        {u"Mass_Storage_Class", true, false, false},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(platform::ToUtf8(s.client));
        phone.World().SetUsbAttached(s.attached);
        std::vector<BYTE> name(kUfnClientNameBytes, 0);
        // Copies two bytes per UTF-16 unit without the terminator; the zero-filled rest of the
        // buffer ends the name.
        std::memcpy(name.data(), s.client.data(), s.client.size() * 2);
        ASSERT_TRUE(phone.files->DeviceIoControl(usb, IOCTL_UFN_CHANGE_CURRENT_CLIENT, name.data(),
                                                 kUfnClientNameBytes, nullptr, 0, &returned));
        auto adapter = phone.network->FindAdapter("RNDISFN1");
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->present, s.present);
        EXPECT_EQ(adapter->ifIndex != 0, s.indexed);
    }
    // A name without its terminating zero inside the 256 bytes, and an unknown client.
    std::vector<BYTE> unterminated(kUfnClientNameBytes, 'A');
    EXPECT_FALSE(phone.files->DeviceIoControl(usb, IOCTL_UFN_CHANGE_CURRENT_CLIENT, unterminated.data(),
                                              kUfnClientNameBytes, nullptr, 0, &returned));
    std::vector<BYTE> unknown(kUfnClientNameBytes, 0);
    // Ten bytes are the five UTF-16 units of Modem, and the zeros after them terminate it.
    std::memcpy(unknown.data(), u"Modem", 10);
    EXPECT_FALSE(phone.files->DeviceIoControl(usb, IOCTL_UFN_CHANGE_CURRENT_CLIENT, unknown.data(),
                                              kUfnClientNameBytes, nullptr, 0, &returned));
    phone.files->CloseHandle(usb);
}

TEST_F(DriversTest, NdisuioKeepsThePowerModePerPresentWifiAdapter) {
    const std::u16string adapter = u"TNETW12511";
    NdisuioOidRecord record{OID_802_11_POWER_MODE, 0, adapter.c_str(), kPowerModeFastSave, 0};
    NdisuioOidRecord answer{};
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    // Radio off: the adapter is not there.
    EXPECT_FALSE(Request(u"UIO1:", access, IOCTL_NDISUIO_SET_OID_VALUE, &record, sizeof record, &answer, sizeof answer));
    phone.World().SetRadio(platform::sim::device::Radio::Wifi, true);

    ASSERT_TRUE(Request(u"UIO1:", access, IOCTL_NDISUIO_SET_OID_VALUE, &record, sizeof record, &answer, sizeof answer));
    // Changed before the query, so the answer must carry the stored mode rather than echo the
    // input.
    record.data = 99;
    DWORD returned = 0;
    ASSERT_TRUE(Request(u"UIO1:", access, IOCTL_NDISUIO_QUERY_OID_VALUE, &record, sizeof record, &answer,
                        sizeof answer, &returned));
    EXPECT_EQ(answer.data, kPowerModeFastSave);
    EXPECT_EQ(returned, sizeof answer);

    struct Bad {
        const char* what;
        NdisuioOidRecord record;
        DWORD inSize;
        DWORD error;
    };
    const std::u16string other = u"NOSUCH1";
    // Only the first case passes 12 bytes; the rest pass 24, so each fails for its own reason with
    // the error expected for it.
    const Bad cases[] = {
        {"32-bit sized record", record, 12, ERROR_INSUFFICIENT_BUFFER},
        {"unknown adapter", {OID_802_11_POWER_MODE, 0, other.c_str(), 0, 0}, 24, ERROR_FILE_NOT_FOUND},
        {"no adapter name", {OID_802_11_POWER_MODE, 0, nullptr, 0, 0}, 24, ERROR_FILE_NOT_FOUND},
        {"other OID", {0x0D010101, 0, adapter.c_str(), 0, 0}, 24, ERROR_NOT_SUPPORTED},
        {"mode out of range", {OID_802_11_POWER_MODE, 0, adapter.c_str(), 3, 0}, 24, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Request(u"UIO1:", access, IOCTL_NDISUIO_SET_OID_VALUE, &c.record, c.inSize, &answer, sizeof answer));
        EXPECT_EQ(phone.LastError(), c.error);
    }
}

TEST_F(DriversTest, DtptSwitchesAndCanFailSeveralTimes) {
    // The two inputs differ only in their last DWORD: 1 to enable, 0 to disable.
    const DWORD enable[3] = {6, 0, 1};
    const DWORD disable[3] = {6, 0, 0};
    const DWORD access = 0xF0000000;
    // The fault is armed for two calls: the first two enables fail and leave DTPT off, and the
    // third succeeds.
    phone.Faults().Set("DPT0:DTPT", 2);
    EXPECT_FALSE(Request(u"DPT0:", access, IOCTL_DTPT_CONTROL, enable, 12, nullptr, 0));
    EXPECT_NE(phone.LastError(), 0u);
    EXPECT_FALSE(Request(u"DPT0:", access, IOCTL_DTPT_CONTROL, enable, 12, nullptr, 0));
    EXPECT_FALSE(phone.World().Dtpt());
    EXPECT_TRUE(Request(u"DPT0:", access, IOCTL_DTPT_CONTROL, enable, 12, nullptr, 0));
    EXPECT_TRUE(phone.World().Dtpt());
    // An input of 8 bytes, short of the 12 used elsewhere, is refused and DTPT stays on.
    EXPECT_FALSE(Request(u"DPT0:", access, IOCTL_DTPT_CONTROL, disable, 8, nullptr, 0));
    EXPECT_TRUE(phone.World().Dtpt());
    EXPECT_TRUE(Request(u"DPT0:", access, IOCTL_DTPT_CONTROL, disable, 12, nullptr, 0));
    EXPECT_FALSE(phone.World().Dtpt());
}

}  // namespace
