#pragma once
// The simulated phone's devices outside IP: radios, Bluetooth, the USB function, DTPT,
// the Wi-Fi driver's power mode, the battery, the screen and power manager, the
// notification LED, ActiveSync, WiMAX power and the cabinet installer. The device
// services (libraries, driver handlers, power, shell) read and change this one model;
// effects on the network go to the network model (adapters appearing and vanishing),
// state the OS keeps in the registry is written there.
//
// Device profile sections read here (all optional):
//
//   [radios]                        a radio listed here exists; its value is the
//   wifi = on                       state at creation (on | off)
//   bluetooth = off
//   phone = on
//   wifi-name = TNETW12511          name in the radio library's list (default: the
//                                   first Wi-Fi adapter of the network model)
//   [libraries]                     which run-time libraries the phone has (yes | no;
//   ossvcs.dll = yes                default yes for the four below; "wzcsapi.dll" is
//   btdrt.dll = yes                 the network's)
//   BTHUTIL.dll = yes
//   coredll.dll = yes
//   [battery]
//   percent = 80                    0..100
//   temperature = 280               tenths of a degree Celsius
//   scale = c10                     how the driver reports it: c10 | c100 | f10
//   ac = off                        off | on | backup | unknown
//   charging = no
//   present = yes                   no: the phone runs without a battery
//   chemistry = 4                   1..6, 255 unknown
//   capacity = 1500                 mAh
//   [usb]
//   device = UFN1:                  the USB function device; absent: none
//   clients = RNDIS:Network adapter | Serial_Class:ActiveSync | Mass_Storage_Class:Storage
//   current = Serial_Class
//   attached = yes                  a computer is on the cable
//   [power]
//   names = {98C5250D-C29A-4985-AE5F-AFE5367E5006}\TIACXWLN1, BKL1:
//                                   further device names the power manager knows; every
//                                   adapter's short and bus name is known anyway
//   [activesync]
//   stop-delay = 3000               ms from ActiveSyncStop to the end of the sync
//   stop = normal                   normal | refuse | never
//   [wimax]
//   adapter = SQN11301              present: the phone has WiMAX; the adapter is present
//   connect-delay = 2000            only while powered; ms from power on to connected
//   [hosts]
//   name = a.b.c.d                  the phone's whole name table (it asks no name server)
//
// Cross-process: world state zlvn-device changes is kept in device_state (DeviceStore)
// and re-read by Poll, which a platform timer runs every `periodMs` (≤ 500) on the
// real loop; tests on the virtual loop call Poll themselves. ActiveSync's running
// state lives in the registry where the OS keeps it. Poll also applies fault commands
// from the shared fault table and saves the program's counters for `status`.
//
// Threads: every member may run on any thread; one lock guards the model.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Power.h"
#include "platform/Types.h"

namespace platform {
class Registry;
class Clock;
class MessageLoop;
class Threads;
}  // namespace platform

namespace platform::sim {
class Faults;
class IniFile;
namespace net {
class PhoneNetwork;
}
}  // namespace platform::sim

namespace platform::sim::device {

class DeviceStore;

enum class TemperatureScale : uint8_t { Celsius10, Celsius100, Fahrenheit10 };
const char* TemperatureScaleName(TemperatureScale scale);  // "c10", "c100", "f10"
std::optional<TemperatureScale> ParseTemperatureScale(std::string_view text);

struct BatteryState {
    bool present = true;
    double percent = 80;       // charge, kept fractional so slow drains add up
    double temperature = 280;  // tenths of a degree Celsius
    TemperatureScale scale = TemperatureScale::Celsius10;
    BYTE acLine = AC_LINE_OFFLINE;
    bool charging = false;
    BYTE chemistry = BATTERY_CHEMISTRY_LION;
    DWORD capacityMah = 1500;
};

enum class ActiveSyncStopMode : uint8_t { Normal, Refuse, Never };
const char* ActiveSyncStopModeName(ActiveSyncStopMode mode);
std::optional<ActiveSyncStopMode> ParseActiveSyncStopMode(std::string_view text);

struct UsbClient {
    std::string name;         // "RNDIS"
    std::string description;  // UTF-8
};

struct LedEvent {
    DWORD tick = 0;
    DWORD led = 0;
    LONG state = 0;  // 0 off, 1 on, 2 blink
};

struct PowerRequirement {
    HANDLE handle = 0;
    std::string device;
    int state = D0;
};

enum class Radio : uint8_t { Wifi, Phone, Bluetooth };
const char* RadioName(Radio radio);  // "wifi", "phone", "bluetooth"

// What `zlvn-device status` shows and tests inspect.
struct DeviceSnapshot {
    BatteryState battery;
    std::map<Radio, bool> radios;  // only radios the phone has
    DWORD bluetoothMode = 0;
    bool pan = false;
    int bluetoothConnections = 0;
    std::string usbClient;
    bool usbAttached = true;
    bool dtpt = false;
    bool screenOn = true;
    bool unattended = false;
    bool synchronizing = false;
    // The IP driver's forwarding and the translator's switch as they are now (both kept
    // in the network's database the moment they change, so every process reads them
    // current); sharing is both on.
    bool forwarding = false;
    bool nat = false;
    bool sharing = false;
    DWORD wimax = 0;
    std::map<std::string, DWORD> wifiPowerModes;
    uint64_t idleResets = 0;
    uint64_t ledSwitches = 0;
    size_t powerRequirements = 0;
    std::vector<std::string> installed;
};

class DeviceWorld {
public:
    DeviceWorld(Registry& registry, Clock& clock, Faults& faults, net::PhoneNetwork& network,
                std::string databasePath);
    ~DeviceWorld();
    DeviceWorld(const DeviceWorld&) = delete;
    DeviceWorld& operator=(const DeviceWorld&) = delete;

    // Reads the sections above; on error nothing is changed. Seeds the registry's
    // state values and the network's triggers from the result, then loads what the
    // database holds (so a second process sees the same phone).
    bool Configure(const IniFile& profile, std::string* error);

    // --- libraries ---------------------------------------------------------------
    bool HasLibrary(std::string_view name) const;

    // --- radios ------------------------------------------------------------------
    bool HasRadio(Radio radio) const;
    bool RadioOn(Radio radio) const;
    // Switching Wi-Fi makes its adapter appear or vanish and sets Hardware\Wifi; the
    // same for Bluetooth (Hardware\Bluetooth; off also ends PAN). False: no such radio.
    bool SetRadio(Radio radio, bool on);
    std::string RadioDeviceName(Radio radio) const;

    // --- Bluetooth ---------------------------------------------------------------
    DWORD BluetoothMode() const;
    bool SetBluetoothMode(DWORD mode);  // 0 off, 1 connectable, 2 discoverable
    // Status of the PAN switch: 0 done; ERROR_NOT_READY with the radio off.
    DWORD SetPan(bool on);
    bool Pan() const;
    // Paired devices: clients of the network model attached to a Bluetooth adapter.
    int BluetoothConnections() const;

    // --- USB function ------------------------------------------------------------
    std::string UsbDeviceName() const;  // empty: none
    std::vector<UsbClient> UsbClients() const;
    std::optional<UsbClient> UsbCurrentClient() const;
    // "RNDIS" makes RNDISFN1 appear (with an index while a computer is attached).
    bool SetUsbClient(std::string_view name);
    void SetUsbAttached(bool attached);

    // --- DTPT and the Wi-Fi driver ------------------------------------------------
    void SetDtpt(bool on);
    bool Dtpt() const;
    // 802.11 power mode per adapter (0 CAM, 1 MAXSave, 2 FastSave); false for names
    // that are not Wi-Fi adapters of this phone.
    bool WifiPowerMode(std::string_view adapter, DWORD* mode) const;
    bool SetWifiPowerMode(std::string_view adapter, DWORD mode);

    // --- battery and power manager ----------------------------------------------
    BatteryState Battery();  // brought up to the clock's now
    void SetBattery(const BatteryState& battery);
    SystemPowerStatusEx2 PowerStatus();
    void SetUnattended(bool on);
    bool Unattended() const;
    // Screen off sends the unattended transition (while unattended mode is held) or
    // suspend; screen on sends "on".
    void SetScreen(bool on);
    bool ScreenOn() const;
    // Notification sinks of the power manager: called with (message, flags) outside
    // the lock on every transition.
    using TransitionSink = std::function<void(DWORD message, DWORD flags)>;
    int AddTransitionSink(TransitionSink sink);
    void RemoveTransitionSink(int id);
    bool KnowsPowerName(std::string_view device) const;
    HANDLE AddPowerRequirement(std::string_view device, int state);
    bool ReleasePowerRequirement(HANDLE handle);
    std::vector<PowerRequirement> PowerRequirements() const;
    void RecordIdleReset(DWORD flags);
    uint64_t IdleResets() const;

    // --- LED ---------------------------------------------------------------------
    DWORD LedCount() const;
    void RecordLed(DWORD led, LONG state);
    std::vector<LedEvent> LedEvents() const;

    // --- ActiveSync (state in HKLM\System\State\ActiveSync\Synchronizing) ----------
    bool Synchronizing() const;
    void SetSynchronizing(bool on);
    // The shell's stop request; S_OK when accepted. The sync ends stop-delay ms later
    // (at the first Poll after that time) unless the mode says never.
    HRESULT RequestActiveSyncStop();
    void SetActiveSyncStopMode(ActiveSyncStopMode mode, DWORD delayMs);

    // --- WiMAX -------------------------------------------------------------------
    bool HasWiMAX() const;
    void SetWiMAXPower(bool on);
    DWORD WiMAXState() const;  // Hardware\WiMAX

    // --- cabinet installer -------------------------------------------------------
    // Installs a cabinet: records it and, for the vendor Wi-Fi driver package, raises
    // HKLM\Software\Samsung\WiFi\ReleaseVersion. False when the file is not there.
    bool InstallCabinet(std::u16string_view path, std::string_view bytes);
    std::vector<std::string> Installed() const;

    // --- name table --------------------------------------------------------------
    std::optional<uint32_t> LookupHost(std::string_view name) const;  // host order

    // --- network -----------------------------------------------------------------
    // True while the phone has a data connection (a held cellular line, or WiMAX
    // connected); real-network calls succeed only then.
    bool DataConnectionUp() const;
    // Traffic the phone itself made goes through the source adapter's counters.
    void AddOwnTraffic(uint64_t inBytes, uint64_t outBytes);
    net::PhoneNetwork& Network() { return network_; }

    DeviceSnapshot Snapshot();

    // --- time and other processes ----------------------------------------------
    // Reloads what another process changed, applies fault commands, ends an ActiveSync
    // whose stop is due, consumes WiMAX power events, saves counters. Returns true when
    // something was reloaded.
    bool Poll();
    // Poll on a loop timer (≤ 500 ms). `threads` lets the poll see the WiMAX events.
    void StartPolling(MessageLoop& loop, DWORD periodMs = 250);
    void StopPolling();
    void AttachThreads(Threads* threads);

    // Called after changes a `zlvn-device` user would want to see (for tests).
    DeviceStore& Store() { return *store_; }
    Faults& FaultTable() { return faults_; }
    Registry& RegistryService() { return registry_; }
    Clock& ClockService() { return clock_; }

private:
    void AdvanceBatteryLocked();
    void SaveLocked(const std::map<std::string, std::string>& values);
    std::map<std::string, std::string> StateLocked() const;
    void ApplyStateLocked(const std::map<std::string, std::string>& values);
    void ApplyRadioEffectsLocked();
    void WriteStateDword(std::string_view key, std::string_view value, DWORD data);
    void Transition();
    void ApplyFaultCommands();
    void PollWiMAXEvents();

    Registry& registry_;
    Clock& clock_;
    Faults& faults_;
    net::PhoneNetwork& network_;
    std::unique_ptr<DeviceStore> store_;
    mutable std::recursive_mutex mutex_;

    std::map<std::string, bool, std::less<>> libraries_;
    std::map<Radio, bool> radios_;
    std::string wifiRadioName_;
    DWORD btMode_ = 0;
    DWORD btLastOnMode_ = kDefaultBtOnMode;
    bool pan_ = false;
    std::string usbDevice_;
    std::vector<UsbClient> usbClients_;
    std::string usbCurrent_;
    bool usbAttached_ = true;
    bool dtpt_ = false;
    std::map<std::string, DWORD> wifiPowerModes_;
    BatteryState battery_;
    DWORD batteryTick_ = 0;
    bool unattended_ = false;
    bool screenOn_ = true;
    std::map<int, TransitionSink> sinks_;
    int nextSink_ = 1;
    std::vector<std::string> powerNames_;
    std::vector<PowerRequirement> requirements_;
    HANDLE nextRequirement_ = 0x5000;
    uint64_t idleResets_ = 0;
    DWORD ledCount_ = 2;
    std::vector<LedEvent> leds_;
    uint64_t ledSwitches_ = 0;
    ActiveSyncStopMode stopMode_ = ActiveSyncStopMode::Normal;
    DWORD stopDelayMs_ = 3000;
    bool stopPending_ = false;
    DWORD stopRequestTick_ = 0;
    std::string wimaxAdapter_;
    DWORD wimaxConnectDelayMs_ = 2000;
    bool wimaxPowered_ = false;
    DWORD wimaxPowerTick_ = 0;
    std::vector<std::string> installed_;
    std::map<std::string, uint32_t, std::less<>> hosts_;
    int64_t seenVersion_ = -1;
    std::map<std::string, std::string> known_;  // the stored state as this process last saw it
    bool pendingScreenTransition_ = false;
    std::vector<std::pair<std::string, int>> savedArmed_;
    int64_t appliedFaultSerial_ = -1;
    uint64_t savedIdleResets_ = 0;
    uint64_t savedLedSwitches_ = 0;
    MessageLoop* pollLoop_ = nullptr;
    TimerId pollTimer_ = 0;
    Threads* threads_ = nullptr;
    HANDLE wimaxOnEvent_ = 0;
    HANDLE wimaxOffEvent_ = 0;

    static constexpr DWORD kDefaultBtOnMode = 1;
};

}  // namespace platform::sim::device
