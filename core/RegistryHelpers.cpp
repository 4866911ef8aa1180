/*
 * Implements the text-path registry helpers over the platform's registry interface, which Reg()
 * yields only once the platform is installed; without it reads give their defaults and writes do
 * nothing. Every path goes through ParseInto to become a root, a key path and a value name, then a
 * KeyHandle opens that key for one operation and closes it on scope exit. Writes and deletions
 * flush their key through RegFlushKey, which the shared suspend counter holds back until
 * ResumeRegFlush brings it to zero. TRegValueReader keeps one key open across calls, and
 * RegReadState reads values of any size for backups.
 */
#include "core/RegistryHelpers.h"

#include <array>
#include <optional>

#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::Registry;

namespace {

// Listing only reads values and enumerates subkeys, so the listing helpers ask for this narrower
// access instead of the full access the read and write helpers request.
constexpr DWORD kEnumAccess = Registry::KEY_QUERY_VALUE | Registry::KEY_ENUMERATE_SUB_KEYS;

// Nesting depth of SuspendRegFlush calls; RegFlushKey does nothing while it is above zero.
uint32_t gFlushSuspendCount = 0;

// Null until the platform is installed or when it has no registry; every caller treats null like a
// failed open.
Registry* Reg() {
    if (!platform::IsInstalled()) return nullptr;
    return platform::Sys().registry;
}

// Closes the key it holds when it goes out of scope.
class KeyHandle {
public:
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle() {
        if (open_ && reg_) reg_->CloseKey(key_);
    }
    // Remembers the registry it used so the destructor closes the key through the same one; open_
    // records success so a key that failed to open is never closed.
    bool Open(HKEY root, std::u16string_view path, DWORD access) {
        reg_ = Reg();
        open_ = reg_ && reg_->OpenKey(root, path, access, &key_) == platform::ERROR_SUCCESS;
        return open_;
    }
    // Opens with full access, creating the key with every missing parent when needed.
    bool OpenOrCreate(HKEY root, std::u16string_view path) {
        if (Open(root, path, Registry::KEY_ALL_ACCESS)) return true;
        // reg_ was set by the Open attempt above, so a missing registry makes creation fail too.
        open_ = reg_ && reg_->CreateKey(root, path, &key_) == platform::ERROR_SUCCESS;
        return open_;
    }
    HKEY get() const { return key_; }
    Registry* reg() const { return reg_; }

private:
    Registry* reg_ = nullptr;
    HKEY key_ = 0;
    bool open_ = false;
};

// Splits at every backslash and keeps empty parts, so a trailing backslash gives an empty last
// part; "Drivers\*" gives "Drivers" and "*".
template <class Ch>
std::vector<std::basic_string<Ch>> SplitPath(std::basic_string_view<Ch> path) {
    std::vector<std::basic_string<Ch>> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = path.find(Ch('\\'), start);
        if (pos == std::basic_string_view<Ch>::npos) {
            parts.emplace_back(path.substr(start));
            break;
        }
        parts.emplace_back(path.substr(start, pos - start));
        start = pos + 1;
    }
    return parts;
}

// Only the exact upper-case texts HKCR and HKCU pick their roots; any other first component, HKLM
// or anything else, means the local machine.
template <class Ch>
HKEY RootOf(std::basic_string_view<Ch> name) {
    auto is = [&](std::string_view text) {
        return name.size() == text.size() &&
               std::equal(name.begin(), name.end(), text.begin(),
                          [](Ch a, char b) { return a == Ch(static_cast<unsigned char>(b)); });
    };
    if (is("HKCR")) return Registry::HKEY_CLASSES_ROOT;
    if (is("HKCU")) return Registry::HKEY_CURRENT_USER;
    return Registry::HKEY_LOCAL_MACHINE;
}

struct Parsed {
    HKEY root = Registry::HKEY_LOCAL_MACHINE;
    std::u16string rootText;   // the first component as written
    std::u16string keyPath;
    std::u16string valueName;  // "Default" already mapped to the unnamed value
    std::u16string lastName;   // the last component as written
};

// Root, key and value of "ROOT\\key\\...\\value": the first component, the components
// between the first and the last, the last. Fewer than three components name no key. A
// path ending in a backslash names the unnamed value of a key whose path ends in one.
template <class Ch>
void ParseInto(std::basic_string_view<Ch> path, HKEY* root, std::basic_string<Ch>* keyPath,
               std::basic_string<Ch>* valueName, std::basic_string<Ch>* rootText,
               std::basic_string<Ch>* lastName) {
    using View = std::basic_string_view<Ch>;
    *root = Registry::HKEY_LOCAL_MACHINE;
    // Every output is cleared first, so an early return leaves an empty key path and value name
    // with the root at local machine.
    keyPath->clear();
    valueName->clear();
    if (rootText) rootText->clear();
    if (lastName) lastName->clear();
    const size_t first = path.find(Ch('\\'));
    if (first == View::npos) return;
    // With a trailing backslash the last separator is taken to sit past the end, so everything
    // after the root becomes the key path and the value name stays empty.
    const bool trailing = path.back() == Ch('\\');
    const size_t last = trailing ? path.size() : path.rfind(Ch('\\'));
    // Only one backslash, as in "HKLM\Key": there is a root and a last part but no key between, so
    // nothing more is filled in.
    if (last == first) return;
    const View rootPart = path.substr(0, first);
    const View lastPart = trailing ? View() : path.substr(last + 1);
    *root = RootOf(rootPart);
    if (rootText) rootText->assign(rootPart);
    // Example: "HKCU\Software\App\Color" has first 4 and last 17, giving root HKCU, key path
    // "Software\App" (12 units from index 5) and value "Color".
    keyPath->assign(path.substr(first + 1, trailing ? View::npos : last - first - 1));
    if (lastName) lastName->assign(lastPart);
    // Only the exact text Default, case included, maps to the unnamed value; lastName keeps it as
    // written for callers that treat the last part as a key name.
    static constexpr Ch kDefault[] = {'D', 'e', 'f', 'a', 'u', 'l', 't', 0};
    if (lastPart != View(kDefault)) valueName->assign(lastPart);
}

Parsed Parse(std::u16string_view path) {
    Parsed p;
    ParseInto(path, &p.root, &p.keyPath, &p.valueName, &p.rootText, &p.lastName);
    return p;
}

// Appends a dummy value name so the whole given path parses as root plus key: "HKLM\Comm" becomes
// "HKLM\Comm\Dummy" with key path "Comm".
Parsed ParseKey(std::u16string_view keyPath) {
    std::u16string withDummy(keyPath);
    withDummy += u"\\Dummy";
    return Parse(withDummy);
}

// A value's bytes read into a buffer of the fixed read size; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> QueryBytes(Registry* reg, HKEY key, std::u16string_view name,
                                               DWORD* type) {
    // The buffer is sized once to the read limit; a larger value makes the query fail, and the
    // size check also rejects a reported size past the buffer.
    std::vector<uint8_t> buffer(kRegReadBufferSize);
    DWORD size = kRegReadBufferSize;
    DWORD valueType = 0;
    if (reg->QueryValue(key, name, &valueType, buffer.data(), &size) != platform::ERROR_SUCCESS ||
        size > kRegReadBufferSize)
        return std::nullopt;
    // Trims to the bytes actually returned.
    buffer.resize(size);
    if (type) *type = valueType;
    return buffer;
}

// Reads the value into a buffer of the fixed read size; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadValue(std::u16string_view path, DWORD* type) {
    Parsed p = Parse(path);
    KeyHandle key;
    if (!key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS)) return std::nullopt;
    return QueryBytes(key.reg(), key.get(), p.valueName, type);
}

uint32_t QueryDWord(Registry* reg, HKEY key, std::u16string_view name, uint32_t defaultValue) {
    // The result starts as the default; a shorter value overwrites only its low bytes,
    // a longer one does not fit and leaves the default.
    std::array<BYTE, 4> bytes = {BYTE(defaultValue), BYTE(defaultValue >> 8),
                                 BYTE(defaultValue >> 16), BYTE(defaultValue >> 24)};
    DWORD size = bytes.size();
    DWORD type = 0;
    if (reg->QueryValue(key, name, &type, bytes.data(), &size) != platform::ERROR_SUCCESS ||
        size > bytes.size())
        return defaultValue;
    // Example: default 0x11223344 and a stored 2-byte value 0xAABB leave bytes BB AA 22 11, giving
    // 0x1122AABB; the stored type is never looked at.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// A string value's text up to its first NUL; nullopt when it cannot be read.
std::optional<std::u16string> QueryString(Registry* reg, HKEY key, std::u16string_view name) {
    std::optional<std::vector<uint8_t>> bytes = QueryBytes(reg, key, name, nullptr);
    if (!bytes) return std::nullopt;
    const std::vector<uint8_t>& buffer = *bytes;
    std::u16string text;
    // Reads little-endian UTF-16 units two bytes at a time; an odd last byte is dropped and
    // anything after the first NUL unit is ignored.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::optional<std::u16string> ReadStringW(std::u16string_view path) {
    Parsed p = Parse(path);
    KeyHandle key;
    if (!key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS)) return std::nullopt;
    return QueryString(key.reg(), key.get(), p.valueName);
}

// Creates the key if needed, writes, then flushes unless flushing is suspended; a failed open or
// SetValue result goes unreported.
void WriteValue(std::u16string_view path, DWORD type, const void* data, uint32_t size) {
    Parsed p = Parse(path);
    KeyHandle key;
    if (!key.OpenOrCreate(p.root, p.keyPath)) return;
    key.reg()->SetValue(key.get(), p.valueName, type, static_cast<const BYTE*>(data), size);
    RegFlushKey(key.get());
}

// The text widened byte for byte, little-endian, followed by `nulUnits` NUL units.
std::vector<uint8_t> WidenedBytes(std::string_view text, size_t nulUnits) {
    // Example: "ab" with one NUL unit gives 61 00 62 00 00 00; each unit's value equals its byte,
    // so bytes above 0x7F widen as Latin-1.
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * (text.size() + nulUnits));
    for (unsigned char c : text) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), 2 * nulUnits, 0);
    return bytes;
}

// Enumerates with rising indices until the registry stops returning success, so any failure ends
// the list early and an unopenable key gives an empty list.
std::vector<std::u16string> EnumSubkeys(HKEY root, std::u16string_view keyPath) {
    std::vector<std::u16string> names;
    KeyHandle key;
    if (!key.Open(root, keyPath, kEnumAccess)) return names;
    std::u16string name;
    for (DWORD i = 0; key.reg()->EnumKey(key.get(), i, &name) == platform::ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char16_t c) -> char16_t {
        // Folds ASCII A to Z and the Latin-1 capitals 0xC0 to 0xDE, skipping 0xD7, the
        // multiplication sign, by adding 32; every other unit compares exactly.
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
        return c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Depth-first walk: matched is the key path found so far relative to root (empty at level 0, which
// enumerates the root itself), and each full match is wrapped in prefix and suffix; each level
// keeps registry enumeration order.
void FindLevel(HKEY root, const std::vector<std::u16string>& pattern, size_t level,
               const std::u16string& matched, const std::u16string& prefix,
               const std::u16string& suffix, std::vector<std::u16string>* out) {
    const std::u16string& want = pattern[level];
    // A component is a wildcard only when it is exactly "*"; anything else is a name.
    const bool any = want == u"*";
    for (const std::u16string& name : EnumSubkeys(root, matched)) {
        if (!any && !EqualNoCase(name, want)) continue;
        // Names are taken as enumerated, so results carry the registry's own spelling rather than
        // the pattern's.
        std::u16string path = matched.empty() ? name : matched + u"\\" + name;
        if (level + 1 < pattern.size())
            FindLevel(root, pattern, level + 1, path, prefix, suffix, out);
        else
            out->push_back(prefix + path + suffix);
    }
}

std::vector<std::u16string> FindKeys(std::u16string_view pattern) {
    std::vector<std::u16string> out;
    Parsed p = Parse(pattern);
    // A pattern with fewer than three components has no key part and finds nothing.
    if (p.keyPath.empty()) return out;
    std::vector<std::u16string> components = SplitPath<char16_t>(p.keyPath);
    // Example: "HKLM\Drivers\*\Index" gives components Drivers and *, so each subkey of Drivers
    // yields "HKLM\Drivers\<name>\Index"; the value part is neither checked for existence nor
    // mapped from Default.
    FindLevel(p.root, components, 0, std::u16string(), p.rootText + u"\\", u"\\" + p.lastName,
              &out);
    return out;
}

// Results start with keyPath exactly as given, not with the parsed root text.
std::vector<std::u16string> ListSubkeys(std::u16string_view keyPath) {
    Parsed p = ParseKey(keyPath);
    std::vector<std::u16string> out;
    for (const std::u16string& name : EnumSubkeys(p.root, p.keyPath))
        out.push_back(std::u16string(keyPath) + u"\\" + name);
    return out;
}

// Converts each 16-bit result with platform::Narrow, keeping order.
template <class Out, class In>
std::vector<Out> NarrowAll(const std::vector<In>& in) {
    std::vector<Out> out;
    out.reserve(in.size());
    for (const In& s : in) out.push_back(platform::Narrow(s));
    return out;
}

}  // namespace

// Both parse functions pass null for the root-text and last-name outputs, which ParseInto skips.
TRegPath ParseRegPath(std::string_view path) {
    TRegPath p;
    ParseInto<char>(path, &p.Root, &p.KeyPath, &p.ValueName, nullptr, nullptr);
    return p;
}

TRegPathW ParseRegPathW(std::u16string_view path) {
    TRegPathW p;
    ParseInto<char16_t>(path, &p.Root, &p.KeyPath, &p.ValueName, nullptr, nullptr);
    return p;
}

bool RegValueExists(std::string_view path) {
    // True only when the value reads within the buffer limit, so a value over the limit counts as
    // not there.
    return ReadValue(platform::Widen(path), nullptr).has_value();
}

// ParseKey makes the whole path the key; a successful full-access open is taken as existence.
bool RegKeyExists(std::string_view keyPath) {
    Parsed p = ParseKey(platform::Widen(keyPath));
    KeyHandle key;
    return key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS);
}

uint32_t RegReadDWordW(std::u16string_view path, uint32_t defaultValue) {
    Parsed p = Parse(path);
    KeyHandle key;
    if (!key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS)) return defaultValue;
    return QueryDWord(key.reg(), key.get(), p.valueName, defaultValue);
}

TRegValueReader::~TRegValueReader() { Close(); }

// open_ is cleared even without a registry, so the next Open starts fresh.
void TRegValueReader::Close() {
    if (open_)
        if (Registry* reg = Reg()) reg->CloseKey(key_);
    open_ = false;
}

bool TRegValueReader::Open(std::string_view path, std::u16string* valueName) {
    // A path in the key just looked up needs only its value name: the common case, as
    // callers read a key's values one after another.
    const size_t slash = path.rfind('\\');
    // The fast path needs the previous lookup to have settled (key open or known absent) and a
    // non-empty value name after the last backslash; the prefix is compared as raw text, so a
    // differently spelled path to the same key takes the slow path and matches there by parsed
    // root and key path.
    if (parsedKey_ && (open_ || absent_) && slash != std::string_view::npos &&
        slash + 1 < path.size() && path.substr(0, slash + 1) == keyText_) {
        const std::string_view name = path.substr(slash + 1);
        *valueName = name == "Default" ? std::u16string() : platform::Widen(name);
        return open_;
    }
    Parsed p = Parse(platform::Widen(path));
    // Only a path with a root, a key and a value names a key its neighbours can share.
    parsedKey_ = slash != std::string_view::npos && !p.keyPath.empty();
    if (parsedKey_) keyText_.assign(path.substr(0, slash + 1));
    *valueName = std::move(p.valueName);
    // Example: after "HKLM\A\X", a read of "HKLM\A\Y" takes the fast path; one of "HKLM\a\Y"
    // reaches here and, with root and key path compared exactly, opens afresh.
    const bool same = p.root == root_ && p.keyPath == keyPath_;
    if (same && (open_ || absent_)) return open_;
    // Closes before root_ and keyPath_ are overwritten so the old handle is released; absent_ is
    // reset because it described the old key.
    Close();
    absent_ = false;
    root_ = p.root;
    keyPath_ = std::move(p.keyPath);
    Registry* reg = Reg();
    // Without a registry absent_ stays false, so the next call tries again.
    if (!reg) return false;
    const platform::LONG result = reg->OpenKey(root_, keyPath_, Registry::KEY_ALL_ACCESS, &key_);
    // A key found absent is not looked for again for the values that follow in it; any
    // other failure is tried again.
    absent_ = result == platform::ERROR_FILE_NOT_FOUND;
    open_ = result == platform::ERROR_SUCCESS;
    return open_;
}

// Reads through the shared open key with the same default rules as RegReadDWord.
uint32_t TRegValueReader::ReadDWord(std::string_view path, uint32_t defaultValue) {
    std::u16string name;
    if (!Open(path, &name)) return defaultValue;
    return QueryDWord(Reg(), key_, name, defaultValue);
}

std::string TRegValueReader::ReadString(std::string_view path, const std::string& defaultValue) {
    std::u16string name;
    if (!Open(path, &name)) return defaultValue;
    std::optional<std::u16string> text = QueryString(Reg(), key_, name);
    return text ? platform::Narrow(*text) : defaultValue;
}

uint32_t RegReadDWord(std::string_view path, uint32_t defaultValue) {
    return RegReadDWordW(platform::Widen(path), defaultValue);
}

std::u16string RegReadStringW(std::u16string_view path, const std::u16string& defaultValue) {
    std::optional<std::u16string> text = ReadStringW(path);
    return text ? *text : defaultValue;
}

std::string RegReadString(std::string_view path, const std::string& defaultValue) {
    std::optional<std::u16string> text = ReadStringW(platform::Widen(path));
    return text ? platform::Narrow(*text) : defaultValue;
}

// data is cleared before the read so a failure leaves an empty block; the type is written only on
// success.
bool RegReadRawW(std::u16string_view path, DWORD* type, std::vector<uint8_t>* data) {
    DWORD valueType = 0;
    std::optional<std::vector<uint8_t>> bytes = ReadValue(path, &valueType);
    if (data) data->clear();
    if (!bytes) return false;
    if (type) *type = valueType;
    if (data) *data = std::move(*bytes);
    return true;
}

bool RegReadRaw(std::string_view path, DWORD* type, std::vector<uint8_t>* data) {
    return RegReadRawW(platform::Widen(path), type, data);
}

bool RegReadBinary(std::string_view path, std::vector<uint8_t>* data) {
    return RegReadRawW(platform::Widen(path), nullptr, data);
}

// Stored little-endian whatever the host byte order.
void RegWriteDWord(std::string_view path, uint32_t value) {
    const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    WriteValue(platform::Widen(path), platform::REG_DWORD, bytes, sizeof bytes);
}

void RegWriteString(std::string_view path, std::string_view value) {
    std::vector<uint8_t> bytes = WidenedBytes(value, 1);
    WriteValue(platform::Widen(path), platform::REG_SZ, bytes.data(), bytes.size());
}

void RegWriteMultiString(std::string_view path, std::string_view value) {
    std::vector<uint8_t> bytes = WidenedBytes(value, 2);
    WriteValue(platform::Widen(path), platform::REG_MULTI_SZ, bytes.data(), bytes.size());
}

void RegWriteRaw(std::string_view path, DWORD type, const void* data, uint32_t size) {
    // Null data with a non-zero size is dropped silently; null data with size zero writes an empty
    // value.
    if (!data && size > 0) return;
    WriteValue(platform::Widen(path), type, data, size);
}

void RegDeleteValue(std::string_view path) {
    Parsed p = Parse(platform::Widen(path));
    KeyHandle key;
    if (!key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS)) return;
    // The delete result is ignored; the flush still runs.
    key.reg()->DeleteValue(key.get(), p.valueName);
    RegFlushKey(key.get());
}

bool RegDeleteKey(std::string_view path) {
    Parsed p = Parse(platform::Widen(path));
    // The last component names a key here, so "Default" is a key name like any other;
    // an empty name would address the parent itself, which is never what is meant.
    if (p.lastName.empty()) return false;
    KeyHandle key;
    // When the parent cannot be opened, the answer is whether the key itself is missing:
    // RegKeyExists runs ParseKey on the full path, so it checks the key, not its parent.
    if (!key.Open(p.root, p.keyPath, Registry::KEY_ALL_ACCESS)) return !RegKeyExists(path);
    const platform::LONG rc = key.reg()->DeleteKey(key.get(), p.lastName);
    RegFlushKey(key.get());
    // A key that is already gone by the time of the delete counts as deleted.
    return rc == platform::ERROR_SUCCESS || rc == platform::ERROR_FILE_NOT_FOUND;
}

std::vector<std::u16string> RegFindKeysW(std::u16string_view pattern) { return FindKeys(pattern); }

std::vector<std::string> RegFindKeys(std::string_view pattern) {
    return NarrowAll<std::string>(FindKeys(platform::Widen(pattern)));
}

std::vector<std::u16string> RegListSubkeysW(std::u16string_view keyPath) {
    return ListSubkeys(keyPath);
}

std::vector<std::string> RegListSubkeys(std::string_view keyPath) {
    // Results keep the caller's text exactly, so build them from the 8-bit path.
    Parsed p = ParseKey(platform::Widen(keyPath));
    std::vector<std::string> out;
    for (const std::u16string& name : EnumSubkeys(p.root, p.keyPath))
        out.push_back(std::string(keyPath) + "\\" + platform::Narrow(name));
    return out;
}

std::vector<std::u16string> RegListValuesW(std::u16string_view keyPath) {
    Parsed p = ParseKey(keyPath);
    std::vector<std::u16string> out;
    KeyHandle key;
    if (!key.Open(p.root, p.keyPath, kEnumAccess)) return out;
    std::u16string name;
    // Stops at the first failure, which includes running past the last value.
    for (DWORD i = 0;; ++i) {
        DWORD type = 0;
        DWORD size = 0;
        // Names only: no buffer, so a large value does not stop the walk.
        if (key.reg()->EnumValue(key.get(), i, &name, &type, nullptr, &size) !=
            platform::ERROR_SUCCESS)
            break;
        out.push_back(std::u16string(keyPath) + u"\\" + name);
    }
    return out;
}

void RegFlushKey(HKEY key) {
    if (gFlushSuspendCount > 0) return;
    if (Registry* reg = Reg()) reg->FlushKey(key);
}

void SuspendRegFlush() { ++gFlushSuspendCount; }

// A resume without a matching suspend still flushes, since the count is already zero.
void ResumeRegFlush() {
    if (gFlushSuspendCount > 0) --gFlushSuspendCount;
    if (gFlushSuspendCount > 0) return;
    // RootOf only yields these three roots, so flushing them covers every key written while
    // flushing was held back.
    RegFlushKey(Registry::HKEY_CLASSES_ROOT);
    RegFlushKey(Registry::HKEY_LOCAL_MACHINE);
    RegFlushKey(Registry::HKEY_CURRENT_USER);
}

uint32_t FlushSuspendCount() { return gFlushSuspendCount; }

// Unlike the other readers it opens with query access only and returns the value whole: Absent
// when the key or value is not found, Unknown for any other failure, Read with bytes trimmed to
// size otherwise.
RegValueState RegReadState(std::string_view path, platform::DWORD* type, std::vector<uint8_t>* data) {
    using platform::Registry;
    // data is required: it is dereferenced at once.
    data->clear();
    if (!platform::IsInstalled() || !platform::Sys().registry) return RegValueState::Unknown;
    Registry& reg = *platform::Sys().registry;
    const TRegPathW p = ParseRegPathW(platform::Widen(path));
    platform::HKEY key = 0;
    platform::LONG rc = reg.OpenKey(p.Root, p.KeyPath, Registry::KEY_QUERY_VALUE, &key);
    if (rc == platform::ERROR_FILE_NOT_FOUND) return RegValueState::Absent;
    if (rc != platform::ERROR_SUCCESS) return RegValueState::Unknown;
    data->assign(kRegReadBufferSize, 0);
    platform::DWORD size = kRegReadBufferSize;
    rc = reg.QueryValue(key, p.ValueName, type, data->data(), &size);
    // A value of any size is backed up whole: read again into a buffer of its size.
    for (int again = 0; rc == platform::ERROR_MORE_DATA && again < 3; ++again) {
        data->assign(size, 0);
        rc = reg.QueryValue(key, p.ValueName, type, data->data(), &size);
    }
    // Closed before the result is judged, so every path past a successful open releases the key.
    reg.CloseKey(key);
    // Also catches a size past the buffer and retries that ran out; only not-found counts as
    // Absent.
    if (rc != platform::ERROR_SUCCESS || size > data->size()) {
        data->clear();
        return rc == platform::ERROR_FILE_NOT_FOUND ? RegValueState::Absent : RegValueState::Unknown;
    }
    data->resize(size);
    return RegValueState::Read;
}
