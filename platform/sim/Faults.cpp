/*
 * Keeps per-name failure counts under one mutex: Set arms or disarms a name, ShouldFail answers
 * and uses up one failure, and Armed lists what is left. While recording, ShouldFail also notes
 * each new name, using a set to find duplicates and a vector to keep first-asked order. KnownCalls
 * and IsKnownCall check a name against a fixed list and its families.
 */
#include "platform/sim/Faults.h"

namespace platform::sim {

void Faults::Set(std::string_view call, int times) {
    std::lock_guard lock(mutex_);
    // Zero disarms; any other count, kAlways included, replaces what was armed before.
    if (times == 0) {
        remaining_.erase(std::string(call));
    } else {
        remaining_[std::string(call)] = times;
    }
}

void Faults::Clear() {
    std::lock_guard lock(mutex_);
    remaining_.clear();
}

bool Faults::ShouldFail(std::string_view call) {
    std::lock_guard lock(mutex_);
    // Noted before the armed check, so calls that do not fail are recorded too.
    if (recording_ && !askedSet_.contains(call)) {
        askedSet_.emplace(call);
        asked_.emplace_back(call);
    }
    auto it = remaining_.find(call);
    if (it == remaining_.end()) return false;
    // Set(name, 2) makes the next two calls fail: the count drops to 1, then to 0, and the entry
    // is removed. kAlways is never decremented.
    if (it->second != kAlways && --it->second == 0) remaining_.erase(it);
    return true;
}

std::vector<std::pair<std::string, int>> Faults::Armed() const {
    std::lock_guard lock(mutex_);
    // Sorted by name, as the map keeps it.
    return {remaining_.begin(), remaining_.end()};
}

void Faults::RecordCalls(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<std::string> Faults::Asked() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller may read it while recording goes on.
    return asked_;
}

const std::vector<std::string>& Faults::KnownCalls() {
    // Built once on first use; the language makes that first initialization thread-safe.
    static const std::vector<std::string> calls = {
        // registry, files, threads, system
        "RegOpenKey", "RegCreateKey", "RegCloseKey", "RegQueryValue", "RegSetValue",
        "RegDeleteValue", "RegDeleteKey", "RegEnumKey", "RegEnumValue", "RegFlushKey",
        "OpenForRead", "ReadFile", "WriteFile", "AppendFile", "AppendFileSynced", "ReplaceFile", "DeleteFile",
        "CreateDirectory", "CreateEvent", "CreateThread", "CreateProcess", "CreateMsgQueue",
        "ReadMsgQueue", "WriteMsgQueue", "CloseMsgQueue", "SystemParametersInfo", "LoadCursor",
        "SetClipboardData",
        // network
        "GetIfTable", "GetIfEntry", "GetIpAddrTable", "GetAdaptersInfo", "GetAdapterIndex",
        "IcmpCreateFile", "IcmpSendEcho2", "IcmpSendEcho2:Timeout", "IcmpCloseHandle",
        "gethostbyname", "ConnMgrEstablishConnection", "ConnMgrReleaseConnection",
        "ConnMgrConnectionStatus", "ConnMgrQueryDetailedStatus", "DMProcessConfigXML",
        "Wi-Fi:RemoveAdHoc:SSID", "WZCQueryInterface",
        "InternetOpenA", "InternetSetOptionW", "InternetConnectA", "HttpOpenRequestA",
        "HttpSendRequestA", "InternetReadFile", "InternetCloseHandle",
        // device drivers
        "NAT0:Open", "NAT0:SetNATEnabled", "NAT0:GetNATInterfaceStatistics", "NAT0:EnumNATMapping",
        "IPD0:Open", "IPD0:SetForwardingEnabled", "NDS0:Open", "NDS0:NdisRebindAdapter",
        "NDS0:NdisBindProtocol", "NDS0:NdisUnbindProtocol", "UIO1:Open", "UIO1:QueryOid",
        "UIO1:SetOid", "DPT0:Open", "DPT0:DTPT", "UFN1:Open", "UFN1:StartEnum",
        "UFN1:NextClient", "UFN1:CurrentClient", "UFN1:SetClient",
        // libraries, radios, power, LED, shell
        "LoadLibrary", "LoadLibrary:DLL", "FreeLibrary", "GetProcAddress", "PANSwitch",
        "PANSwitchPending", "SetRadioMode", "GetRadioMode", "GetWirelessDevices",
        "ChangeRadioState", "ListConnections", "FindFirstDevice", "GetSystemPowerStatusEx2",
        "PowerPolicyNotify", "RequestPowerNotifications", "StopPowerNotifications",
        "SetPowerRequirement", "ReleasePowerRequirement", "NLedGetDeviceInfo", "NLedSetDevice",
        "ActiveSyncStop",
    };
    return calls;
}

bool Faults::IsKnownCall(std::string_view call) {
    for (const auto& known : KnownCalls())
        if (call == known) return true;
    // A family prefix needs text after it: "LoadLibrary:foo.dll" matches, but "LoadLibrary:" alone
    // does not.
    for (std::string_view family : {"LoadLibrary:", "Wi-Fi:RemoveAdHoc:"})
        if (call.size() > family.size() && call.substr(0, family.size()) == family) return true;
    // A device file: four letters or digits and a colon ("UFN1:"), then Open, a call name
    // from the list above or the control code in hex ("0x0012C01C").
    if (call.size() > 5 && call[4] == ':') {
        std::string_view rest = call.substr(5);
        if (rest == "Open") return true;
        // Exactly ten characters, "0x" and eight uppercase hex digits; lowercase digits do not
        // match.
        if (rest.size() == 10 && rest.substr(0, 2) == "0x" &&
            rest.find_first_not_of("0123456789ABCDEF", 2) == std::string_view::npos)
            return true;
        // A call listed for one device file matches under any device: "ABC9:SetOid" passes because
        // "UIO1:SetOid" is listed.
        for (const auto& known : KnownCalls())
            if (known.size() > 5 && known[4] == ':' && std::string_view(known).substr(5) == rest)
                return true;
    }
    return false;
}

}  // namespace platform::sim
