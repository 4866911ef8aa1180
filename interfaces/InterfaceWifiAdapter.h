#pragma once
// The Wi-Fi object's view of one interface of the interface list: its names, adapter key
// and power, and the list's vendor checks. Not owning; the interface and its list outlive
// it (TZLVNWifi::UseInterface keeps one while the interface is set).
#include "wifi/WifiAdapter.h"
#include "wifi/WifiVendor.h"

class TZLVNInterface;

class TZLVNInterfaceWifiAdapter : public TZLVNWifiInterfaceView {
public:
    explicit TZLVNInterfaceWifiAdapter(TZLVNInterface& iface) : iface_(iface) {}

    std::string FullName() const override;
    std::string ShortName() const override;
    std::string RegistryBase() const override;
    bool IsOff() override;
    bool PowerOn() override;
    bool PowerOff() override;

    // The interface's list answers; without one, no vendor driver.
    bool IsSamsungI9() override;
    bool HasHTCPowerMode() override;
    bool HasVendorWifiDriver() override;

    TZLVNInterface& Interface() const { return iface_; }

private:
    TZLVNInterface& iface_;
};
