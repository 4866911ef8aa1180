/*
 * Defines every option row as a constant and sorts pointers to them into one list per object that
 * declares them. OptionsDeclaredBy hands an object its own list by name. AllOptionDefs joins all
 * the lists, then the rows no object declares, into one vector built on first use. Only the lists
 * decide which object declares a row: the Group column is not consulted, and several rows sit in a
 * list whose name differs from their group.
 */
#include "settings/OptionCatalog.h"

#include <iterator>
#include <vector>

#include "core/Logger.h"

// Fields: Name, Group, Path, ValueType, Global, DefaultBool, DefaultInt, DefaultDWord,
// DefaultStr, Editable, EditorType. Rows are grouped by the object that declares them, in
// its declaration order.
// NATTCPTimeout really defaults to 84600; -1 means "not set" to the users of CellConn and
// the *State* options.
const TZLVNOptionDef OptLogLevel = {"LogLevel", "Logger", "Logger\\Level", otInteger, 1, 0, kDefaultLogLevel, 0u, "", 0, ""};
// Defaults sit in the column matching the type: a bool row uses DefaultBool, here 0, and leaves
// the numeric and text columns zero or empty.
const TZLVNOptionDef OptLogSave = {"LogSave", "Logger", "Logger\\Save", otBool, 1, 0, 0, 0u, "", 1, "YesNo"};
// Editable is 0 and the editor type empty, so this integer row carries only its default of -1.
const TZLVNOptionDef OptCellConn = {"CellConn", "ConnMan", "ConnMgr\\Connection", otInteger, 1, 0, -1, 0u, "", 0, ""};
// A bool row defaulting to 1, edited with the EnableDisable editor rather than YesNo.
const TZLVNOptionDef OptAutoReconnect = {"AutoReconnect", "ConnMan", "ConnMgr\\AutoReconnect", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
// The group may hold a backslash like a path; here the group is the path without its last part.
const TZLVNOptionDef OptAutoDisableCellularLine2 = {"AutoDisableCellularLine2", "Interfaces\\Disable", "Interfaces\\Disable\\CellularLine2", otBool, 1, 1, 0, 0u, "", 1, "YesNo"};
const TZLVNOptionDef OptAutoDisableOther = {"AutoDisableOther", "Interfaces\\Disable", "Interfaces\\Disable\\Other", otBool, 1, 1, 0, 0u, "", 1, "YesNo"};
// A DWord row, so its default 30 sits in DefaultDWord; its group is ConnMan, yet the Interfaces
// list below declares it.
const TZLVNOptionDef OptCellularConnectTimeout = {"CellularConnectTimeout", "ConnMan", "ConnMgr\\ConnectTimeout", otDWord, 1, 0, 0, 30u, "", 1, "Timeout"};
// Opens the Wifi interface rows, all global and editable, with defaults in their type's column.
const TZLVNOptionDef OptWifiPresent = {"WifiPresent", "Interfaces\\Wifi", "Interfaces\\Wifi\\Present", otBool, 1, 1, 0, 0u, "", 1, "YesNo"};
// The string rows up to WifiDescription default to empty text; only WifiNATName below has a
// non-empty default.
const TZLVNOptionDef OptWifiShortName = {"WifiShortName", "Interfaces\\Wifi", "Interfaces\\Wifi\\ShortName", otString, 1, 0, 0, 0u, "", 1, ""};
const TZLVNOptionDef OptWifiFullName = {"WifiFullName", "Interfaces\\Wifi", "Interfaces\\Wifi\\FullName", otString, 1, 0, 0, 0u, "", 1, ""};
const TZLVNOptionDef OptWifiBusName = {"WifiBusName", "Interfaces\\Wifi", "Interfaces\\Wifi\\BusName", otString, 1, 0, 0, 0u, "", 1, ""};
const TZLVNOptionDef OptWifiDescription = {"WifiDescription", "Interfaces\\Wifi", "Interfaces\\Wifi\\Description", otString, 1, 0, 0, 0u, "", 1, ""};
const TZLVNOptionDef OptWifiNATName = {"WifiNATName", "Interfaces\\Wifi", "Interfaces\\Wifi\\NATName", otString, 1, 0, 0, 0u, "full", 1, "NATName"};
// DWord default 5000, editable yet with no editor type.
const TZLVNOptionDef OptWifiTurnOffDelay = {"WifiTurnOffDelay", "Interfaces\\Wifi", "Interfaces\\Wifi\\TurnOffDelay", otDWord, 1, 0, 0, 5000u, "", 1, ""};
const TZLVNOptionDef OptWifiHardwareOnWarning = {"WifiHardwareOnWarning", "Interfaces\\Wifi", "Interfaces\\Wifi\\HardwareOnWarning", otBool, 1, 0, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptWifiRadioControl = {"WifiRadioControl", "Interfaces\\Wifi", "Interfaces\\Wifi\\RadioControl", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
// Has its own group, Interfaces\Bluetooth, yet the Interfaces list declares it among the Wifi
// rows.
const TZLVNOptionDef OptBluetoothRadioControl = {"BluetoothRadioControl", "Interfaces\\Bluetooth", "Interfaces\\Bluetooth\\RadioControl", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptWifiStateNotification = {"WifiStateNotification", "Wifi\\State", "Wifi\\State\\Notification", otInteger, 1, 0, -1, 0u, "", 0, ""};
// Grouped with the Wifi state rows but stored under ConnMgr, and declared by the Interfaces list,
// not Wifi.
const TZLVNOptionDef OptCellStateNotification = {"CellStateNotification", "Wifi\\State", "ConnMgr\\State\\Notification", otInteger, 1, 0, -1, 0u, "", 0, ""};
// These two State rows go to the Wifi list, while the two notification rows above go to
// Interfaces.
const TZLVNOptionDef OptWifiStateConnMode = {"WifiStateConnMode", "Wifi\\State", "Wifi\\State\\ConnMode", otInteger, 1, 0, -1, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiStatePower = {"WifiStatePower", "Wifi\\State", "Wifi\\State\\Power", otInteger, 1, 0, -1, 0u, "", 0, ""};
// The Wifi\Network rows are global but none is editable, so they carry no editor type.
const TZLVNOptionDef OptWifiNetworkMode = {"WifiNetworkMode", "Wifi\\Network", "Wifi\\Network\\Mode", otString, 1, 0, 0, 0u, "dynamic", 0, ""};
const TZLVNOptionDef OptWifiNetworkAdhoc = {"WifiNetworkAdhoc", "Wifi\\Network", "Wifi\\Network\\Adhoc", otBool, 1, 1, 0, 0u, "", 0, ""};
// Channel is a DWord defaulting to 1; Index below is a signed integer that also defaults to 1.
const TZLVNOptionDef OptWifiNetworkChannel = {"WifiNetworkChannel", "Wifi\\Network", "Wifi\\Network\\Channel", otDWord, 1, 0, 0, 1u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkName = {"WifiNetworkName", "Wifi\\Network", "Wifi\\Network\\Name", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkEncryption = {"WifiNetworkEncryption", "Wifi\\Network", "Wifi\\Network\\Encryption", otBool, 1, 1, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkPhrase = {"WifiNetworkPhrase", "Wifi\\Network", "Wifi\\Network\\Phrase", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkKey = {"WifiNetworkKey", "Wifi\\Network", "Wifi\\Network\\Key", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkIndex = {"WifiNetworkIndex", "Wifi\\Network", "Wifi\\Network\\Index", otInteger, 1, 0, 1, 0u, "", 0, ""};
const TZLVNOptionDef OptWifiNetworkReset = {"WifiNetworkReset", "Wifi\\Network", "Wifi\\Network\\Reset", otBool, 1, 1, 0, 0u, "", 0, ""};
// From here through the Interface rows Global is 0; every other row in the catalog has 1.
const TZLVNOptionDef OptNAT = {"NAT", "NAT", "EnableNAT", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptNATTCPTimeout = {"NATTCPTimeout", "NAT", "NAT\\TCPTimeout", otDWord, 0, 0, 0, 84600u, "", 1, "Timeout"};
const TZLVNOptionDef OptNATUDPTimeout = {"NATUDPTimeout", "NAT", "NAT\\UDPTimeout", otDWord, 0, 0, 0, 60u, "", 1, "Timeout"};
// Port range defaults 1025 to 3000, both edited with the Port editor.
const TZLVNOptionDef OptNATPortStart = {"NATPortStart", "NAT", "NAT\\PortStart", otDWord, 0, 0, 0, 1025u, "", 1, "Port"};
const TZLVNOptionDef OptNATPortEnd = {"NATPortEnd", "NAT", "NAT\\PortEnd", otDWord, 0, 0, 0, 3000u, "", 1, "Port"};
const TZLVNOptionDef OptNATAllowInboundNonUni = {"NATAllowInboundNonUni", "NAT", "NAT\\AllowInboundNonUnicast", otBool, 0, 0, 0, 0u, "", 1, "YesNo"};
// In group NAT and declared with the NAT rows, though its path is a top-level name without a
// backslash, like EnableNAT.
const TZLVNOptionDef OptPacketFilter = {"PacketFilter", "NAT", "EnablePacketFiltering", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptDNS = {"DNS", "DNS", "EnableDNS", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
// A non-empty text default; the other DNS rows default through their DWord or bool column.
const TZLVNOptionDef OptDNSDomain = {"DNSDomain", "DNS", "DNS\\Domain", otString, 0, 0, 0, 0u, "Zelvanet", 1, ""};
const TZLVNOptionDef OptDNSServerTimeout = {"DNSServerTimeout", "DNS", "DNS\\ServerTimeout", otDWord, 0, 0, 0, 4000u, "", 1, "Timeout"};
// DWord default 1, edited with the NumericPositive editor.
const TZLVNOptionDef OptDNSServerQueries = {"DNSServerQueries", "DNS", "DNS\\ServerQueries", otDWord, 0, 0, 0, 1u, "", 1, "NumericPositive"};
const TZLVNOptionDef OptDNSUseSecondaryWINS = {"DNSUseSecondaryWINS", "DNS", "DNS\\UseSecondaryWINS", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptDHCP = {"DHCP", "DHCP", "EnableDHCP", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptDHCPAllocator = {"DHCPAllocator", "DHCP", "DHCP\\UseAllocator", otBool, 0, 1, 0, 0u, "", 1, "YesNo"};
const TZLVNOptionDef OptDHCPLeaseTime = {"DHCPLeaseTime", "DHCP", "DHCP\\LeaseTime", otDWord, 0, 0, 0, 1440u, "", 1, "Timeout"};
// The range defaults 32 to 254, both using the IPRange editor.
const TZLVNOptionDef OptDHCPRangeStart = {"DHCPRangeStart", "DHCP", "DHCP\\RangeStart", otDWord, 0, 0, 0, 32u, "", 1, "IPRange"};
const TZLVNOptionDef OptDHCPRangeEnd = {"DHCPRangeEnd", "DHCP", "DHCP\\RangeEnd", otDWord, 0, 0, 0, 254u, "", 1, "IPRange"};
// DMZ is off by default, the only top-level Enable row whose DefaultBool is 0.
const TZLVNOptionDef OptDMZ = {"DMZ", "DMZ", "EnableDMZ", otBool, 0, 0, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptDMZDHCP = {"DMZDHCP", "DMZ", "DMZ\\LastDHCP", otBool, 0, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptDMZStatic = {"DMZStatic", "DMZ", "DMZ\\Static", otString, 0, 0, 0, 0u, "", 1, ""};
// Address and mask default as text, not numbers, since both rows are strings.
const TZLVNOptionDef OptIntfIPAddress = {"IntfIPAddress", "Sharing", "Interface\\IPAddress", otString, 0, 0, 0, 0u, "192.168.3.1", 1, ""};
const TZLVNOptionDef OptIntfSubnetMask = {"IntfSubnetMask", "Sharing", "Interface\\SubnetMask", otString, 0, 0, 0, 0u, "255.255.255.0", 1, ""};
// The public and private interface rows are neither editable nor given a default text; both
// priorities default to 99.
const TZLVNOptionDef OptIntfPublic = {"IntfPublic", "Sharing", "Interface\\Public", otString, 0, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptIntfPublicPriority = {"IntfPublicPriority", "Sharing", "Interface\\PublicPriority", otDWord, 0, 0, 0, 99u, "", 0, ""};
const TZLVNOptionDef OptIntfPrivate = {"IntfPrivate", "Sharing", "Interface\\Private", otString, 0, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptIntfPrivatePriority = {"IntfPrivatePriority", "Sharing", "Interface\\PrivatePriority", otDWord, 0, 0, 0, 99u, "", 0, ""};
// MAC addresses ("00:1A:2B:3C:4D:5E") separated by commas; the session hands them to the
// sharing service, which keeps them off the shared network.
const TZLVNOptionDef OptClientsBlocked = {"ClientsBlocked", "Clients", "Clients\\Blocked", otString, 1, 0, 0, 0u, "", 1, ""};
// Megabytes through the source in one session, 0 = no cap.
const TZLVNOptionDef OptSessionDataCap = {"SessionDataCap", "Clients", "Clients\\DataCapMB", otDWord, 1, 0, 0, 0u, "", 1, ""};
// Minutes without a client or traffic after which the session stops, 0 = never.
const TZLVNOptionDef OptSessionIdleOff = {"SessionIdleOff", "Clients", "Clients\\IdleOffMinutes", otDWord, 1, 0, 0, 0u, "", 1, ""};
// Off (default): the phone is kept awake for the whole run; on: only while sharing.
const TZLVNOptionDef OptPowerAwakeOnlyWhileSharing = {"PowerAwakeOnlyWhileSharing", "Power", "Power\\AwakeOnlyWhileSharing", otBool, 1, 0, 0, 0u, "", 1, "YesNo"};
// Battery rows: shutdown on by default, at a DWord percent of 10 with the Percentage editor.
const TZLVNOptionDef OptBatteryShutdown = {"BatteryShutdown", "Battery", "Battery\\Shutdown", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptBatteryPercent = {"BatteryPercent", "Battery", "Battery\\Percent", otDWord, 1, 0, 0, 10u, "", 1, "Percentage"};
// Default 65 with no editor type; IgnoreTemperature below defaults to off.
const TZLVNOptionDef OptBatteryTemperature = {"BatteryTemperature", "Battery", "Battery\\Temperature", otDWord, 1, 0, 0, 65u, "", 1, ""};
const TZLVNOptionDef OptBatteryTemperatureIgnore = {"BatteryTemperatureIgnore", "Battery", "Battery\\IgnoreTemperature", otBool, 1, 0, 0, 0u, "", 1, "YesNo"};
// Keep-alive defaults on, at an interval of 60 with the Timeout editor, in mode ping.
const TZLVNOptionDef OptKeepAlive = {"KeepAlive", "KeepAlive", "KeepAlive\\Enabled", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptKeepAliveInterval = {"KeepAliveInterval", "KeepAlive", "KeepAlive\\Interval", otDWord, 1, 0, 0, 60u, "", 1, "Timeout"};
const TZLVNOptionDef OptKeepAliveMode = {"KeepAliveMode", "KeepAlive", "KeepAlive\\Mode", otString, 1, 0, 0, 0u, "ping", 1, "KeepAlive"};
// Editable text with a non-empty default and no editor type.
const TZLVNOptionDef OptKeepAliveTarget = {"KeepAliveTarget", "KeepAlive", "KeepAlive\\Target", otString, 1, 0, 0, 0u, "http://www.example.com/", 1, ""};
// Feedback defaults off while its two vibrate switches default on, each with a DWord default of 50
// under the VibrateMS editor.
const TZLVNOptionDef OptFeedback = {"Feedback", "Feedback", "Feedback\\Enabled", otBool, 1, 0, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptFeedbackVibrateButton = {"FeedbackVibrateButton", "Feedback", "Feedback\\VibrateButton", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptFeedbackVibrateButtonMS = {"FeedbackVibrateButtonMS", "Feedback", "Feedback\\VibrateButtonMS", otDWord, 1, 0, 0, 50u, "", 1, "VibrateMS"};
const TZLVNOptionDef OptFeedbackVibrateMenu = {"FeedbackVibrateMenu", "Feedback", "Feedback\\VibrateMenu", otBool, 1, 1, 0, 0u, "", 1, "EnableDisable"};
const TZLVNOptionDef OptFeedbackVibrateMenuMS = {"FeedbackVibrateMenuMS", "Feedback", "Feedback\\VibrateMenuMS", otDWord, 1, 0, 0, 50u, "", 1, "VibrateMS"};
// Global but not editable, default off.
const TZLVNOptionDef OptSetupWizard = {"SetupWizard", "SetupWizard", "Setup\\Wizard", otBool, 1, 0, 0, 0u, "", 0, ""};
// Five Profile/Button pairs, all global string rows with empty defaults and no editor.
const TZLVNOptionDef OptBasicProfile1 = {"BasicProfile1", "UserInterface", "UserInterface\\Basic\\Profile1", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile1Button = {"BasicProfile1Button", "UserInterface", "UserInterface\\Basic\\Profile1Button", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile2 = {"BasicProfile2", "UserInterface", "UserInterface\\Basic\\Profile2", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile2Button = {"BasicProfile2Button", "UserInterface", "UserInterface\\Basic\\Profile2Button", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile3 = {"BasicProfile3", "UserInterface", "UserInterface\\Basic\\Profile3", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile3Button = {"BasicProfile3Button", "UserInterface", "UserInterface\\Basic\\Profile3Button", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile4 = {"BasicProfile4", "UserInterface", "UserInterface\\Basic\\Profile4", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile4Button = {"BasicProfile4Button", "UserInterface", "UserInterface\\Basic\\Profile4Button", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile5 = {"BasicProfile5", "UserInterface", "UserInterface\\Basic\\Profile5", otString, 1, 0, 0, 0u, "", 0, ""};
const TZLVNOptionDef OptBasicProfile5Button = {"BasicProfile5Button", "UserInterface", "UserInterface\\Basic\\Profile5Button", otString, 1, 0, 0, 0u, "", 0, ""};
// Never declared to the store: the language module reads and writes it directly.
const TZLVNOptionDef OptLangLang = {"LangLang", "Language", "Language\\Language", otString, 1, 0, 0, 0u, "", 1, ""};

namespace {

// Two rows; TZLVNLogOptions::Declare asks for this list by the name Logger.
const TZLVNOptionDef* const kLoggerRows[] = {
    &OptLogLevel,
    &OptLogSave,
};
// Only two rows, though three rows carry the ConnMan group; CellularConnectTimeout sits in the
// Interfaces list.
const TZLVNOptionDef* const kConnMgrRows[] = {
    &OptCellConn,
    &OptAutoReconnect,
};
// Fifteen rows; callers iterating the span, as TZLVNLogOptions::Declare does, see them in this
// order.
const TZLVNOptionDef* const kInterfacesRows[] = {
    &OptAutoDisableCellularLine2,
    &OptAutoDisableOther,
    &OptCellularConnectTimeout,
    &OptWifiPresent,
    &OptWifiShortName,
    &OptWifiFullName,
    &OptWifiBusName,
    &OptWifiDescription,
    &OptWifiNATName,
    &OptWifiTurnOffDelay,
    &OptWifiHardwareOnWarning,
    &OptWifiRadioControl,
    &OptBluetoothRadioControl,
    &OptWifiStateNotification,
    &OptCellStateNotification,
};
// Eleven rows: the two Wifi state rows followed by all nine Wifi\Network rows.
const TZLVNOptionDef* const kWifiRows[] = {
    &OptWifiStateConnMode,
    &OptWifiStatePower,
    &OptWifiNetworkMode,
    &OptWifiNetworkAdhoc,
    &OptWifiNetworkChannel,
    &OptWifiNetworkName,
    &OptWifiNetworkEncryption,
    &OptWifiNetworkPhrase,
    &OptWifiNetworkKey,
    &OptWifiNetworkIndex,
    &OptWifiNetworkReset,
};
// Twenty-six rows, all with Global 0: the NAT, DNS, DHCP, DMZ and Interface rows.
const TZLVNOptionDef* const kTCPIPRows[] = {
    &OptNAT,
    &OptNATTCPTimeout,
    &OptNATUDPTimeout,
    &OptNATPortStart,
    &OptNATPortEnd,
    &OptNATAllowInboundNonUni,
    &OptPacketFilter,
    &OptDNS,
    &OptDNSDomain,
    &OptDNSServerTimeout,
    &OptDNSServerQueries,
    &OptDNSUseSecondaryWINS,
    &OptDHCP,
    &OptDHCPAllocator,
    &OptDHCPLeaseTime,
    &OptDHCPRangeStart,
    &OptDHCPRangeEnd,
    &OptDMZ,
    &OptDMZDHCP,
    &OptDMZStatic,
    &OptIntfIPAddress,
    &OptIntfSubnetMask,
    &OptIntfPublic,
    &OptIntfPublicPriority,
    &OptIntfPrivate,
    &OptIntfPrivatePriority,
};
// The three Clients rows, so ClientsBlocked, SessionDataCap and SessionIdleOff are declared under
// the object name Clients.
const TZLVNOptionDef* const kClientsRows[] = {
    &OptClientsBlocked,
    &OptSessionDataCap,
    &OptSessionIdleOff,
};
const TZLVNOptionDef* const kBatteryRows[] = {
    &OptBatteryShutdown,
    &OptBatteryPercent,
    &OptBatteryTemperature,
    &OptBatteryTemperatureIgnore,
};
// A list of one; its object name Power matches its group.
const TZLVNOptionDef* const kPowerRows[] = {
    &OptPowerAwakeOnlyWhileSharing,
};
const TZLVNOptionDef* const kKeepAliveRows[] = {
    &OptKeepAlive,
    &OptKeepAliveInterval,
    &OptKeepAliveMode,
    &OptKeepAliveTarget,
};
// Master switch first, then each vibrate switch before its duration.
const TZLVNOptionDef* const kFeedbackRows[] = {
    &OptFeedback,
    &OptFeedbackVibrateButton,
    &OptFeedbackVibrateButtonMS,
    &OptFeedbackVibrateMenu,
    &OptFeedbackVibrateMenuMS,
};
// Object name Setup, though the row's group is SetupWizard.
const TZLVNOptionDef* const kSetupRows[] = {
    &OptSetupWizard,
};
// Declared under UI::Basic; the name must be passed with the double colon, since the lookup is
// exact.
const TZLVNOptionDef* const kUIBasicRows[] = {
    &OptBasicProfile1,
    &OptBasicProfile1Button,
    &OptBasicProfile2,
    &OptBasicProfile2Button,
    &OptBasicProfile3,
    &OptBasicProfile3Button,
    &OptBasicProfile4,
    &OptBasicProfile4Button,
    &OptBasicProfile5,
    &OptBasicProfile5Button,
};

// OptionsDeclaredBy matches Name exactly as written; Rows views one of the namespace-scope arrays
// above, so it stays valid for the whole run.
struct TDeclaringObject {
    std::string_view Name;
    std::span<const TZLVNOptionDef* const> Rows;
};

// In declaration order; the full catalog is these lists one after another.
const TDeclaringObject kDeclaringObjects[] = {
    {"Logger", kLoggerRows},   {"ConnMgr", kConnMgrRows},     {"Interfaces", kInterfacesRows},
    {"Wifi", kWifiRows},       {"TCP/IP", kTCPIPRows},        {"Clients", kClientsRows},
    {"Battery", kBatteryRows},     {"Power", kPowerRows},
    {"KeepAlive", kKeepAliveRows}, {"Feedback", kFeedbackRows}, {"Setup", kSetupRows},
    {"UI::Basic", kUIBasicRows},
};

// Rows of the catalog that no object declares.
const TZLVNOptionDef* const kUndeclaredRows[] = {
    &OptLangLang,
};

// Joins the twelve lists in kDeclaringObjects order and appends the undeclared rows, giving 85
// pointers with OptLangLang last.
std::vector<const TZLVNOptionDef*> BuildAllRows() {
    std::vector<const TZLVNOptionDef*> rows;
    for (const TDeclaringObject& object : kDeclaringObjects)
        rows.insert(rows.end(), object.Rows.begin(), object.Rows.end());
    // Appended after every declared list, so a row no object declares still shows in
    // AllOptionDefs.
    rows.insert(rows.end(), std::begin(kUndeclaredRows), std::end(kUndeclaredRows));
    return rows;
}

}  // namespace

// The vector is built once, on the first call, with thread-safe static initialisation; the
// returned span views it and stays valid for the run.
std::span<const TZLVNOptionDef* const> AllOptionDefs() {
    static const std::vector<const TZLVNOptionDef*> all = BuildAllRows();
    return all;
}

// A linear, case-sensitive scan; the first object whose name matches gives its list. Example:
// Logger gives two rows, while logger or an unknown name gives an empty span, so a caller adding
// them adds nothing.
std::span<const TZLVNOptionDef* const> OptionsDeclaredBy(std::string_view objectName) {
    for (const TDeclaringObject& object : kDeclaringObjects)
        if (object.Name == objectName) return object.Rows;
    return {};
}
