#pragma once
// What the Wi-Fi object needs of the Wi-Fi adapter it works on. The interface model's
// Wi-Fi interface provides it; the caller that sets TZLVNWifi::Adapter keeps it alive
// while it is set. UI thread only.
#include <string>

class TZLVNWifiAdapter {
public:
    virtual ~TZLVNWifiAdapter() = default;

    // Device name for WZC and the NDISUIO driver requests.
    virtual std::string FullName() const = 0;
    // Entry name in the connection manager's network-entries table.
    virtual std::string ShortName() const = 0;
    // "HKLM\Comm\<adapter key>\", or empty when the adapter has no key.
    virtual std::string RegistryBase() const = 0;
    virtual bool IsOff() = 0;
    virtual bool PowerOn() = 0;
    virtual bool PowerOff() = 0;
};
