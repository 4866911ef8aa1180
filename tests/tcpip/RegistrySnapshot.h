/*
 * Reads every value below chosen registry keys into one map from a shown path such as
 * "HKLM\Comm\Tcpip\parms\Name" to its type and bytes, so two reads compare with ==. SnapshotKey
 * fills the map recursively, SnapshotSystemKeys runs it over three fixed roots, and PrintSnapshot
 * turns one key's slice of a map back into bracketed headers with value lines.
 */
#pragma once
// Every value below a few registry keys, with type and bytes, read through the installed
// platform registry: what a rollback must give back value for value. Print() lays a
// tree out as `zlvn-device reg dump` does.
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"

// Equality compares type and bytes both, so a value given back with the right bytes but another
// type still counts as changed.
struct RegistryValue {
    platform::DWORD Type = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const RegistryValue&) const = default;
};

using RegistrySnapshot = std::map<std::string, RegistryValue>;

// A key that cannot be opened adds nothing and is not an error, so a deleted key simply has no
// entries. Values are read first, then subkey names are collected and the handle closed before
// recursing, so one handle is open at a time; registry calls use keyPath while map entries use the
// shown prefix.
inline void SnapshotKey(platform::HKEY root, const std::u16string& keyPath, const std::string& shown,
                        RegistrySnapshot* out) {
    platform::Registry& reg = *platform::Sys().registry;
    platform::HKEY key = 0;
    if (reg.OpenKey(root, keyPath, platform::Registry::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS)
        return;
    std::u16string name;
    std::vector<uint8_t> buffer(65536);
    for (platform::DWORD i = 0;; ++i) {
        platform::DWORD type = 0;
        // Reset on each pass because size comes back as the value's length and bounds the copy
        // below; left alone, a short value would shrink the room for the next one.
        platform::DWORD size = static_cast<platform::DWORD>(buffer.size());
        if (reg.EnumValue(key, i, &name, &type, buffer.data(), &size) != platform::ERROR_SUCCESS) break;
        (*out)[shown + "\\" + platform::Narrow(name)] =
            RegistryValue{type, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)};
    }
    std::vector<std::u16string> subkeys;
    for (platform::DWORD i = 0; reg.EnumKey(key, i, &name) == platform::ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    reg.CloseKey(key);
    for (const std::u16string& sub : subkeys)
        SnapshotKey(root, keyPath + u"\\" + sub, shown + "\\" + platform::Narrow(sub), out);
}

// The system keys the sharing configuration touches.
inline RegistrySnapshot SnapshotSystemKeys() {
    RegistrySnapshot snapshot;
    using platform::Registry;
    SnapshotKey(Registry::HKEY_LOCAL_MACHINE, u"Comm", "HKLM\\Comm", &snapshot);
    SnapshotKey(Registry::HKEY_LOCAL_MACHINE, u"Software\\OEM", "HKLM\\Software\\OEM", &snapshot);
    SnapshotKey(Registry::HKEY_CURRENT_USER, u"Software\\Microsoft", "HKCU\\Software\\Microsoft",
                &snapshot);
    return snapshot;
}

// "[key]" lines and "    name = value" lines, as the phone tool's dump shows them.
inline void PrintSnapshot(const RegistrySnapshot& snapshot, const std::string& key, std::ostream& out) {
    std::map<std::string, std::vector<std::string>> keys;
    for (const auto& [path, value] : snapshot) {
        // Keeps only paths strictly below key; the trailing backslash stops a sibling such as
        // "...ConnectionSharingX" from matching, and subkeys' values get their own headers.
        if (path.compare(0, key.size() + 1, key + "\\") != 0) continue;
        const size_t cut = path.rfind('\\');
        std::string line = "    " + path.substr(cut + 1) + " = ";
        // Little-endian: bytes 01 00 00 00 print as "1 :: 0x1", FF FF FF FF as "-1 :: 0xFFFFFFFF".
        // The top byte is widened first so a byte of 0x80 or more shifted by 24 does not overflow
        // int.
        if (value.Type == platform::REG_DWORD && value.Bytes.size() == 4) {
            const uint32_t v = value.Bytes[0] | value.Bytes[1] << 8 | value.Bytes[2] << 16 |
                               uint32_t(value.Bytes[3]) << 24;
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", v);
            line += std::to_string(static_cast<int32_t>(v)) + " :: " + hex;
        } else {
            // Any other type, and a DWORD of the wrong length, is read as UTF-16LE up to the first
            // zero unit; an odd last byte is dropped.
            std::u16string text;
            for (size_t i = 0; i + 1 < value.Bytes.size(); i += 2) {
                const char16_t c = static_cast<char16_t>(value.Bytes[i] | value.Bytes[i + 1] << 8);
                if (c == 0) break;
                text.push_back(c);
            }
            line += "\"" + platform::ToUtf8(text) + "\"";
        }
        keys[path.substr(0, cut)].push_back(line);
    }
    if (keys.empty()) out << "[" << key << "]  (no values)\n";
    for (const auto& [name, lines] : keys) {
        out << "[" << name << "]\n";
        for (const std::string& line : lines) out << line << "\n";
    }
}
