#pragma once
// Everything the program does to the phone's Wi-Fi configuration: the ad-hoc network the
// clients join (created and removed through the provisioning engine), the kind of
// networks the adapter may join, its destination network and time-out, the adapter's
// power and network kind from before a session (kept in the registry so that a crash
// does not lose them), its current network name through WZC, pass phrases turned into
// WEP keys, and the vendor driver settings (power mode, ad-hoc channel, HTC parameters).
//
// The network key and the pass phrase never reach a log line or a message.
// UI thread only; no lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "platform/Libraries.h"
#include "platform/Wzc.h"

class TZLVNInterface;
class TZLVNWifiInterfaceView;
class TZLVNWifiAdapter;
class TZLVNWifiVendor;

// WifiConnMode values.
inline constexpr int32_t kWifiConnAll = 0;
inline constexpr int32_t kWifiConnAdhoc = 1;
inline constexpr int32_t kWifiConnAccessPoints = 2;
inline constexpr int32_t kWifiConnUnknown = 3;

// Power modes of SetPowerMode / GetPowerMode.
inline constexpr uint32_t kWifiPowerCAM = 0;
inline constexpr uint32_t kWifiPowerMaxSave = 1;
inline constexpr uint32_t kWifiPowerFastSave = 2;

inline constexpr std::string_view kWorkNetworkGuid = "{A1182988-0D73-439E-87AD-2A5B369F808B}";
inline constexpr std::string_view kInternetNetworkGuid = "{436EF144-B4FB-4863-A041-8F905A62C572}";
// Factory value of the pass phrase used when the user gives none.
inline constexpr std::string_view kFactoryPassPhrase = "Tovrimelkast";
// Below the program's settings key; absent means the factory value.
inline constexpr std::string_view kDefaultPassPhraseValue = "Wifi\\Network\\DefaultPhrase";

class TZLVNWifi : public TZLVNObject {
public:
    // Declares the Wi-Fi options (the options object must exist) and loads WZC.
    TZLVNWifi();
    ~TZLVNWifi() override;

    void Init() override;

    // Removes every ad-hoc network the phone knows, in list order, stopping at the first
    // refusal. False when the list cannot be read or a removal was refused.
    virtual bool RemoveAdhocNetworks();
    // Remembers the adapter's power and network kind before a session (and saves the
    // options at once). A value still remembered from a session that never restored it
    // is kept. The network kind is remembered only when its registry value could be
    // recorded: the session leaves it as it is otherwise. False when the network kind
    // cannot be read.
    virtual bool SaveWifiState();
    // Puts back what SaveWifiState remembered: the network kind, the adapter's power
    // (adapterOff in: 1 off, 0 on, anything else unknown; out: the state after) and the
    // destination network. Each is restored on its own; only what was restored is
    // forgotten, so a failed part is tried again by the next restore. False when any
    // part failed.
    virtual bool RestoreWifiState(uint8_t& adapterOff);
    // Removes the ad-hoc networks, then creates WifiNetworkName. With WifiNetworkEncryption
    // on, a key that is not a valid WEP key sends nothing: the failure is logged and the
    // user told. False when the removal or the creation failed.
    virtual bool CreateAdhocNetwork();
    virtual bool ClearAdhocNetworks();
    virtual bool ResetAdhocNetworks();
    // The names of the ad-hoc networks; nullopt when the engine refused the query.
    virtual std::optional<std::vector<std::string>> QueryAdhocNetworks();
    // Whether the adapter was off before the session: the remembered power state, or,
    // once RestoreWifiState has forgotten it, the state that restore found remembered.
    virtual bool WasAdapterOff();
    // kWifiConnAll .. kWifiConnUnknown.
    virtual int32_t GetConnMode();
    // The user's own choice: not recorded, no rollback takes it back.
    virtual bool SetConnMode(int32_t mode);
    // A session's change: the registry value behind the network kind is recorded first
    // and, when it cannot be, left as it is (no rollback could give it back). True then
    // only when the kind there already lets `mode`'s networks be seen.
    virtual bool SetSessionConnMode(int32_t mode);
    // The adapter's current network name (printable ASCII up to the first other byte)
    // and its media state (0 connected, 1 disconnected, -1 unknown).
    virtual std::string GetCurrentSSID(int32_t& mediaState);
    // The WEP key for a pass phrase; an empty phrase uses the default pass phrase setting.
    virtual std::string PhraseToKey(const std::string& phrase);
    // `recorded` false: the user's own choice (the tools), written directly so that no
    // session rollback takes it back; a session's writes are recorded.
    virtual bool SetPowerMode(uint32_t mode, bool recorded = true);
    virtual bool GetPowerMode(uint32_t& mode);
    // The driver's power mode of the current adapter, kept (the first time only) before a
    // session changes it; given back for the adapter named, through the driver only (the
    // HTC value is a recorded registry value the rollback gives back). Nothing when none
    // was kept; false when it could not be given back (it stays kept).
    void KeepPowerMode();
    std::optional<bool> GiveBackPowerMode(const std::string& adapter);
    // 0 Work, 1 Internet. The previous destination is remembered (the registry values it
    // lives in are recorded first) and put back by RestoreWifiState. True for a valid
    // index, also when the engine refused (that is only logged).
    virtual bool SetNetworkDestination(int32_t index);
    // 0 Never, 1 30 seconds, 2 1 minute, 3 5 minutes, 4 10 minutes, 5 30 minutes.
    virtual bool SetWifiTimeout(int32_t index);
    virtual void SetAdhocChannel(uint32_t channel);
    virtual void ApplyHTCSettings();
    virtual bool ExtraAdapterSettings(int32_t index);

    // Sends the destination SetNetworkDestination replaced; true when there was none.
    bool RestoreNetworkDestination();
    // The setting kDefaultPassPhraseValue, or the factory value.
    std::string DefaultPassPhrase() const;
    bool WzcAvailable() const { return wzcQuery_ != nullptr && wzcDelete_ != nullptr; }

    // Works on this interface of the interface list (its vendor checks included) until
    // the next call; null sets none. The interface must outlive its use here. The list
    // sits above this folder, so this one is defined beside the view it makes
    // (interfaces/InterfaceWifiAdapter.cpp) and hands it to UseView.
    void UseInterface(TZLVNInterface* iface);
    // Works on this adapter and its vendor checks until the next call; null sets none.
    void UseView(std::unique_ptr<TZLVNWifiInterfaceView> view);

    // Not owned; set by every caller before an operation that needs them (UseInterface
    // sets both).
    TZLVNWifiAdapter* Adapter = nullptr;
    TZLVNWifiVendor* Vendor = nullptr;

private:
    std::string DriverValuePath(std::string_view valueName) const;
    bool NdisPowerMode(uint32_t code, uint32_t& data);
    bool NdisPowerModeOf(const std::string& adapter, uint32_t code, uint32_t& data);
    bool SendDestination(std::string_view guid);
    // Records the network-kind value; whether the recorder holds it (true without one).
    bool RecordConnMode();

    std::unique_ptr<TZLVNWifiInterfaceView> interface_;
    platform::HMODULE wzcLibrary_ = 0;
    const std::function<platform::WZCQueryInterfaceFn>* wzcQuery_ = nullptr;
    const std::function<platform::WZCDeleteIntfObjFn>* wzcDelete_ = nullptr;
    // The destination the adapter had before SetNetworkDestination changed it.
    std::optional<std::string> priorDestination_;
    // The power state RestoreWifiState found remembered (-1 none), for WasAdapterOff.
    int32_t restoredPower_ = -1;
};

// The program-wide instance; nullptr before CreateWifi and after DestroyWifi.
TZLVNWifi* Wifi();
void CreateWifi();
void DestroyWifi();
extern const TZLVNObjectInfo WifiInfo;
