/*
 * Gives path-based, typed reads and writes of registry values under HKLM on top of the Registry
 * service, opening a key for each call through a scoped holder that closes it again on return.
 * Reads fetch raw bytes with a size query followed by a data query, then decode them as a
 * little-endian DWORD or as UTF-16LE text narrowed to 8-bit characters. Writes create the key when
 * it is missing and encode values the same way. A failure to open, query or set is reported as
 * nullopt, false or an empty list, never as an error code.
 */
#include "platform/sim/net/RegistryAccess.h"

#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform::sim::net {
namespace {

constexpr HKEY kRoot = Registry::HKEY_LOCAL_MACHINE;

// Owns one open key for the length of a call. A zero handle means the open or create failed, and
// copying is disabled so that CloseKey runs exactly once.
class KeyHolder {
public:
    KeyHolder(Registry& registry, std::string_view path, bool create, DWORD access)
        : registry_(registry) {
        std::u16string wide = Widen(path);
        LONG rc = create ? registry.CreateKey(kRoot, wide, &key_)
                         : registry.OpenKey(kRoot, wide, access, &key_);
        // Discards whatever a failed call left in key_, so the holder tests false and the
        // destructor skips CloseKey.
        if (rc != ERROR_SUCCESS) key_ = 0;
    }
    ~KeyHolder() {
        if (key_ != 0) registry_.CloseKey(key_);
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != 0; }

private:
    Registry& registry_;
    HKEY key_ = 0;
};

// The first QueryValue passes no buffer and only learns the size and type. A value of size zero
// skips the second query and comes back as an empty vector. The final resize keeps only the byte
// count that the second query reports.
std::optional<std::vector<uint8_t>> ReadRaw(Registry& registry, std::string_view path,
                                            std::string_view value, DWORD* type) {
    KeyHolder key(registry, path, false, Registry::KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    std::u16string name = Widen(value);
    DWORD size = 0;
    if (registry.QueryValue(key.get(), name, type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<uint8_t> data(size);
    if (size > 0 &&
        registry.QueryValue(key.get(), name, type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

// Turns each byte into one UTF-16LE unit with a zero high byte and then appends a zero terminator.
// For example, "ab" becomes 61 00 62 00 00 00, which is six bytes. Bytes above 0x7F become the
// unit of the same value; they are not decoded as UTF-8.
std::vector<uint8_t> EncodeString(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    for (unsigned char c : text) {
        out.push_back(c);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

// Reads bytes in little-endian pairs and stops at the first zero unit or at the end of the data;
// an odd trailing byte is ignored. Any unit above 0xFF becomes '?', so the bytes 41 00 3A 26
// decode to "A?".
std::string DecodeRegistryString(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        out.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return out;
}

bool RegistryAccess::KeyExists(std::string_view path) {
    KeyHolder key(registry_, path, false, Registry::KEY_QUERY_VALUE);
    return static_cast<bool>(key);
}

std::optional<std::string> RegistryAccess::ReadString(std::string_view path,
                                                      std::string_view value) {
    DWORD type = 0;
    auto raw = ReadRaw(registry_, path, value, &type);
    // A multi-string value is accepted here, but decoding stops at its first zero unit, so only
    // the first entry is returned.
    if (!raw || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ))
        return std::nullopt;
    return DecodeRegistryString(raw->data(), raw->size());
}

std::optional<DWORD> RegistryAccess::ReadDword(std::string_view path, std::string_view value) {
    DWORD type = 0;
    auto raw = ReadRaw(registry_, path, value, &type);
    // Only the byte count is checked, not the type. Any value of exactly four bytes is assembled
    // as a little-endian DWORD.
    if (!raw || raw->size() != 4) return std::nullopt;
    return DWORD((*raw)[0]) | DWORD((*raw)[1]) << 8 | DWORD((*raw)[2]) << 16 |
           DWORD((*raw)[3]) << 24;
}

std::optional<std::vector<uint8_t>> RegistryAccess::ReadBinary(std::string_view path,
                                                               std::string_view value) {
    DWORD type = 0;
    // Returns the raw bytes of a value of any type.
    return ReadRaw(registry_, path, value, &type);
}

std::optional<std::vector<std::string>> RegistryAccess::ReadStrings(std::string_view path,
                                                                    std::string_view value) {
    DWORD type = 0;
    auto raw = ReadRaw(registry_, path, value, &type);
    if (!raw || (type != REG_SZ && type != REG_MULTI_SZ)) return std::nullopt;
    std::vector<std::string> out;
    std::string current;
    // A zero unit ends the current entry, and an empty entry (two zeros in a row) ends the list.
    // REG_SZ stops after its first entry, and text at the end without a terminator is still kept.
    // For example, a\0b\0\0 gives {"a","b"}.
    for (size_t i = 0; i + 1 < raw->size(); i += 2) {
        char16_t unit = static_cast<char16_t>((*raw)[i] | ((*raw)[i + 1] << 8));
        if (unit == 0) {
            if (current.empty()) break;
            out.push_back(current);
            current.clear();
            if (type == REG_SZ) break;
        } else {
            current.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

std::vector<std::string> RegistryAccess::SubKeys(std::string_view path) {
    std::vector<std::string> out;
    KeyHolder key(registry_, path, false, Registry::KEY_ENUMERATE_SUB_KEYS | 1);
    if (!key) return out;
    std::u16string name;
    // Counts indices up from 0 until EnumKey fails. A key that cannot be opened gives the same
    // empty list as a key with no subkeys.
    for (DWORD i = 0; registry_.EnumKey(key.get(), i, &name) == ERROR_SUCCESS; ++i)
        out.push_back(Narrow(name));
    return out;
}

std::vector<std::string> RegistryAccess::ValueNames(std::string_view path) {
    std::vector<std::string> out;
    KeyHolder key(registry_, path, false, Registry::KEY_QUERY_VALUE);
    if (!key) return out;
    std::u16string name;
    for (DWORD i = 0;; ++i) {
        DWORD type = 0;
        DWORD size = 0;
        // Passes no data buffer, so only the names are collected; enumeration ends at the first
        // failing index.
        if (registry_.EnumValue(key.get(), i, &name, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        out.push_back(Narrow(name));
    }
    return out;
}

bool RegistryAccess::WriteString(std::string_view path, std::string_view value,
                                 std::string_view text) {
    // Opens with create, so the key path is made if it does not exist yet.
    KeyHolder key(registry_, path, true, 0);
    if (!key) return false;
    auto data = EncodeString(text);
    return registry_.SetValue(key.get(), Widen(value), REG_SZ, data.data(),
                              static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool RegistryAccess::WriteMultiString(std::string_view path, std::string_view value,
                                      const std::vector<std::string>& texts) {
    KeyHolder key(registry_, path, true, 0);
    if (!key) return false;
    std::vector<uint8_t> data;
    // Each text carries its own terminator and one more zero unit closes the list. For example,
    // {"a","b"} is stored as a\0b\0\0, and an empty vector stores a single zero unit.
    for (const auto& text : texts) {
        auto part = EncodeString(text);
        data.insert(data.end(), part.begin(), part.end());
    }
    data.push_back(0);
    data.push_back(0);
    return registry_.SetValue(key.get(), Widen(value), REG_MULTI_SZ, data.data(),
                              static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool RegistryAccess::WriteDword(std::string_view path, std::string_view value, DWORD data) {
    KeyHolder key(registry_, path, true, 0);
    if (!key) return false;
    // Splits the value into little-endian byte order, the same order ReadDword reassembles.
    uint8_t bytes[4] = {uint8_t(data), uint8_t(data >> 8), uint8_t(data >> 16),
                        uint8_t(data >> 24)};
    return registry_.SetValue(key.get(), Widen(value), REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

bool RegistryAccess::WriteBinary(std::string_view path, std::string_view value,
                                 const uint8_t* data, size_t size) {
    KeyHolder key(registry_, path, true, 0);
    if (!key) return false;
    return registry_.SetValue(key.get(), Widen(value), REG_BINARY, data,
                              static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool RegistryAccess::DeleteValue(std::string_view path, std::string_view value) {
    // Opens without create, so a missing key fails instead of being made.
    KeyHolder key(registry_, path, false, Registry::KEY_ALL_ACCESS);
    if (!key) return false;
    return registry_.DeleteValue(key.get(), Widen(value)) == ERROR_SUCCESS;
}

bool RegistryAccess::DeleteKey(std::string_view path) {
    // Splits at the last backslash, opens the parent and deletes the leaf from it. For example,
    // "Comm\\ConnectionSharing\\Addresses\\X" opens "Comm\\ConnectionSharing\\Addresses" and
    // deletes "X". A path with no backslash uses an empty parent path.
    auto cut = path.rfind('\\');
    std::string_view parent = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
    KeyHolder key(registry_, parent, false, Registry::KEY_ALL_ACCESS);
    if (!key) return false;
    return registry_.DeleteKey(key.get(), Widen(leaf)) == ERROR_SUCCESS;
}

bool RegistryAccess::CreateKey(std::string_view path) {
    // Creates the key or opens it if it exists, and reports whether a handle was obtained.
    KeyHolder key(registry_, path, true, 0);
    return static_cast<bool>(key);
}

}  // namespace platform::sim::net
