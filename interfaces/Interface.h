#pragma once
// One network interface of the phone as the sharing engine sees it: its kind, its name in
// three forms, the registry key under which the OS keeps its settings, whether it may be
// a source or a target, and the state of the running session that uses it.
//
// Interfaces are created and owned by the interface list (interfaces/Interfaces.h) and
// live only until its next Refresh: nothing may keep a pointer to one across a refresh;
// profiles and the session keep the name and look it up again with FindByName.
// Main (user-interface) thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Object.h"

namespace platform {
struct MIB_IFROW;
}

class TZLVNInterfaces;
class TZLVNInterface;

// One byte; values outside the named ones may arrive and read as "Unknown".
enum class InterfaceType : uint8_t {
    Cellular = 0,
    WiMAX = 1,
    Wifi = 2,
    USB = 3,
    Bluetooth = 4,
    Infrared = 5,
    VPN = 6,
    Other = 7,
};

// The English word used in logs and as default description; "Unknown" for other values.
std::string TypeName(InterfaceType type);
// The translated caption ("common.wifi_unicode", …; "common.unknown" for other values).
std::u16string TypeCaption(InterfaceType type);

// Role of an interface in the running session (the Role byte).
enum TZLVNInterfaceRole : uint8_t {
    irNone = 0,
    irSource = 1,
    irTarget = 2,
};

// The four traffic figures: received per second, received total, sent per second, sent
// total.
using TZLVNStatusValues = std::array<std::u16string, 4>;

// Told of every status report: the interface, its new status text, the four figures
// (empty ones already replaced by the stored ones) and the interface row of the IP helper,
// or null when the report carries none.
using TZLVNInterfaceStatusHandler =
    std::function<void(TZLVNInterface& iface, const std::u16string& text,
                       const TZLVNStatusValues& values, const platform::MIB_IFROW* row)>;

class TZLVNInterface : public TZLVNObject {
  public:
    // `owner` is the list whose radio library and prompts this interface uses; null
    // means the program-wide list.
    explicit TZLVNInterface(TZLVNInterfaces* owner = nullptr);
    ~TZLVNInterface() override;

    // Sets the three names, the object name and RegistryBase (when an adapter key exists).
    void SetName(const std::string& name);
    // Sets Type, the default description and, for Cellular and WiMAX, clears AllowTarget.
    void SetType(InterfaceType type);
    // Keeps the description only when it mentions the type's name (any letter case).
    void SetDescription(const std::string& text);

    bool IsCellular() const;
    bool HasRadio() const;  // Cellular, Wifi or Bluetooth
    bool IsUSB() const;
    // 0 when not Cellular; 2 for "Cellular Line 2"; otherwise 1.
    int LineNumber() const;
    // WiMAX: its power state; Cellular, Wifi, Bluetooth: the radio; others: false.
    bool IsOff();
    // The name under which the connection-sharing registry knows this interface.
    std::string GetNATName();
    // False when no adapter key was found: nothing may then be written below
    // RegistryBase, which is empty and would name the wrong key.
    bool HasRegistryBase() const { return !RegistryBase.empty(); }
    // RegistryBase + "Parms\TCPIP", or empty without an adapter key.
    std::string TcpipKey() const;

    void SetOnStatus(TZLVNInterfaceStatusHandler handler);
    // StatusText := text; empty values are replaced by the stored StatusValues; OnStatus
    // (when set) is told. The values are not stored here.
    void ReportStatus(const std::u16string& text, const TZLVNStatusValues& values = {},
                      const platform::MIB_IFROW* row = nullptr);

    // Power and binding. Each reports progress through ReportStatus and logs the action
    // with "- Success" or "- Fail".
    virtual bool PowerOn();
    virtual bool PowerOff();
    virtual bool Rebind();
    virtual bool Bind();
    virtual bool Unbind();
    // Whether the hardware behind the interface is there.
    virtual bool IsAvailable();
    // `asTarget` false: the interface is the session's source; true: its target.
    virtual void SaveNotifications(bool asTarget);
    virtual void RestoreNotifications(bool asTarget);

    // One statistics cycle with the interface row, or null when none could be read.
    virtual void UpdateStatus(const platform::MIB_IFROW* row);

    // Session activation steps: `asTarget` false on the source, true on the target.
    // Each returns a success flag the session does not use.
    virtual bool StartStep1(bool asTarget);
    virtual bool StartStep2(bool asTarget);
    virtual bool StartStep3(bool asTarget);
    virtual bool StartStep4(bool asTarget);
    virtual bool StartStep5(bool asTarget);
    virtual bool StartStep6(bool asTarget);
    virtual bool StartStep7(bool asTarget);
    virtual bool StartStep8(bool asTarget);
    virtual bool StartStep9(bool asTarget);
    virtual bool StartStep10(bool asTarget);
    virtual bool StartStep11(bool asTarget);
    virtual bool StartStep12(bool asTarget);
    virtual bool StartStep13(bool asTarget);
    virtual bool StartStep14(bool asTarget);
    virtual bool StartStep15(bool asTarget);
    virtual bool StopStep1(bool asTarget);
    virtual bool StopStep2(bool asTarget);
    virtual bool StopStep3(bool asTarget);
    virtual bool StopStep4(bool asTarget);
    virtual bool StopStep5(bool asTarget);
    virtual bool StopStep6(bool asTarget);
    virtual bool StopStep7(bool asTarget);
    virtual bool StopStep8(bool asTarget);
    virtual bool StopStep9(bool asTarget);

    // The OS interface index, cached for 10 s (IndexTick 0 forces a new lookup); 0 when
    // the adapter has none.
    uint32_t GetInterfaceIndex();
    // IPv4 address and mask as the IP helper stores them (network order); 0 when none.
    uint32_t GetIpAddress();
    uint32_t GetSubnetMask();

    // The list this interface belongs to: its owner, else the program-wide one (may be null).
    TZLVNInterfaces* List() const;

    std::string Description = "Unknown";
    std::string BusName;
    std::string SavedBusName;
    std::string FullName;
    std::string SavedFullName;
    std::string ShortName;
    std::string SavedShortName;
    // "HKLM\Comm\<adapter key>\", or empty when no adapter key was found.
    std::string RegistryBase;
    InterfaceType Type = InterfaceType::Other;
    bool Enabled = true;
    bool AllowSource = true;
    bool AllowTarget = true;
    uint8_t Role = irNone;  // TZLVNInterfaceRole
    std::u16string StatusText;
    uint32_t SampleTick = 0;
    uint32_t SampleBytesIn = 0;
    uint32_t SampleBytesOut = 0;
    TZLVNStatusValues StatusValues;
    int32_t SampleCounter = 0;
    TZLVNInterfaceStatusHandler OnStatus;
    bool SavedWiMAXOff = false;
    int32_t CachedIndex = 0;
    uint32_t IndexTick = 0;

    // VPN products that bind their own protocols to this adapter (Bluefire: a "bffl" or
    // "bfvl" key for it; AnthaVPN: the product key and an "IPSEC_" key for it).
    bool HasBluefireVPN() const;
    bool HasAnthaVPN() const;

    // --- Kept by the session steps from start to stop ---
    // The start left a VPN product's protocols swapped for the plain ones (PowerOn and
    // Rebind swap them); the last stop step gives them back unless PowerOff already did.
    bool VPNProtocolsSwapped = false;
    // The USB sharing switch before the session first set it (nullopt: the value was
    // absent); the stop puts that back. UsbSharingSaved is false when nothing was kept.
    bool UsbSharingSaved = false;
    std::optional<uint32_t> SavedUsbSharing;
    // The start switched the USB function and DTPT for sharing; a stop after a start
    // that ended before it leaves them as they are.
    bool UsbSwitched = false;

  protected:
    // Pieces of the session steps.
    bool ConnectCellular();
    bool SetAdhocMode();
    bool SetUsbSharingMode();
    bool RestoreUsbSharingMode();
    bool UsbSharingSequence();
    bool UsbNormalSequence();
    // --- end of the session steps' block ---

  protected:
    // The power step of PowerOn/PowerOff for this interface's kind.
    bool SwitchPower(bool on);
    // Unbinds the products' protocols and binds the plain ones (prepare), or the reverse.
    void SwapVPNProtocols(bool prepare);

    TZLVNInterfaces* Owner = nullptr;
};
