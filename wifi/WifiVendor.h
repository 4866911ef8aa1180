#pragma once
// The vendor checks of the interface list that decide which driver settings apply:
// Samsung i9xx phones, HTC drivers with their own power-mode parameter. The interface
// list provides them; without one installed on TZLVNWifi no vendor handling happens.
class TZLVNWifiVendor {
public:
    virtual ~TZLVNWifiVendor() = default;
    virtual bool IsSamsungI9() = 0;
    virtual bool HasHTCPowerMode() = 0;
    // IsSamsungI9 or HasHTCPowerMode.
    virtual bool HasVendorWifiDriver() = 0;
};

#include "wifi/WifiAdapter.h"

// One interface seen as both: what TZLVNWifi::UseView takes and keeps.
class TZLVNWifiInterfaceView : public TZLVNWifiAdapter, public TZLVNWifiVendor {};
