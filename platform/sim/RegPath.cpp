/*
 * Splits a registry path at backslashes and maps its components onto a root handle, a key path and
 * a value name, and turns a root handle back into its short name; RegNameProblem checks one name
 * against the length and character rules.
 */
#include "platform/sim/RegPath.h"

#include <vector>

#include "platform/Registry.h"

namespace platform::sim {

RegPath ParseRegPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t bs = path.find(u'\\', start);
        if (bs == std::u16string_view::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, bs - start));
        start = bs + 1;
    }
    // A trailing backslash already yields the extra empty component above.
    RegPath out;
    out.root = Registry::HKEY_LOCAL_MACHINE;
    // With fewer than three components there is no key and value to name, so the result keeps the
    // local-machine root with an empty key path and value name, even for "HKCU\X".
    if (parts.size() < 3) return out;
    if (parts[0] == u"HKCR") out.root = Registry::HKEY_CLASSES_ROOT;
    else if (parts[0] == u"HKCU") out.root = Registry::HKEY_CURRENT_USER;
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        if (i > 1) out.keyPath += u'\\';
        out.keyPath += parts[i];
    }
    // For example "HKLM\Software\A\Default" gives key path "Software\A" and an empty value name,
    // the unnamed value, and "HKCU\Key\" gives key "Key" and the unnamed value too.
    out.valueName = parts.back() == u"Default" ? u"" : std::u16string(parts.back());
    return out;
}

RegPath ParseRegKeyPath(std::u16string_view path) {
    std::u16string withDummy(path);
    // The appended component becomes the value name and is dropped below, so "HKCU\Software\App"
    // yields key path "Software\App".
    withDummy += u"\\Dummy";
    RegPath out = ParseRegPath(withDummy);
    out.valueName.clear();
    return out;
}

const char* RegNameProblem(std::u16string_view name) {
    if (name.size() > kMaxRegNameLength) return "is longer than 255 characters";
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F) return "has a control character in it";
    return nullptr;
}

const char* RootName(HKEY root) {
    switch (root) {
        case Registry::HKEY_CLASSES_ROOT: return "HKCR";
        case Registry::HKEY_CURRENT_USER: return "HKCU";
        default: return "HKLM";
    }
}

}  // namespace platform::sim
