#pragma once
// Every user setting, declared once as a constant row: its name, where it lives below the
// settings root, its type, scope, default and how the configuration editor shows it.
// Rows never change at run time and are handed around by reference; the options store
// (settings/Options.h) keeps the live values.
#include <cstdint>
#include <span>
#include <string_view>

enum TZLVNOptionType : uint8_t {
    otBool = 0,
    otInteger = 1,
    otDWord = 2,
    otString = 3,
};

struct TZLVNOptionDef {
    std::string_view Name;
    std::string_view Group;  // a backslash nests categories
    std::string_view Path;   // below the settings root; also the lookup key
    uint8_t ValueType;       // TZLVNOptionType
    uint8_t Global;          // 1 = application-wide, 0 = per sharing profile
    uint8_t DefaultBool;
    int32_t DefaultInt;
    uint32_t DefaultDWord;
    std::string_view DefaultStr;
    uint8_t Editable;
    std::string_view EditorType;  // empty = the plain editor for the type
};

// Logger
extern const TZLVNOptionDef OptLogLevel;
extern const TZLVNOptionDef OptLogSave;
// ConnMgr
extern const TZLVNOptionDef OptCellConn;
extern const TZLVNOptionDef OptAutoReconnect;
// Interfaces
extern const TZLVNOptionDef OptAutoDisableCellularLine2;
extern const TZLVNOptionDef OptAutoDisableOther;
extern const TZLVNOptionDef OptCellularConnectTimeout;
extern const TZLVNOptionDef OptWifiPresent;
extern const TZLVNOptionDef OptWifiShortName;
extern const TZLVNOptionDef OptWifiFullName;
extern const TZLVNOptionDef OptWifiBusName;
extern const TZLVNOptionDef OptWifiDescription;
extern const TZLVNOptionDef OptWifiNATName;
extern const TZLVNOptionDef OptWifiTurnOffDelay;
extern const TZLVNOptionDef OptWifiHardwareOnWarning;
extern const TZLVNOptionDef OptWifiRadioControl;
extern const TZLVNOptionDef OptBluetoothRadioControl;
extern const TZLVNOptionDef OptWifiStateNotification;
extern const TZLVNOptionDef OptCellStateNotification;
// Wifi
extern const TZLVNOptionDef OptWifiStateConnMode;
extern const TZLVNOptionDef OptWifiStatePower;
extern const TZLVNOptionDef OptWifiNetworkMode;
extern const TZLVNOptionDef OptWifiNetworkAdhoc;
extern const TZLVNOptionDef OptWifiNetworkChannel;
extern const TZLVNOptionDef OptWifiNetworkName;
extern const TZLVNOptionDef OptWifiNetworkEncryption;
extern const TZLVNOptionDef OptWifiNetworkPhrase;
extern const TZLVNOptionDef OptWifiNetworkKey;
extern const TZLVNOptionDef OptWifiNetworkIndex;
extern const TZLVNOptionDef OptWifiNetworkReset;
// Clients and session stops (application-wide, declared by the session)
extern const TZLVNOptionDef OptClientsBlocked;
extern const TZLVNOptionDef OptSessionDataCap;
extern const TZLVNOptionDef OptSessionIdleOff;
// Power
extern const TZLVNOptionDef OptPowerAwakeOnlyWhileSharing;
// TCP/IP (per profile)
extern const TZLVNOptionDef OptNAT;
extern const TZLVNOptionDef OptNATTCPTimeout;
extern const TZLVNOptionDef OptNATUDPTimeout;
extern const TZLVNOptionDef OptNATPortStart;
extern const TZLVNOptionDef OptNATPortEnd;
extern const TZLVNOptionDef OptNATAllowInboundNonUni;
extern const TZLVNOptionDef OptPacketFilter;
extern const TZLVNOptionDef OptDNS;
extern const TZLVNOptionDef OptDNSDomain;
extern const TZLVNOptionDef OptDNSServerTimeout;
extern const TZLVNOptionDef OptDNSServerQueries;
extern const TZLVNOptionDef OptDNSUseSecondaryWINS;
extern const TZLVNOptionDef OptDHCP;
extern const TZLVNOptionDef OptDHCPAllocator;
extern const TZLVNOptionDef OptDHCPLeaseTime;
extern const TZLVNOptionDef OptDHCPRangeStart;
extern const TZLVNOptionDef OptDHCPRangeEnd;
extern const TZLVNOptionDef OptDMZ;
extern const TZLVNOptionDef OptDMZDHCP;
extern const TZLVNOptionDef OptDMZStatic;
extern const TZLVNOptionDef OptIntfIPAddress;
extern const TZLVNOptionDef OptIntfSubnetMask;
extern const TZLVNOptionDef OptIntfPublic;
extern const TZLVNOptionDef OptIntfPublicPriority;
extern const TZLVNOptionDef OptIntfPrivate;
extern const TZLVNOptionDef OptIntfPrivatePriority;
// Battery
extern const TZLVNOptionDef OptBatteryShutdown;
extern const TZLVNOptionDef OptBatteryPercent;
extern const TZLVNOptionDef OptBatteryTemperature;
extern const TZLVNOptionDef OptBatteryTemperatureIgnore;
// KeepAlive
extern const TZLVNOptionDef OptKeepAlive;
extern const TZLVNOptionDef OptKeepAliveInterval;
extern const TZLVNOptionDef OptKeepAliveMode;
extern const TZLVNOptionDef OptKeepAliveTarget;
// Feedback
extern const TZLVNOptionDef OptFeedback;
extern const TZLVNOptionDef OptFeedbackVibrateButton;
extern const TZLVNOptionDef OptFeedbackVibrateButtonMS;
extern const TZLVNOptionDef OptFeedbackVibrateMenu;
extern const TZLVNOptionDef OptFeedbackVibrateMenuMS;
// Setup
extern const TZLVNOptionDef OptSetupWizard;
// UI::Basic
extern const TZLVNOptionDef OptBasicProfile1;
extern const TZLVNOptionDef OptBasicProfile1Button;
extern const TZLVNOptionDef OptBasicProfile2;
extern const TZLVNOptionDef OptBasicProfile2Button;
extern const TZLVNOptionDef OptBasicProfile3;
extern const TZLVNOptionDef OptBasicProfile3Button;
extern const TZLVNOptionDef OptBasicProfile4;
extern const TZLVNOptionDef OptBasicProfile4Button;
extern const TZLVNOptionDef OptBasicProfile5;
extern const TZLVNOptionDef OptBasicProfile5Button;
// Read and written directly by the language module; never declared to the store.
extern const TZLVNOptionDef OptLangLang;

// Every row of the catalog, LangLang last.
std::span<const TZLVNOptionDef* const> AllOptionDefs();

// The rows the object of this `Name` declares in its constructor, in declaration order
// ("Logger", "ConnMgr", "Interfaces", "Wifi", "TCP/IP", "Battery", "KeepAlive",
// "Feedback", "Setup", "UI::Basic"); empty for any other name. A constructor does:
//     for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) Options()->AddOption(*row);
std::span<const TZLVNOptionDef* const> OptionsDeclaredBy(std::string_view objectName);
