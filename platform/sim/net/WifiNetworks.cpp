/*
 * Keeps the Wi-Fi filter and the ad-hoc networks in the registry. Each network is a subkey of
 * kAdhocKey named by its SSID, with one value per field. Every method opens its own
 * RegistryAccess, so nothing is cached between calls. Find reads one network and fills defaults
 * for missing values, and List and Current are built on it. Add rewrites a network's key so that
 * it moves to the end of the list.
 */
#include "platform/sim/net/WifiNetworks.h"

#include <cctype>

#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/Sha256.h"

namespace platform::sim::net {
namespace {

// Writes two lowercase characters per byte, high nibble first, so the bytes 0x0A 0xFF become
// "0aff".
std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::vector<uint8_t> FromHex(std::string_view text) {
    std::vector<uint8_t> out;
    // Reads the text in pairs from left to right and accepts letters in either case. A trailing
    // odd character is dropped.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        };
        out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    }
    return out;
}

}  // namespace

bool WifiNetworks::IsValidSsid(std::string_view ssid) {
    if (ssid.empty() || ssid.size() > 32) return false;
    for (unsigned char c : ssid)
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
    // Leading or trailing spaces are refused; spaces inside the SSID are allowed.
    return ssid.front() != ' ' && ssid.back() != ' ';
}

std::string WifiNetworks::KeyDigest(std::string_view key) {
    // The key is prefixed with a fixed string before hashing, so its digest differs from a plain
    // SHA-256 of the key.
    return Sha256Hex("zlvn-wifi-key:" + std::string(key));
}

DWORD WifiNetworks::Filter() {
    RegistryAccess reg(registry_);
    // A missing value reads as 2, and any stored value above 2 is also read as 2.
    DWORD filter = reg.ReadDword(kWifiKey, "Filter").value_or(2);
    return filter <= 2 ? filter : 2;
}

bool WifiNetworks::SetFilter(DWORD filter) {
    if (filter > 2) return false;
    return RegistryAccess(registry_).WriteDword(kWifiKey, "Filter", filter);
}

std::vector<AdhocNetwork> WifiNetworks::List() {
    RegistryAccess reg(registry_);
    std::vector<AdhocNetwork> out;
    for (const auto& ssid : reg.SubKeys(kAdhocKey)) {
        if (auto network = Find(ssid)) out.push_back(*network);
    }
    return out;
}

std::optional<AdhocNetwork> WifiNetworks::Find(std::string_view ssid) {
    if (!IsValidSsid(ssid)) return std::nullopt;
    RegistryAccess reg(registry_);
    std::string key = std::string(kAdhocKey) + "\\" + std::string(ssid);
    if (!reg.KeyExists(key)) return std::nullopt;
    AdhocNetwork n;
    n.ssid = std::string(ssid);
    // n.ssid takes the stored spelling of any subkey that equals the requested SSID when ASCII
    // case is ignored. If several subkeys match, the last one listed wins.
    for (const auto& name : reg.SubKeys(kAdhocKey))
        if (name.size() == ssid.size() &&
            std::equal(name.begin(), name.end(), ssid.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            n.ssid = name;
    n.destId = reg.ReadString(key, "DestId").value_or("");
    // A missing AdHoc value reads as 0xFFFFFFFF, which the cast to int turns into -1, the struct's
    // default.
    n.adHoc = static_cast<int>(reg.ReadDword(key, "AdHoc").value_or(0xFFFFFFFF));
    n.authentication = reg.ReadDword(key, "Authentication").value_or(0);
    n.encryption = reg.ReadDword(key, "Encryption").value_or(1);
    n.keyProvided = reg.ReadDword(key, "KeyProvided").value_or(0);
    n.keyIndex = reg.ReadDword(key, "KeyIndex").value_or(1);
    // A stored digest of any length other than 32 bytes is ignored, which leaves keyDigest empty,
    // as for a network with no key.
    if (auto digest = reg.ReadBinary(key, "KeyDigest"); digest && digest->size() == 32)
        n.keyDigest = ToHex(*digest);
    return n;
}

std::optional<AdhocNetwork> WifiNetworks::Current() {
    auto all = List();
    if (all.empty()) return std::nullopt;
    // Returns the last entry of List, which follows the order SubKeys returns.
    return all.back();
}

bool WifiNetworks::Add(const AdhocNetwork& n) {
    if (!IsValidSsid(n.ssid)) return false;
    RegistryAccess reg(registry_);
    std::string key = std::string(kAdhocKey) + "\\" + n.ssid;
    // Re-created at the end so that it becomes the network the adapter serves.
    reg.DeleteKey(key);
    bool ok = reg.WriteString(key, "DestId", n.destId) &&
              reg.WriteDword(key, "AdHoc", static_cast<DWORD>(n.adHoc)) &&
              reg.WriteDword(key, "Authentication", n.authentication) &&
              reg.WriteDword(key, "Encryption", n.encryption) &&
              reg.WriteDword(key, "KeyProvided", n.keyProvided) &&
              reg.WriteDword(key, "KeyIndex", n.keyIndex);
    if (ok && !n.keyDigest.empty()) {
        auto digest = FromHex(n.keyDigest);
        ok = reg.WriteBinary(key, "KeyDigest", digest.data(), digest.size());
    }
    return ok;
}

bool WifiNetworks::Remove(std::string_view ssid) {
    if (!IsValidSsid(ssid)) return false;
    RegistryAccess reg(registry_);
    std::string key = std::string(kAdhocKey) + "\\" + std::string(ssid);
    if (!reg.KeyExists(key)) return false;
    return reg.DeleteKey(key);
}

}  // namespace platform::sim::net
