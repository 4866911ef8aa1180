#pragma once
// The phone's registry, in the shape of the OS calls: keys opened by handle below one
// of three roots, values with their registry type and raw bytes.
//
// Contract for every implementation:
// - key and value names compare case-insensitively and keep the case they were created with;
// - subkeys and values enumerate in creation order (stable across processes);
// - a key and a value may share a name; the empty value name is the key's unnamed value;
// - every call is safe from any thread and from several processes at once;
// - results are ERROR_* numbers; nothing throws.
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

class Registry {
public:
    static constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
    static constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
    static constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

    static constexpr DWORD KEY_QUERY_VALUE = 0x0001;
    static constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
    static constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

    virtual ~Registry() = default;

    // Opens an existing key; a missing key is ERROR_FILE_NOT_FOUND.
    virtual LONG OpenKey(HKEY parent, std::u16string_view subKey, DWORD access, HKEY* result) = 0;
    // Opens or creates the key with every missing parent.
    virtual LONG CreateKey(HKEY parent, std::u16string_view subKey, HKEY* result) = 0;
    virtual LONG CloseKey(HKEY key) = 0;

    // `size` holds the buffer capacity on entry and the value's true size on return.
    // A null `data` asks for type and size only; a buffer that is too small gives
    // ERROR_MORE_DATA and leaves it untouched.
    virtual LONG QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data,
                            DWORD* size) = 0;
    virtual LONG SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data,
                          DWORD size) = 0;
    virtual LONG DeleteValue(HKEY key, std::u16string_view name) = 0;
    // Deletes the named subkey with its whole subtree.
    virtual LONG DeleteKey(HKEY parent, std::u16string_view subKey) = 0;

    // ERROR_NO_MORE_ITEMS past the last entry.
    virtual LONG EnumKey(HKEY key, DWORD index, std::u16string* name) = 0;
    // `size` as for QueryValue.
    virtual LONG EnumValue(HKEY key, DWORD index, std::u16string* name, DWORD* type, BYTE* data,
                           DWORD* size) = 0;

    // Makes the key's changes durable. Writes are visible to other processes at once
    // but survive a crash only after a flush.
    virtual LONG FlushKey(HKEY key) = 0;
};

}  // namespace platform
