/*
 * Drives the phone's Wi-Fi configuration mainly by building wap-provisioningdoc XML and handing it
 * to ProcessConfigXML through Send, then reading the answers back by plain text search. Registry
 * changes a session makes sit between BeginRegistryUpdate and EndRegistryUpdate and are recorded
 * with RecordValue so that a rollback can undo them; SetConnMode skips that recording. The power
 * state and network kind from before a session are kept in options that are saved at once, so
 * SaveWifiState has to run before the session's changes and RestoreWifiState after them. The name
 * of a created ad-hoc network is kept in a registry value so that Init can remove one left by a
 * killed run. WZC exports are resolved in the constructor and used only when both were found.
 */
#include "wifi/Wifi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "drivers/RecordText.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Wzc.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/OptionsBase.h"
#include "settings/RegistryRecorder.h"
#include "wifi/WepKey.h"
#include "wifi/WifiAdapter.h"
#include "wifi/WifiVendor.h"
#include "wifi/WifiVendor.h"

using platform::Narrow;
using platform::Widen;

namespace {

// The program-wide instance: CreateWifi makes it only once and DestroyWifi frees it.
std::unique_ptr<TZLVNWifi> gWifi;

constexpr const char* kWifiDestIdPath = "HKLM\\ControlPanel\\WiFi\\Ethernet\\DestId";
constexpr const char* kWifiTimeoutPath = "HKLM\\ControlPanel\\WiFi\\Timeout";
constexpr const char* kNetEntriesKey = "HKLM\\Comm\\ConnMgr\\NetEntries\\";
// Where the provisioning engine keeps the Wi-Fi network-kind filter.
constexpr const char* kWifiFilterPath = "HKLM\\Comm\\WiFi\\Filter";
// The ad-hoc network a session created, from just before it is sent until it is removed:
// a killed run leaves it here for the next start-up to remove. The program's own key.
constexpr const char* kCreatedNetworkPath = "HKLM\\Software\\Quarnel\\Zelvanet\\Wifi\\State\\CreatedNetwork";
constexpr const char* kSamsungChannelPath = "HKLM\\Comm\\JaguarGSP1\\Parms\\AdhocDefaultChannel";
// 24 × 60 × 60 × 1000 milliseconds, written as both auto-off intervals in ApplyHTCSettings.
constexpr uint32_t kOneDayMs = 86400000;
// GetCurrentSSID cuts a longer SSID that WZC reports to this many bytes.
constexpr size_t kMaxSsidBytes = 32;

struct Destination {
    const char16_t* name;
    std::string_view guid;
};
// SetNetworkDestination's index selects a row, 0 Work and 1 Internet; DestinationName maps a GUID
// back to its row's name for log lines.
constexpr Destination kDestinations[] = {{u"Work", kWorkNetworkGuid},
                                         {u"Internet", kInternetNetworkGuid}};

struct Timeout {
    const char16_t* name;
    uint32_t seconds;
};
// The row order is SetWifiTimeout's index; the seconds are written as they stand, and 0 is written
// for Never.
constexpr Timeout kTimeouts[] = {{u"Never", 0},       {u"30 seconds", 30},  {u"1 minute", 60},
                                 {u"5 minutes", 300}, {u"10 minutes", 600}, {u"30 minutes", 1800}};

TZLVNOption* Opt(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

// Keeps names and values from ending the quoted attribute they are placed in; for example, Tom's &
// Co is written as Tom&apos;s &amp; Co.
std::string EscapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The five standard entities and numeric references up to 0xFF; anything else is kept.
std::string UnescapeXml(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // rest starts after the '&'. A matched entity moves i by its own length, so the loop's ++i
        // lands after the ';'. With "&amp;x", i goes from 0 to 4 and then to 5, which is the 'x'.
        std::string_view rest = text.substr(i + 1);
        bool done = false;
        for (auto [entity, c] : kEntities) {
            if (rest.starts_with(entity)) {
                out.push_back(c);
                i += entity.size();
                done = true;
                break;
            }
        }
        // The digits lie between "#" (or "#x") and ';'. For "&#65;", end is 3, value is 65 and i
        // moves past the ';'; "&#x41;" also gives 65. An empty number, one over 6 digits, a bad
        // digit, 0 or a value above 0xFF keeps the '&', and the text after it is then copied as
        // plain characters.
        if (!done && rest.starts_with("#")) {
            const size_t end = rest.find(';');
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::string_view digits =
                end == std::string_view::npos ? std::string_view() : rest.substr(hex ? 2 : 1, end - (hex ? 2 : 1));
            unsigned value = 0;
            bool ok = !digits.empty() && digits.size() <= 6;
            for (char d : digits) {
                const int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(d))
                                  ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                  : -1;
                if (v < 0) ok = false;
                // A bad digit has already cleared ok, and std::max keeps its -1 out of value.
                value = value * (hex ? 16 : 10) + static_cast<unsigned>(std::max(v, 0));
            }
            if (ok && value > 0 && value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += end + 1;
                done = true;
            }
        }
        if (!done) out.push_back('&');
    }
    return out;
}

// Builds one parm element with both the name and the value escaped.
std::string Parm(std::string_view name, std::string_view value) {
    return "<parm name=\"" + EscapeXml(name) + "\" value=\"" + EscapeXml(value) + "\"/>";
}

// Sends an 8-bit document; the answer comes back as 8-bit text.
bool Send(const std::string& document, std::string* answer = nullptr) {
    std::u16string result;
    // A refusal returns false and leaves *answer untouched.
    if (!ProcessConfigXML(Widen(document), &result)) return false;
    if (answer) *answer = Narrow(result);
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Exactly 38 characters: braces at both ends, dashes at offsets 9, 14, 19 and 24, and hexadecimal
// digits everywhere else. RestoreNetworkDestination uses it to tell a real prior destination from
// an empty or unreadable one.
bool IsBracedGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// A GUID that is not in the table is shown as the GUID itself.
std::u16string DestinationName(std::string_view guid) {
    for (const Destination& d : kDestinations)
        if (EqualNoCase(d.guid, guid)) return d.name;
    return Widen(guid);
}

std::u16string Decimal(uint32_t value) { return Widen(std::to_string(value)); }

}  // namespace

// The options are declared even when WZC cannot be loaded. Outside an installed build, or with no
// library access, both WZC pointers stay null and WzcAvailable is false; a missing export leaves
// just that pointer null.
TZLVNWifi::TZLVNWifi() {
    Name = "Wifi";
    DisplayName = "Wifi";
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    if (!platform::IsInstalled() || !platform::Sys().libraries) return;
    platform::Libraries& libraries = *platform::Sys().libraries;
    wzcLibrary_ = libraries.LoadLibrary(u"wzcsapi.dll");
    if (wzcLibrary_ == 0) return;
    wzcQuery_ = platform::ProcAs<platform::WZCQueryInterfaceFn>(
        libraries.GetProcAddress(wzcLibrary_, "WZCQueryInterface"));
    wzcDelete_ = platform::ProcAs<platform::WZCDeleteIntfObjFn>(
        libraries.GetProcAddress(wzcLibrary_, "WZCDeleteIntfObj"));
}

// The function pointers are cleared before the library they point into is freed.
TZLVNWifi::~TZLVNWifi() {
    wzcQuery_ = nullptr;
    wzcDelete_ = nullptr;
    if (wzcLibrary_ != 0 && platform::IsInstalled() && platform::Sys().libraries)
        platform::Sys().libraries->FreeLibrary(wzcLibrary_);
}

// Removes the network named by the leftover marker. The marker is deleted when the removal was
// accepted or the fresh list no longer holds the name. When both the removal and the query fail,
// it stays for the next start-up.
void TZLVNWifi::Init() {
    TZLVNObject::Init();
    const std::string left = RegReadString(kCreatedNetworkPath, "");
    if (left.empty()) return;
    const bool removed = Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\">"
                              "<characteristic type=\"ad-hoc\"><nocharacteristic type=\"" +
                              EscapeXml(left) +
                              "\"/></characteristic></characteristic></wap-provisioningdoc>");
    LogInfo(u"Remove network left by an earlier run: " + Widen(left) + (removed ? u" - Success" : u" - Fail"), 0);
    // One that is gone already counts as removed.
    const std::optional<std::vector<std::string>> names = QueryAdhocNetworks();
    if (removed || (names && std::find(names->begin(), names->end(), left) == names->end()))
        ::RegDeleteValue(kCreatedNetworkPath);
}

// The move destroys the old view, so Adapter and Vendor are cleared first when either points into
// it. Pointers that a caller set to other objects stay as they are when the new view is null.
void TZLVNWifi::UseView(std::unique_ptr<TZLVNWifiInterfaceView> view) {
    if (interface_ && (Adapter == interface_.get() || Vendor == interface_.get())) {
        Adapter = nullptr;
        Vendor = nullptr;
    }
    interface_ = std::move(view);
    if (!interface_) return;
    Adapter = interface_.get();
    Vendor = interface_.get();
}

// ---- ad-hoc networks ---------------------------------------------------------------------

std::optional<std::vector<std::string>> TZLVNWifi::QueryAdhocNetworks() {
    std::string answer;
    if (!Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\">"
              "<characteristic-query type=\"ad-hoc\" recursive=\"true\"/>"
              "</characteristic></wap-provisioningdoc>",
              &answer))
        return std::nullopt;
    std::vector<std::string> names;
    static constexpr std::string_view kQueryEnd = "recursive=\"true\">";
    static constexpr std::string_view kNetwork = "<characteristic type=\"";
    size_t pos = answer.find(kQueryEnd);
    if (pos == std::string::npos) return names;
    pos += kQueryEnd.size();
    for (;;) {
        const size_t open = answer.find(kNetwork, pos);
        if (open == std::string::npos) break;
        pos = open + kNetwork.size();
        // Quotes inside the value arrive escaped, so the next one closes it.
        const size_t close = answer.find('"', pos);
        if (close == std::string::npos) break;
        names.push_back(UnescapeXml(std::string_view(answer).substr(pos, close - pos)));
        pos = close + 1;
    }
    return names;
}

// Each accepted removal also deletes that network's key under Comm\WiFi\AdHoc. The marker of a
// created network is cleared only after every removal succeeded.
bool TZLVNWifi::RemoveAdhocNetworks() {
    std::optional<std::vector<std::string>> names = QueryAdhocNetworks();
    if (!names) return false;
    for (const std::string& name : *names) {
        const bool ok = Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\">"
                             "<characteristic type=\"ad-hoc\"><nocharacteristic type=\"" +
                             EscapeXml(name) +
                             "\"/></characteristic></characteristic></wap-provisioningdoc>");
        LogInfo(u"Remove network: " + Widen(name) + (ok ? u" - Success" : u" - Fail"), 0);
        if (!ok) return false;
        // The answer does not say whether the profile's key went with it.
        RegRemoveKeyForGood("HKLM\\Comm\\WiFi\\AdHoc\\" + name);
    }
    ::RegDeleteValue(kCreatedNetworkPath);
    return true;
}

// Same as RemoveAdhocNetworks.
bool TZLVNWifi::ClearAdhocNetworks() { return RemoveAdhocNetworks(); }

// Same as RemoveAdhocNetworks.
bool TZLVNWifi::ResetAdhocNetworks() { return RemoveAdhocNetworks(); }

bool TZLVNWifi::CreateAdhocNetwork() {
    const std::string name = Opt(OptWifiNetworkName)->AsString;
    const bool encrypted = Opt(OptWifiNetworkEncryption)->AsBool;
    const std::string& key = Opt(OptWifiNetworkKey)->AsString;
    if (encrypted && !IsValidWepKey(key)) {
        // Nothing is sent: the phone keeps its networks and no open network appears
        // where the user asked for a protected one.
        LogError(u"Create network: " + Widen(name) + u" - Fail (no valid WEP key)",
                 Translate("errors.wifi_network_key"), 0);
        return false;
    }
    // A failed removal does not stop the creation; it only makes the result false.
    bool result = RemoveAdhocNetworks();
    std::string document =
        "<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
        "<characteristic type=\"" + EscapeXml(name) + "\">" + Parm("DestId", kWorkNetworkGuid) +
        Parm("AdHoc", "-1") + Parm("Authentication", "0");
    // Only an encrypted network carries the key and its index from OptWifiNetworkIndex.
    if (encrypted) {
        document += Parm("Encryption", "0") + Parm("KeyProvided", "0") + Parm("NetworkKey", key) +
                    Parm("KeyIndex", std::to_string(Opt(OptWifiNetworkIndex)->AsInteger));
    } else {
        document += Parm("Encryption", "1");
    }
    document += "</characteristic></characteristic></characteristic></wap-provisioningdoc>";
    // The marker is for networks a session removes at its stop: a stored network is
    // kept on purpose, and the next start-up must not take it for a crash's leftover.
    if (UpperTrimmed(Opt(OptWifiNetworkMode)->AsString) == "DYNAMIC") ::RegWriteString(kCreatedNetworkPath, name);
    const bool created = Send(document);
    LogInfo(u"Create network: " + Widen(name) + (created ? u" - Success" : u" - Fail"), 0);
    return result && created;
}

// ---- state across a session ----------------------------------------------------------------

bool TZLVNWifi::SaveWifiState() {
    // restoredPower_ is reset so that WasAdapterOff reports this session. A power option of 0 or 1
    // is a remembered state that is still kept; any other value is replaced by the current one,
    // where IsOff true stores 1. Without an adapter nothing is stored and the result is false.
    bool result = true;
    restoredPower_ = -1;
    TZLVNOption* power = Opt(OptWifiStatePower);
    if (power->AsInteger != 0 && power->AsInteger != 1) {
        if (Adapter) {
            power->SetInteger(Adapter->IsOff() ? 1 : 0);
        } else {
            result = false;
        }
    }
    if (Opt(OptWifiNetworkAdhoc)->AsBool) {
        // The session switches the network kind through the engine: its stored value
        // is recorded first so that a rollback finds it even after a crash. Unrecorded,
        // the session leaves the kind alone, and a remembered one would be sent back
        // at the stop as a value that was not there before.
        const bool recorded = RecordConnMode();
        TZLVNOption* mode = Opt(OptWifiStateConnMode);
        // A mode outside 0 to 2 means nothing is remembered. An unreadable kind is stored as
        // kWifiConnUnknown (3), which is itself out of range, so the next save reads it again and
        // the next restore simply forgets it.
        if (recorded && (mode->AsInteger < kWifiConnAll || mode->AsInteger > kWifiConnAccessPoints)) {
            const int32_t current = GetConnMode();
            mode->SetInteger(current);
            if (current == kWifiConnUnknown) result = false;
        }
    }
    // Saved at once so that a crash before the restore still leaves the remembered state.
    Options()->Save();
    return result;
}

// Example: a remembered power of 1 with adapterOff 0 calls PowerOff; if that succeeds, adapterOff
// becomes 1, the option becomes -1 and restoredPower_ stays 1. When adapterOff already equals the
// remembered value, no call is made.
bool TZLVNWifi::RestoreWifiState(uint8_t& adapterOff) {
    bool result = true;
    TZLVNOption* mode = Opt(OptWifiStateConnMode);
    const int32_t rememberedMode = mode->AsInteger;
    if (rememberedMode >= kWifiConnAll && rememberedMode <= kWifiConnAccessPoints) {
        // On failure the mode stays remembered, so the next restore tries it again.
        if (SetConnMode(rememberedMode)) {
            mode->SetInteger(-1);
        } else {
            result = false;
        }
    } else if (rememberedMode != -1) {
        mode->SetInteger(-1);  // unknown: nothing to put back
    }

    TZLVNOption* power = Opt(OptWifiStatePower);
    const int32_t wasOff = power->AsInteger;
    if (wasOff == 0 || wasOff == 1) {
        restoredPower_ = wasOff;
        const uint8_t wanted = static_cast<uint8_t>(wasOff);
        bool restored = adapterOff == wanted;
        if (!restored && Adapter) restored = wanted == 1 ? Adapter->PowerOff() : Adapter->PowerOn();
        if (restored) {
            adapterOff = wanted;
            power->SetInteger(-1);
        } else {
            result = false;
        }
    } else if (wasOff != -1) {
        power->SetInteger(-1);
    }

    if (!RestoreNetworkDestination()) result = false;
    Options()->Save();
    return result;
}

// Prefers a power state still remembered, then the one the last restore found; with neither, the
// answer is false.
bool TZLVNWifi::WasAdapterOff() {
    const int32_t power = Opt(OptWifiStatePower)->AsInteger;
    if (power == 0 || power == 1) return power == 1;
    return restoredPower_ == 1;
}

// ---- network kind, destination, time-out ----------------------------------------------------

int32_t TZLVNWifi::GetConnMode() {
    std::string answer;
    if (!Send("<wap-provisioningdoc><characteristic-query type=\"Wi-Fi\"/></wap-provisioningdoc>",
              &answer))
        return kWifiConnUnknown;
    static constexpr std::string_view kFilter = "<parm name=\"filter\" value=\"";
    const std::string lower = Lower(answer);
    const size_t at = lower.find(kFilter);
    // The second test keeps the read one character after the match inside the answer.
    if (at == std::string::npos || at + kFilter.size() >= lower.size()) return kWifiConnUnknown;
    switch (lower[at + kFilter.size()]) {
        case '2': return kWifiConnAll;
        case '0': return kWifiConnAdhoc;
        case '1': return kWifiConnAccessPoints;
        default: return kWifiConnUnknown;
    }
}

bool TZLVNWifi::SetConnMode(int32_t mode) {
    // Indexed by mode, which inverts GetConnMode: All (0) sends '2', Adhoc (1) sends '0' and
    // AccessPoints (2) sends '1'. The range check runs before the table is indexed.
    static constexpr char kFilterOf[] = {'2', '0', '1'};
    if (mode < kWifiConnAll || mode > kWifiConnAccessPoints) return false;
    return Send("<wap-provisioningdoc><characteristic type=\"Wi-Fi\">" +
                Parm("Filter", std::string(1, kFilterOf[mode])) +
                "</characteristic></wap-provisioningdoc>");
}

// True when no recorder exists; otherwise true only when the recorder holds the filter path after
// the attempt.
bool TZLVNWifi::RecordConnMode() {
    BeginRegistryUpdate();
    RecordValue(kWifiFilterPath);
    EndRegistryUpdate();
    const TZLVNRegistryRecorder* recorder = RegistryRecorder();
    return !recorder || recorder->IndexOf(kWifiFilterPath) != -1;
}

// When recording fails, the kind is left alone. For example, a request for Adhoc returns true when
// the current kind is All or Adhoc, and false when it is AccessPoints or cannot be read.
bool TZLVNWifi::SetSessionConnMode(int32_t mode) {
    if (RecordConnMode()) return SetConnMode(mode);
    const int32_t current = GetConnMode();
    LogInfo(u"Network kind left as it is (the current one cannot be read)", 0);
    return current != kWifiConnUnknown && (current == mode || current == kWifiConnAll);
}

// The adapter's short name is the CM_NetEntries characteristic that receives the DestId.
bool TZLVNWifi::SendDestination(std::string_view guid) {
    if (!Adapter) return false;
    return Send("<wap-provisioningdoc><characteristic type=\"CM_NetEntries\"><characteristic type=\"" +
                EscapeXml(Adapter->ShortName()) + "\">" + Parm("DestId", guid) +
                "</characteristic></characteristic></wap-provisioningdoc>");
}

// A destination that is already in place changes nothing and is not remembered. Both registry
// values are recorded before the send. priorDestination_ is set only on the first successful
// change, so repeated calls keep the original. A missing value is read as "", which the restore
// later hands to the rollback alone.
bool TZLVNWifi::SetNetworkDestination(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kDestinations))) return false;
    const Destination& wanted = kDestinations[index];
    platform::DWORD type = 0;
    std::vector<uint8_t> bytes;
    // The destination before is restored by name at the stop: one that could not be read
    // would be lost, so the adapter keeps it.
    if (RegReadState(kWifiDestIdPath, &type, &bytes) == RegValueState::Unknown) {
        LogInfo(u"Network --> " + std::u16string(wanted.name) + u" - Fail (the current one cannot be read)", 0);
        return true;
    }
    const std::string current = RegReadString(kWifiDestIdPath, "");
    if (EqualNoCase(current, wanted.guid)) return true;
    LogInfo(u"Network --> " + std::u16string(wanted.name), 0);
    if (Adapter) {
        BeginRegistryUpdate();
        RecordValue(kWifiDestIdPath);
        RecordValue(kNetEntriesKey + Adapter->ShortName() + "\\DestId");
        EndRegistryUpdate();
    }
    const bool ok = SendDestination(wanted.guid);
    if (ok && !priorDestination_) priorDestination_ = current;
    LogInfo(ok ? u" - Success" : u" - Fail", 0);
    return true;
}

// A failed send keeps the prior destination, so the next RestoreWifiState tries again.
bool TZLVNWifi::RestoreNetworkDestination() {
    if (!priorDestination_) return true;
    const std::string prior = *priorDestination_;
    // Without a destination before (or an unreadable one) the registry rollback alone
    // puts the recorded values back.
    if (!IsBracedGuid(prior)) {
        priorDestination_.reset();
        return true;
    }
    LogInfo(u"Network --> " + DestinationName(prior), 0);
    const bool ok = SendDestination(prior);
    LogInfo(ok ? u" - Success" : u" - Fail", 0);
    if (ok) priorDestination_.reset();
    return ok;
}

// The write is recorded, so a session rollback gives the time-out back. Any valid index returns
// true.
bool TZLVNWifi::SetWifiTimeout(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kTimeouts))) return false;
    LogInfo(u"TimeOut --> " + std::u16string(kTimeouts[index].name), 0);
    BeginRegistryUpdate();
    RegWriteDWord(kWifiTimeoutPath, kTimeouts[index].seconds);
    EndRegistryUpdate();
    return true;
}

// Accepts any index, does nothing and returns true.
bool TZLVNWifi::ExtraAdapterSettings(int32_t) { return true; }

// ---- WZC ------------------------------------------------------------------------------------

std::string TZLVNWifi::GetCurrentSSID(int32_t& mediaState) {
    mediaState = -1;
    if (!WzcAvailable() || !Adapter) return {};
    const std::u16string device = Widen(Adapter->FullName());
    if (device.empty()) return {};
    platform::INTF_ENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    entry.wszGuid = device.c_str();
    platform::DWORD outFlags = 0;
    std::string name;
    try {
        const platform::DWORD rc = (*wzcQuery_)(nullptr, platform::INTF_ALL, &entry, &outFlags);
        if (rc == 0) {
            if ((outFlags & platform::INTF_SSID) && entry.rdSSID.pData) {
                // Length-counted, not terminated; whoever runs the network chose it.
                const size_t length = std::min<size_t>(entry.rdSSID.dwDataLen, kMaxSsidBytes);
                name.assign(reinterpret_cast<const char*>(entry.rdSSID.pData), length);
            }
            if (outFlags & platform::INTF_MEDIASTATE)
                mediaState = static_cast<int32_t>(entry.ulMediaState);
        }
    } catch (const platform::LibraryFault&) {
        name.clear();
    }
    try {
        (*wzcDelete_)(&entry);
    } catch (const platform::LibraryFault&) {
    }
    size_t printable = 0;
    while (printable < name.size() && static_cast<unsigned char>(name[printable]) >= 33 &&
           static_cast<unsigned char>(name[printable]) <= 126)
        ++printable;
    name.resize(printable);
    return name;
}

// ---- keys -----------------------------------------------------------------------------------

std::string TZLVNWifi::DefaultPassPhrase() const {
    return RegReadString(std::string(kSettingsRoot) + "\\" + std::string(kDefaultPassPhraseValue),
                         std::string(kFactoryPassPhrase));
}

std::string TZLVNWifi::PhraseToKey(const std::string& phrase) {
    return PhraseToWepKey(phrase, DefaultPassPhrase());
}

// ---- vendor driver settings -----------------------------------------------------------------

std::string TZLVNWifi::DriverValuePath(std::string_view valueName) const {
    if (!Adapter) return {};
    std::string base = Adapter->RegistryBase();
    while (!base.empty() && base.back() == '\\') base.pop_back();
    if (base.empty()) return {};
    return base + "\\parms\\" + std::string(valueName);
}

// The first vendor check that holds picks the value path. Without a vendor driver, or when neither
// check holds, nothing is written or logged.
void TZLVNWifi::SetAdhocChannel(uint32_t channel) {
    if (!Vendor || !Vendor->HasVendorWifiDriver()) return;
    std::string path;
    if (Vendor->IsSamsungI9()) {
        LogInfo(u"Channel (i9xx) --> " + Decimal(channel), 0);
        path = kSamsungChannelPath;
    } else if (Vendor->HasHTCPowerMode()) {
        LogInfo(u"Channel (HTC) --> " + Decimal(channel), 0);
        path = DriverValuePath("dot11DesiredChannel");
    }
    if (path.empty()) return;
    BeginRegistryUpdate();
    RegWriteDWord(path, channel);
    EndRegistryUpdate();
}

// All writes share one recorded update, so a rollback can give them back; a value whose path is
// empty is skipped.
void TZLVNWifi::ApplyHTCSettings() {
    if (!Vendor || !Vendor->HasHTCPowerMode()) return;
    auto write = [&](std::string_view value, uint32_t data) {
        const std::string path = DriverValuePath(value);
        if (!path.empty()) RegWriteDWord(path, data);
    };
    BeginRegistryUpdate();
    LogInfo(u"Auto-Off Settings (HTC) --> Disabled", 0);
    write("HTCAutoOffMode", 0);
    write("HTCAutoOffIfNoActivityEnable", 0);
    write("HTCAutoOffInterval4NoActivity", kOneDayMs);
    write("HTCAutoOffTimeout", kOneDayMs);
    LogInfo(u"Rate Mask (HTC) --> b/g", 0);
    write("dot11SupportedRateMaskG", 8);
    LogInfo(u"Keep-Alives (HTC) --> Enabled", 0);
    write("KeepAliveEnable", 1);
    EndRegistryUpdate();
}

// ---- program-wide instance ------------------------------------------------------------------

TZLVNWifi* Wifi() { return gWifi.get(); }

// Calling it again keeps the existing instance.
void CreateWifi() {
    if (!gWifi) gWifi = std::make_unique<TZLVNWifi>();
}

void DestroyWifi() { gWifi.reset(); }

// Registers the Wi-Fi object by name with its create and destroy functions.
const TZLVNObjectInfo WifiInfo = {"Wifi", "Wifi", &CreateWifi, &DestroyWifi};
