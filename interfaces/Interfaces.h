#pragma once
// The list of the phone's network interfaces, rebuilt on demand from the radio library's
// wireless devices, the IP helper's adapters and the registry's adapter keys, and the
// radio, WiMAX and NDIS operations the interfaces use.
//
// One program-wide instance, created and destroyed by start-up ("Interfaces", after the
// Wi-Fi object and before the TCP/IP object). Main (user-interface) thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Object.h"
#include "interfaces/Interface.h"
#include "platform/Libraries.h"

// Asks the user to switch a radio: (interface, on) → whether the user switched it. The
// interface is never null; the shape is that of the main window's switch prompts.
using TZLVNRadioPrompt = std::function<bool(TZLVNInterface* iface, bool on)>;

class TZLVNInterfaces : public TZLVNObject {
  public:
    // Declares the interface options; nothing that can fail.
    TZLVNInterfaces();
    // Stops the statistics timer, gives back a held device list, frees the radio library.
    ~TZLVNInterfaces() override;

    // Loads the radio library and runs the first Refresh. Without the library or one of
    // its three entries: LogFatal "Could not initialize OSSVCS".
    void Init() override;

    virtual int Count() const;
    virtual int CountEnabled(InterfaceType type) const;
    // Trimmed, case-insensitive match of the name with BusName, FullName or ShortName, or
    // of its last backslash component with ShortName; nullptr when none.
    virtual TZLVNInterface* FindByName(const std::string& name) const;
    // nullptr when index is out of range.
    virtual TZLVNInterface* GetItem(int index) const;
    // Frees every interface and builds the list again. False when a device or adapter
    // list cannot be read (logged as an error).
    virtual bool Refresh();
    virtual void WifiSwitchWarning();
    virtual bool IsSamsungI9();
    virtual bool HasHTCPowerMode();
    virtual bool HasVendorWifiDriver();
    virtual bool IsRoaming();
    virtual platform::TimerId StartStatsTimer(bool runNow);
    virtual void UpdateStatistics();
    virtual void StopStatsTimer();
    virtual void ClearStatusCallbacks();

    TZLVNInterface* FindFirstEnabled(InterfaceType type) const;
    // The connection-manager device names of the data lines, then "Cellular Line",
    // "Cellular Line 2" and "Phone" where missing (case-insensitive, no duplicates).
    std::vector<std::string> BuildCellularNames();
    void SetStatsInterval(uint32_t ms);
    // How the OS tables match the interfaces, in the log (for the support information).
    void LogNetworkDiagnostics();

    // The connection manager's cellular status (destination name, state, translated
    // status word): reported to every enabled cellular interface as "<destination>: <text>".
    // Start-up makes it the connection manager's OnCellularStatus.
    void ForwardCellularStatus(const std::string& destination, int32_t state,
                               const std::u16string& text);

    // Radio, WiMAX and NDIS operations of the interfaces.
    bool IsRadioOff(const TZLVNInterface& iface);
    bool SetRadioOff(const TZLVNInterface& iface, bool off);
    bool IsWiMAXOff();
    bool SetWiMAXState(TZLVNInterface& iface, bool off);
    bool RebindAdapter(const TZLVNInterface& iface);
    bool BindProtocol(const TZLVNInterface& iface);
    bool UnbindProtocol(const TZLVNInterface& iface);

    // Whether the radio library and its three entries are there.
    bool HasRadioLibrary() const;

    std::vector<std::unique_ptr<TZLVNInterface>> Items;
    TZLVNRadioPrompt BluetoothPrompt;
    TZLVNRadioPrompt WifiPrompt;
    // The program is closing: the stop steps give everything back as ever but skip the
    // waits that only let the user watch the network go (set by the close; never reset,
    // the list goes with the program).
    bool Closing = false;
    uint32_t StatsInterval = 500;
    platform::TimerId StatsTimer = 0;
    platform::HMODULE RadioLibrary = 0;
    // The list last fetched from the radio library; owned, given back with FreeDevices.
    // Null when nothing is held.
    platform::WirelessDevice* WirelessDevices = nullptr;
    const std::function<platform::ListDevicesFn>* ListDevices = nullptr;
    const std::function<platform::ChangeRadioStateFn>* ChangeRadioState = nullptr;
    const std::function<platform::FreeDevicesFn>* FreeDevices = nullptr;

  protected:
    // Kills the timer without counting as a stop of the statistics.
    void KillStatsTimer();
    bool StatsCycleRunning = false;
    // StopStatsTimer was called during the running cycle.
    bool StatsStoppedInCycle = false;
    // Gives a held device list back and forgets it.
    void ReleaseDeviceList();
    // Releases the held list and fetches a new one; the pointer stays null on failure.
    bool FetchDeviceList();
    // The first record of a radio kind in the held list, or nullptr.
    platform::WirelessDevice* FindDevice(platform::DWORD kind) const;
    TZLVNInterface* Append();
    // Classifies one adapter name from the IP helper (with its description) or the
    // registry (null description: a new generic adapter is described by its ShortName).
    void ClassifyAdapter(const std::string& name, const std::string* description,
                         const std::vector<std::string>& cellularNames);
    // Steps of Refresh.
    bool EnumerateWireless(const std::vector<std::string>& cellularNames);
    void AddManualWifi(bool wifiRadioSeen);
    bool EnumerateAdapters(const std::vector<std::string>& cellularNames);
    void EnumerateRegistry(const std::vector<std::string>& cellularNames);
    void MarkAnthaVPNAdapters();
    void Order();
    void Dump();
};

// The program-wide list; nullptr before CreateInterfaces and after DestroyInterfaces.
TZLVNInterfaces* Interfaces();
// Creates the list when there is none.
void CreateInterfaces();
void DestroyInterfaces();
extern const TZLVNObjectInfo InterfacesInfo;
