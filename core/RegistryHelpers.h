#pragma once
// Registry access by one text path: root, key names and value name separated by
// backslashes ("HKLM\Comm\Tcpip\parms\IPInitializeRouter"); the value name "Default"
// is the key's unnamed value. Each call opens its key, does one operation and closes it.
// Nothing here reports an error to the caller: reads fall back to the given default (or
// false, or an empty list) and failed writes and deletions are silent.
//
// Main thread only; the flush deferral counter is not locked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

struct TRegPath {
    platform::HKEY Root = 0;
    std::string KeyPath;
    std::string ValueName;
};

struct TRegPathW {
    platform::HKEY Root = 0;
    std::u16string KeyPath;
    std::u16string ValueName;
};

// Values larger than this cannot be read: the read fails.
inline constexpr uint32_t kRegReadBufferSize = 4096;

// 8-bit family. Paths and value names are widened byte for byte (Latin-1).
TRegPath ParseRegPath(std::string_view path);
bool RegValueExists(std::string_view path);
bool RegKeyExists(std::string_view keyPath);
// Reads at most 4 bytes over `defaultValue`; the stored type is not checked.
uint32_t RegReadDWord(std::string_view path, uint32_t defaultValue);
std::string RegReadString(std::string_view path, const std::string& defaultValue);
// The value's bytes; false and an empty block on failure.
bool RegReadBinary(std::string_view path, std::vector<uint8_t>* data);
bool RegReadRaw(std::string_view path, platform::DWORD* type, std::vector<uint8_t>* data);
// Whether a value is there, with its type and bytes (of any size) when it is. Unknown
// when the registry could not say (a failed open or read): a caller that would restore it
// later must not take that for "absent".
enum class RegValueState { Absent, Read, Unknown };
RegValueState RegReadState(std::string_view path, platform::DWORD* type, std::vector<uint8_t>* data);
void RegWriteDWord(std::string_view path, uint32_t value);
// Each byte becomes one UTF-16 unit, then one NUL unit.
void RegWriteString(std::string_view path, std::string_view value);
// `value` holds the items separated by NUL characters; stored with two closing NUL units.
void RegWriteMultiString(std::string_view path, std::string_view value);
void RegWriteRaw(std::string_view path, platform::DWORD type, const void* data, uint32_t size);
void RegDeleteValue(std::string_view path);
// The last component names the key to delete below the parent named by the others.
// True when the key is gone (or was not there).
bool RegDeleteKey(std::string_view path);
// Wildcard search: each key component of the pattern is "*" or a name compared without
// case; results are "<root as written>\<matched keys>\<value name>" in registry order.
std::vector<std::string> RegFindKeys(std::string_view pattern);
// KeyPath + "\" + name of each direct subkey, in registry order.
std::vector<std::string> RegListSubkeys(std::string_view keyPath);

// Flushes unless flushing is suspended.
void RegFlushKey(platform::HKEY key);
void SuspendRegFlush();
// Never goes below 0; reaching 0 flushes the classes root, local machine and current user.
void ResumeRegFlush();
uint32_t FlushSuspendCount();

// 16-bit family: same rules, 16-bit paths and results.
TRegPathW ParseRegPathW(std::u16string_view path);
uint32_t RegReadDWordW(std::u16string_view path, uint32_t defaultValue);
std::u16string RegReadStringW(std::u16string_view path, const std::u16string& defaultValue);
bool RegReadRawW(std::u16string_view path, platform::DWORD* type, std::vector<uint8_t>* data);
std::vector<std::u16string> RegFindKeysW(std::u16string_view pattern);
std::vector<std::u16string> RegListSubkeysW(std::u16string_view keyPath);
// KeyPath + "\" + name of each value, in registry order.
std::vector<std::u16string> RegListValuesW(std::u16string_view keyPath);

// Reads many values with the results RegReadDWord and RegReadString give, keeping the key
// of the last value open for the next one: reading a key's values in a row looks the key
// up once (and a key found absent is taken as absent for the values that follow in it).
// Main thread only; holds one open key until destroyed.
class TRegValueReader {
public:
    TRegValueReader() = default;
    TRegValueReader(const TRegValueReader&) = delete;
    TRegValueReader& operator=(const TRegValueReader&) = delete;
    ~TRegValueReader();
    uint32_t ReadDWord(std::string_view path, uint32_t defaultValue);
    std::string ReadString(std::string_view path, const std::string& defaultValue);

private:
    // Opens the key of `path` unless it is the one open; false when it cannot be opened.
    bool Open(std::string_view path, std::u16string* valueName);
    void Close();

    platform::HKEY root_ = 0;
    std::u16string keyPath_;
    // The text of the last path up to its value name, when it named a key.
    std::string keyText_;
    bool parsedKey_ = false;
    platform::HKEY key_ = 0;
    bool open_ = false;
    bool absent_ = false;
};

