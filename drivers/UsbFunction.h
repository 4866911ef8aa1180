#pragma once
// The USB function driver: which function client (for example "RNDIS") the phone
// presents on its USB cable. Each operation takes an open handle or none; without one it
// opens the device for the one request and closes it again, and a handle it was given
// stays open. Nothing here logs. Main thread only.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/DeviceRecords.h"
#include "platform/Types.h"

// One client as the driver reports it. Either text may fill its field without a
// terminating zero; read them with UsbFnClientName / UsbFnClientDescription.
struct TUsbFnClient {
    char16_t Name[platform::kUfnClientNameBytes / 2];
    char16_t Description[platform::kUfnClientDescriptionBytes / 2];
};
static_assert(offsetof(TUsbFnClient, Description) == platform::kUfnClientDescriptionOffset);
static_assert(sizeof(TUsbFnClient) == platform::kUfnClientRecordSize);

inline constexpr size_t kUsbFnClientNameMax = 127;

// The texts up to their first zero unit, never past their field.
std::u16string UsbFnClientName(const TUsbFnClient& client);
std::u16string UsbFnClientDescription(const TUsbFnClient& client);

// The first device of the USB function class; empty when there is none.
std::u16string GetUsbFnDeviceName();
// The invalid handle when there is no such device or it cannot be opened.
platform::HANDLE OpenUsbFn();

// A name longer than 127 characters is refused: it would not fit the request.
bool SetUsbFnClient(const std::u16string& name,
                    platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
// All zero when the request fails.
void GetUsbFnCurrentClient(TUsbFnClient* client,
                           platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
// Empty when the device refuses to start the enumeration.
std::vector<TUsbFnClient> EnumUsbFnClients(platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
bool ResetUsbToRndis();
