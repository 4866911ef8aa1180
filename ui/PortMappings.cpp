/*
 * Reads, checks, writes and deletes the port mappings kept in the registry under kServersKey, one
 * subkey per mapping, named after it. LoadPortMappings builds the list the windows show.
 * FindMappingConflict and the field checks decide whether a mapping may be stored, and
 * SavePortMapping repeats the value checks before it writes. Names are compared ignoring ASCII
 * case throughout, so "Web" and "web" are the same mapping.
 */
#include "ui/PortMappings.h"

#include <algorithm>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "platform/Text.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    // Only A to Z are folded; every other byte compares by its char value.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The name is appended to kServersKey as it is, so a backslash in it would reach a deeper key;
// IsValidMappingName rules that out before any save or removal.
std::string KeyOf(const std::string& name) { return std::string(kServersKey) + name; }

}  // namespace

TPortMappings LoadPortMappings() {
    // Only subkeys that hold an InternalName value count as mappings.
    std::vector<std::string> paths = RegFindKeys(std::string(kServersKey) + "*\\InternalName");
    // The list follows the names ignoring case, so "mail" comes before "Web".
    std::sort(paths.begin(), paths.end(), LessIgnoringCase);
    TPortMappings mappings;
    mappings.reserve(paths.size());
    for (const std::string& path : paths) {
        // The min guards a path shorter than the prefix; kServersKey + "Web\\InternalName" leaves
        // "Web\\InternalName", which the next line cuts at the backslash to "Web".
        std::string name = path.substr(std::min(path.size(), kServersKey.size()));
        name = name.substr(0, name.find('\\'));
        const std::string key = KeyOf(name) + "\\";
        TPortMapping m;
        m.Name = name;
        m.Port = RegReadDWord(key + "Port", 0);
        // Missing values fall back: ports to 0, protocol to "TCP", address to empty.
        m.Protocol = RegReadString(key + "Protocol", "TCP");
        m.InternalName = RegReadString(key + "InternalName", "");
        m.InternalPort = RegReadDWord(key + "InternalPort", 0);
        // Only the exact value 1 counts as enabled; a missing value reads as disabled.
        m.IsEnabled = RegReadDWord(key + "IsEnabled", 0) == 1;
        mappings.push_back(std::move(m));
    }
    return mappings;
}

std::string MappingErrorKey(TMappingError error) {
    switch (error) {
        case TMappingError::None: return {};
        case TMappingError::NameEmpty: return "portmappingedit.error_name_empty";
        case TMappingError::NameCharacters: return "portmappingedit.error_name_characters";
        case TMappingError::LocalPort: return "portmappingedit.error_local_port";
        case TMappingError::RemoteAddress: return "portmappingedit.error_remote_ip";
        case TMappingError::RemotePort: return "portmappingedit.error_remote_port";
        case TMappingError::NameTaken: return "portmappingedit.error_name_taken";
        case TMappingError::PortTaken: return "portmappingedit.error_port_taken";
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::u16string MappingErrorText(TMappingError error, const std::string& other) {
    if (error == TMappingError::None) return {};
    std::u16string text = Translate(MappingErrorKey(error));
    // Only the first "%s" is replaced; an empty other replaces it with nothing.
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, platform::Widen(other));
    return text;
}

TMappingError FindMappingConflict(const TPortMappings& stored, const TPortMapping& mapping,
                                  const std::string* editing, std::string* other) {
    auto inTheWay = [other](const TPortMapping& m, TMappingError error) {
        if (other) *other = m.Name;
        return error;
    };
    // Only a new mapping is held to the name check; an edited one keeps its own name.
    if (!editing)
        for (const TPortMapping& m : stored)
            if (SameIgnoringCase(m.Name, mapping.Name)) return inTheWay(m, TMappingError::NameTaken);
    for (const TPortMapping& m : stored) {
        // The edited mapping's stored entry is skipped: editing "Web" at TCP 80 may keep TCP 80,
        // while a separate "Mail" at TCP 80 gives PortTaken naming "Mail".
        if (editing && SameIgnoringCase(m.Name, *editing)) continue;
        if (m.Port == mapping.Port && SameIgnoringCase(m.Protocol, mapping.Protocol))
            return inTheWay(m, TMappingError::PortTaken);
    }
    return TMappingError::None;
}

bool IsValidMappingName(std::string_view name) {
    // A name must be 1 to 255 characters, with no control characters and no backslash.
    if (name.empty() || name.size() > 255) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && c != '\\';
    });
}

std::optional<uint16_t> ParsePort(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    // Five digits at most keep the value within 99999, so the uint32_t cannot overflow; the range
    // check then refuses "0" and "65536".
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool IsDottedIPv4(std::string_view text) {
    int parts = 0;
    size_t pos = 0;
    while (true) {
        const size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? text.npos : dot - pos);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 4;
}

bool SavePortMapping(const std::string& name, uint32_t port, const std::string& protocol,
                     const std::string& internalName, uint32_t internalPort, bool enabled) {
    // The checks are repeated here for every caller; the protocol must be exactly "TCP" or "UDP",
    // upper case.
    if (!IsValidMappingName(name) || port < 1 || port > 65535 || internalPort < 1 ||
        internalPort > 65535 || (protocol != "TCP" && protocol != "UDP") ||
        !IsDottedIPv4(internalName))
        return false;
    const std::string key = KeyOf(name) + "\\";
    RegWriteDWord(key + "IsEnabled", enabled ? 1 : 0);
    RegWriteDWord(key + "Port", port);
    RegWriteString(key + "Protocol", protocol);
    RegWriteString(key + "InternalName", internalName);
    RegWriteDWord(key + "InternalPort", internalPort);
    return true;
}

void RemovePortMapping(const std::string& name) {
    // An empty name would make KeyOf return kServersKey itself, so this check keeps a removal to a
    // single mapping's key.
    if (!IsValidMappingName(name)) return;
    RegDeleteKey(KeyOf(name));
}
