#pragma once
// The first-run wizard: the cellular connection and the Wi-Fi network (an adapter of no
// known kind can be named the Wi-Fi adapter), then the quick-start profiles, the device
// adjustments the phone model needs, and SetupWizard so that it never runs again.
// GUI thread only.
#include <string>

class TZLVNSetup;
class TZLVNInterface;

class TMainWizard {
public:
    explicit TMainWizard(TZLVNSetup& setup) : setup_(setup) {}
    void Run();

    // Whether the OEM text names a phone whose battery temperature reads wrong and whose
    // Wi-Fi hardware must be switched on by hand.
    static bool NeedsDeviceAdjustments(const std::u16string& oemInfo);
    // Whether the options can carry this adapter's names (registry key names and the
    // provisioning documents take them).
    static bool CanNameWifiAdapter(const TZLVNInterface& iface);

private:
    void ChooseWifiAdapter();
    void CreateProfiles();

    TZLVNSetup& setup_;
};
