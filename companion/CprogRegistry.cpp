/*
 * Turns backslash-separated registry paths into a root, a key path and a value name, and writes
 * DWORD and string values through a platform::Registry. Both writers build their bytes by hand and
 * pass them to Write. Write opens the key, or creates it when opening fails, then sets the value,
 * flushes and closes. When the key can be neither opened nor created, the write does nothing and
 * reports nothing.
 */
#include "companion/CprogRegistry.h"

#include <vector>

namespace cprog {
namespace {

// Each byte becomes one char16_t of the same number, so bytes above 0x7F land on U+0080..U+00FF
// rather than being read as UTF-8.
std::u16string Widen(std::string_view text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

void Write(platform::Registry& registry, std::string_view path, platform::DWORD type,
           const platform::BYTE* data, platform::DWORD size) {
    ParsedPath p = ParseRegPath(path);
    platform::HKEY key = 0;
    if (registry.OpenKey(p.root, p.keyPath, platform::Registry::KEY_ALL_ACCESS, &key) !=
            platform::ERROR_SUCCESS &&
        registry.CreateKey(p.root, p.keyPath, &key) != platform::ERROR_SUCCESS)
        return;
    registry.SetValue(key, p.valueName, type, data, size);
    registry.FlushKey(key);
    registry.CloseKey(key);
}

}  // namespace

// Example "HKLM\Comm\X\Value": the parts are HKLM, Comm, X, Value, giving root HKLM, key "Comm\X"
// and value "Value". Fewer than three parts returns the defaults: root HKLM, empty key and empty
// value. Any first part other than HKCR or HKCU also gives HKLM.
ParsedPath ParseRegPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t bs = path.find('\\', start);
        if (bs == std::string_view::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, bs - start));
        start = bs + 1;
    }
    // A final backslash names an empty value below a key whose path ends in one.
    if (!path.empty() && path.back() == '\\') parts.emplace_back();
    ParsedPath out;
    // "A\B\" splits into A, B, "" and gains one more "", so the key is "B\" and the value name is
    // empty.
    if (parts.size() < 3) return out;
    if (parts[0] == "HKCR") out.root = platform::Registry::HKEY_CLASSES_ROOT;
    else if (parts[0] == "HKCU") out.root = platform::Registry::HKEY_CURRENT_USER;
    std::string key;
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        if (i > 1) key += '\\';
        key += parts[i];
    }
    out.keyPath = Widen(key);
    out.valueName = parts.back() == "Default" ? u"" : Widen(parts.back());
    return out;
}

void RegWriteDWord(platform::Registry& registry, std::string_view path, uint32_t value) {
    platform::BYTE bytes[4];
    // Little-endian: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<platform::BYTE>(value >> (8 * i));
    Write(registry, path, platform::REG_DWORD, bytes, 4);
}

void RegWriteString(platform::Registry& registry, std::string_view path, std::string_view value) {
    std::vector<platform::BYTE> bytes;
    for (unsigned char c : value) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    // Two zero bytes end the UTF-16 text and are counted in the size, so "ab" is written as 6
    // bytes.
    bytes.push_back(0);
    bytes.push_back(0);
    Write(registry, path, platform::REG_SZ, bytes.data(), static_cast<platform::DWORD>(bytes.size()));
}

}  // namespace cprog
