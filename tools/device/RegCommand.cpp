// reg get|set|delete|dump: the phone's registry, addressed like the program does.
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Text.h"
#include "platform/sim/RegPath.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "tools/device/Command.h"
#include "tools/device/ToolRegPath.h"

namespace devicetool {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;
using platform::sim::RegPath;
using platform::sim::SqliteRegistry;

// Values above this size cannot be read by the program either; the dump skips them.
constexpr DWORD kReadBuffer = 4096;

// Reads the bytes as little-endian UTF-16 code units up to the first zero unit or the end; a
// trailing odd byte is ignored. For example, bytes 41 00 42 00 00 00 give u"AB".
std::u16string TextBefore0(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Two lowercase digits per byte, high nibble first, so byte 0x0A becomes "0a".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Owns one SqliteRegistry over the phone's registry file, opened in Existing mode so that a
// missing file is not created; callers must check IsOpen. operator* and operator-> give commands
// the full registry interface.
class Reg {
public:
    explicit Reg(const std::filesystem::path& root)
        : reg_((root / platform::sim::SimPhone::kRegistryFile).string(), nullptr, true,
               SqliteRegistry::Mode::Existing) {}
    SqliteRegistry& operator*() { return reg_; }
    SqliteRegistry* operator->() { return &reg_; }

    // Opens the path's key, reads its value with no size limit, and closes the key whether or not
    // the read succeeds.
    LONG Read(const RegPath& path, DWORD* type, std::string* bytes) {
        HKEY key = 0;
        LONG rc = reg_.OpenKey(path.root, path.keyPath, platform::Registry::KEY_ALL_ACCESS, &key);
        if (rc != platform::ERROR_SUCCESS) return rc;
        rc = ReadValue(key, path.valueName, type, bytes, 0xFFFFFFFF);
        reg_.CloseKey(key);
        return rc;
    }
    LONG ReadValue(HKEY key, std::u16string_view name, DWORD* type, std::string* bytes,
                   DWORD limit) {
        // The first query, with a null buffer, only learns the size; the buffer is then sized to
        // match for the second query.
        DWORD size = 0;
        LONG rc = reg_.QueryValue(key, name, type, nullptr, &size);
        if (rc != platform::ERROR_SUCCESS) return rc;
        // Dump passes kReadBuffer, so values over 4096 bytes return ERROR_MORE_DATA and are
        // skipped; Read passes 0xFFFFFFFF, which no DWORD size exceeds.
        if (size > limit) return platform::ERROR_MORE_DATA;
        bytes->assign(size, '\0');
        rc = reg_.QueryValue(key, name, type, reinterpret_cast<BYTE*>(bytes->data()), &size);
        // The buffer is trimmed to the size the second query reports.
        bytes->resize(size);
        return rc;
    }

private:
    SqliteRegistry reg_;
};

void PrintValue(std::ostream& out, DWORD type, const std::string& bytes) {
    // A REG_DWORD that is not exactly 4 bytes long falls through to the hex branch.
    if (type == platform::REG_DWORD && bytes.size() == 4) {
        uint32_t v = 0;
        // Little-endian: bytes 10 27 00 00 give 10000.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
        out << v << "\n";
    } else if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) {
        out << platform::ToUtf8(TextBefore0(bytes)) << "\n";
    } else if (type == platform::REG_MULTI_SZ) {
        // Each step skips the item's UTF-16 units and its zero. For the units "ab\0c\0\0", at goes
        // 0, 6, 10, and the empty item found at 10 ends the walk.
        for (size_t at = 0; at + 1 < bytes.size();) {
            std::u16string item = TextBefore0(bytes.substr(at));
            if (item.empty()) break;
            out << platform::ToUtf8(item) << "\n";
            at += 2 * (item.size() + 1);
        }
    } else {
        out << Hex(bytes) << "\n";
    }
}

// One key in the support-dump layout: "[key]", its values, then its subkeys, depth first.
// Every key and value takes one line whatever its names and texts hold.
void Dump(Reg& reg, HKEY parent, const std::u16string& keyPath, const std::u16string& shownPath,
          std::ostream& out) {
    // The header is printed before the key is opened, so a key that cannot be opened still shows
    // its name, with nothing under it.
    out << "[" << Printable(shownPath) << "]\n";
    HKEY key = 0;
    if (reg->OpenKey(parent, keyPath, platform::Registry::KEY_ALL_ACCESS, &key) !=
        platform::ERROR_SUCCESS)
        return;
    std::u16string name;
    // Enumeration asks only for names; the index grows until EnumValue stops returning success.
    for (DWORD i = 0; reg->EnumValue(key, i, &name, nullptr, nullptr, nullptr) ==
                      platform::ERROR_SUCCESS;
         ++i) {
        DWORD type = 0;
        std::string bytes;
        // Unreadable values and values over kReadBuffer are left out without a note.
        if (reg.ReadValue(key, name, &type, &bytes, kReadBuffer) != platform::ERROR_SUCCESS)
            continue;
        if (type == platform::REG_DWORD) {
            uint32_t v = 0;
            // Up to 4 bytes are read little-endian and printed both signed and in hex, so FF FF FF
            // FF gives "-1 :: 0xFFFFFFFF".
            for (size_t b = std::min<size_t>(bytes.size(), 4); b-- > 0;)
                v = v << 8 | static_cast<unsigned char>(bytes[b]);
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", v);
            out << "    " << Printable(name) << " = " << static_cast<int32_t>(v)
                << " :: " << hex << "\n";
        } else if (type == platform::REG_SZ || type == platform::REG_MULTI_SZ) {
            // A multi-string shows only its first item, because TextBefore0 stops at the first
            // zero; types other than DWORD, SZ and MULTI_SZ are not printed.
            out << "    " << Printable(name) << " = \"" << Printable(TextBefore0(bytes)) << "\"\n";
        }
    }
    // All subkey names are gathered first, so this key's enumeration is finished before any child
    // is opened; the key is closed only after the whole subtree is printed.
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0; reg->EnumKey(key, i, &name) == platform::ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    for (const auto& sub : subkeys) Dump(reg, key, sub, shownPath + u"\\" + sub, out);
    reg->CloseKey(key);
}

// The inverse of TextBefore0: the low byte, then the high byte, of each unit, so u"A" gives 41 00.
std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Turns hex digit pairs, in either letter case, into bytes; text of odd length or with a non-hex
// digit such as "0G" is rejected, and empty text gives no bytes.
std::optional<std::string> ParseHex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return bytes;
}

// Works in three steps: it parses every argument and builds the value bytes, it parses the path,
// and only then does it open the registry. Any bad argument therefore exits with 2 before the
// phone is touched or created.
int RunReg(Context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return ctx.BadArguments("reg: which action? (get, set, delete, dump)");
    const std::string& action = args[0];
    if (action != "get" && action != "set" && action != "delete" && action != "dump")
        return ctx.BadArguments("reg: unknown action '" + action + "'");

    // Parse the arguments fully before touching the phone.
    std::string path;
    bool havePath = false, deleteKey = false;
    std::optional<DWORD> type;
    std::string bytes;
    std::u16string multi;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Value options count only for set; with any other action they reach the "--" branch below
        // and are rejected.
        if (action == "set" &&
            (a == "--dword" || a == "--string" || a == "--multi" || a == "--binary")) {
            if (i + 1 >= args.size()) return ctx.BadArguments("reg set: " + a + " needs a value");
            const DWORD wanted = a == "--dword"    ? platform::REG_DWORD
                                 : a == "--string" ? platform::REG_SZ
                                 : a == "--multi"  ? platform::REG_MULTI_SZ
                                                   : platform::REG_BINARY;
            // Only --multi may be given again, once for each item.
            if (type && !(wanted == platform::REG_MULTI_SZ && *type == wanted))
                return ctx.BadArguments("reg set: give one of --dword, --string, --multi, --binary");
            type = wanted;
            const std::string& v = args[++i];
            if ((wanted == platform::REG_SZ || wanted == platform::REG_MULTI_SZ) && !IsValidUtf8(v))
                return ctx.BadArguments("reg set: the value is not UTF-8 text");
            if (wanted == platform::REG_DWORD) {
                auto n = ParseToolDword(v);
                if (!n)
                    return ctx.BadArguments("reg set: bad DWORD '" + v +
                                            "' (decimal 0 to 4294967295, or 0x and hex digits)");
                // The bytes are stored little-endian, so 0x12345678 is stored as 78 56 34 12.
                for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(*n >> (8 * b) & 0xFF));
            } else if (wanted == platform::REG_SZ) {
                // The trailing zero unit is stored along with the text.
                bytes = Utf16Bytes(platform::FromUtf8(v) + u'\0');
            } else if (wanted == platform::REG_MULTI_SZ) {
                // An empty item would end the list early when read back.
                if (v.empty()) return ctx.BadArguments("reg set: a --multi item cannot be empty");
                // Items are gathered here; the list's closing zero is added after the loop.
                multi += platform::FromUtf8(v) + u'\0';
            } else {
                auto raw = ParseHex(v);
                if (!raw) return ctx.BadArguments("reg set: bad --binary '" + v + "' (hex digit pairs)");
                bytes = *raw;
            }
        } else if (action == "delete" && a == "--key") {
            deleteKey = true;
        } else if (a.rfind("--", 0) == 0 || havePath) {
            return ctx.BadArguments("reg " + action + ": unexpected '" + a + "'");
        } else {
            path = a;
            havePath = true;
        }
    }
    if (!havePath) return ctx.BadArguments("reg " + action + ": which registry path?");
    if (action == "set" && !type)
        return ctx.BadArguments("reg set: give --dword N, --string TEXT, --multi ITEM... or --binary HEX");
    // The extra zero unit closes the list, so items "a" and "b" are stored as a\0b\0\0.
    if (type == platform::REG_MULTI_SZ) bytes = Utf16Bytes(multi + u'\0');
    // dump names a key; delete --key names a subkey, carried in valueName as the last part of the
    // path; every other action names a value.
    const PathKind kind = action == "dump" ? PathKind::Key
                          : deleteKey      ? PathKind::SubKey
                                           : PathKind::Value;
    std::string why;
    auto parsed = ParseToolRegPath(path, kind, &why);
    if (!parsed) return ctx.BadArguments("reg " + action + ": " + why);
    const RegPath& p = *parsed;
    if (action == "set" && !CheckNamesForWriting(p, &why)) return ctx.BadArguments("reg set: " + why);
    const std::string shown = Printable(platform::FromUtf8(path));

    std::string error;
    // EnsurePhone runs first, so the default phone is created on first use while a folder named
    // with --phone must already exist.
    if (!ctx.EnsurePhone(&error)) return ctx.Failed(error);
    Reg reg(ctx.PhoneRoot());
    if (!reg->IsOpen())
        return ctx.Failed(reg->HostPath() + ": " + reg->OpenError());

    if (action == "get") {
        DWORD stored = 0;
        std::string value;
        if (reg.Read(p, &stored, &value) != platform::ERROR_SUCCESS)
            return ctx.Failed("no value " + shown);
        PrintValue(ctx.out, stored, value);
        return kOk;
    }
    if (action == "set") {
        HKEY key = 0;
        // CreateKey makes any missing keys along the path, so set can add a whole new branch.
        LONG rc = reg->CreateKey(p.root, p.keyPath, &key);
        if (rc == platform::ERROR_SUCCESS) {
            rc = reg->SetValue(key, p.valueName, *type, reinterpret_cast<const BYTE*>(bytes.data()),
                               static_cast<DWORD>(bytes.size()));
            // The key is flushed only after a successful write, and it is closed in either case.
            if (rc == platform::ERROR_SUCCESS) rc = reg->FlushKey(key);
            reg->CloseKey(key);
        }
        // A name the registry refuses is reported as a bad argument (exit 2), not as a failed
        // write.
        if (rc == platform::ERROR_INVALID_PARAMETER)
            return ctx.BadArguments("reg set: the phone's registry refuses the name " + shown);
        return rc == platform::ERROR_SUCCESS ? kOk : ctx.Failed("cannot write " + shown);
    }
    if (action == "delete") {
        // A value, or with --key the key named last together with everything below it.
        HKEY key = 0;
        LONG rc = reg->OpenKey(p.root, p.keyPath, platform::Registry::KEY_ALL_ACCESS, &key);
        if (rc == platform::ERROR_SUCCESS) {
            // The key opened is the parent; valueName holds either the value or the subkey to
            // remove.
            rc = deleteKey ? reg->DeleteKey(key, p.valueName) : reg->DeleteValue(key, p.valueName);
            if (rc == platform::ERROR_SUCCESS) reg->FlushKey(key);
            reg->CloseKey(key);
        }
        // Every failure, including a missing parent key, is reported as "no key" or "no value";
        // the result of the flush is not checked.
        return rc == platform::ERROR_SUCCESS
                   ? kOk
                   : ctx.Failed(std::string("no ") + (deleteKey ? "key " : "value ") + shown);
    }
    // The probe lets a missing key fail with a message, rather than Dump printing a lone header
    // for it.
    HKEY probe = 0;
    if (reg->OpenKey(p.root, p.keyPath, platform::Registry::KEY_QUERY_VALUE, &probe) !=
        platform::ERROR_SUCCESS)
        return ctx.Failed("no key " + shown);
    reg->CloseKey(probe);
    // The tree is headed by the path as the user typed it, with subkey names appended as
    // enumerated.
    Dump(reg, p.root, p.keyPath, platform::FromUtf8(path), ctx.out);
    return kOk;
}

const CommandRegistrar kReg{
    {"reg",
     "reg get PATH\n       reg set PATH (--dword N | --string TEXT | --multi ITEM... | --binary HEX)\n"
     "       reg delete [--key] PATH\n       reg dump KEY",
     "Reads and changes the phone's registry. PATH is ROOT\\Key\\...\\Value with ROOT one of "
     "HKLM, HKCU, HKCR\n(or HKEY_LOCAL_MACHINE, ...); the value name Default is the key's unnamed "
     "value. Paths and texts\nare UTF-8; numbers are decimal or 0x hex. --multi is given once per "
     "item. As on the phone, set\ntakes key and value names of at most 255 characters and "
     "without control characters.\n"
     "get prints a DWORD in decimal, a string as text, a multi-string one item a line, other "
     "types as hex;\nit fails (exit 1) when the value is missing. dump prints KEY's tree as the "
     "support dump does.",
     RunReg}};

}  // namespace
}  // namespace devicetool
