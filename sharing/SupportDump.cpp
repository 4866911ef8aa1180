/*
 * Builds a support text from the log, the cellular names, the network configuration and a fixed
 * set of registry trees, masks secrets in it, and writes it as a UTF-16LE file. Collect first
 * walks every dumped tree and gathers the string values of secret-named settings into Secrets, so
 * Mask can hide those texts wherever they appear in log or network lines. DumpRegistryKey adds any
 * more secrets it meets. Masking has two layers: literal replacement of the gathered secrets, then
 * replacement of the value attribute of any tag whose name attribute looks secret. SaveSupportInfo
 * deletes the old file, writes the new one and tells the user the outcome.
 */
#include "sharing/SupportDump.h"

#include <cstdio>
#include <cstring>

#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

// Registry value type numbers as the Windows registry defines them: string, 32-bit number and
// multi-string.
constexpr platform::DWORD kRegSz = 1;
constexpr platform::DWORD kRegDWord = 4;
constexpr platform::DWORD kRegMultiSz = 7;
// Shorter secret values would mask ordinary digits and words all over the file.
constexpr size_t kMinMaskedLength = 3;

// The same trees are scanned for secrets and then dumped, in this order.
const char16_t* const kDumpedKeys[] = {
    u"HKCU\\Software\\Quarnel\\Zelvanet",
    u"HKLM\\Software\\Quarnel\\Zelvanet",
    u"HKLM\\Comm",
    u"HKCU\\Software\\Microsoft\\InternetSharing",
    u"HKCU\\ControlPanel\\PhoneExtendFunction",
};

// Lowers ASCII letters only and keeps the length, so offsets in the result match the input.
std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::u16string LastComponent(const std::u16string& path) {
    const size_t cut = path.rfind(u'\\');
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The text of a string value up to its first terminating zero (a multi-string's first).
std::u16string StringData(const std::vector<uint8_t>& data) {
    std::u16string text;
    // Bytes are read as little-endian pairs, and an odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

void ReplaceAll(std::u16string& text, const std::u16string& what, const std::u16string& with) {
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains `what` cannot
    // loop.
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The quoted text after `attribute="` inside [from, to), or npos.
size_t AttributeValue(const std::u16string& line, size_t from, size_t to, std::u16string_view attribute,
                      size_t* end) {
    // Only the attribute search ignores case; the value keeps its original letters. In `<p
    // NAME="Key" value="ab"/>`, the name search returns the offset of K and sets `end` to the
    // quote after "Key". A closing quote beyond the tag gives npos.
    const std::u16string lowered = Lower(line.substr(from, to - from));
    const std::u16string wanted = std::u16string(attribute) + u"=\"";
    const size_t at = lowered.find(wanted);
    if (at == std::u16string::npos) return std::u16string::npos;
    const size_t start = from + at + wanted.size();
    const size_t close = line.find(u'"', start);
    if (close == std::u16string::npos || close > to) return std::u16string::npos;
    *end = close;
    return start;
}

}  // namespace

// Walks each tag from `<` to `>`, or to the line end when no `>` follows. When the name attribute
// passes IsSecretName and the value is non-empty, the value is replaced. The tag end is then found
// again because the length changed. `<parm name="WEPKey" value="abcde"/>` keeps its name and masks
// abcde.
std::u16string MaskSecretParameters(std::u16string line) {
    size_t pos = 0;
    while ((pos = line.find(u'<', pos)) != std::u16string::npos) {
        size_t close = line.find(u'>', pos);
        if (close == std::u16string::npos) close = line.size();
        size_t nameEnd = 0;
        const size_t name = AttributeValue(line, pos, close, u"name", &nameEnd);
        size_t valueEnd = 0;
        const size_t value = AttributeValue(line, pos, close, u"value", &valueEnd);
        if (name != std::u16string::npos && value != std::u16string::npos && valueEnd > value &&
            IsSecretName(std::u16string_view(line).substr(name, nameEnd - name))) {
            line.replace(value, valueEnd - value, kMaskedValue);
            close = line.find(u'>', pos);
            if (close == std::u16string::npos) close = line.size();
        }
        pos = close;
    }
    return line;
}

bool IsSecretName(std::u16string_view name) {
    const std::u16string n = Lower(name);
    for (const char16_t* part : {u"password", u"passwd", u"pwd", u"secret", u"phrase", u"psk",
                                 u"credential", u"keymaterial"})
        if (n.find(part) != std::u16string::npos) return true;
    // "Key", "NetworkKey", "WEPKey", "Key1"; not "KeyIndex".
    size_t end = n.size();
    while (end > 0 && n[end - 1] >= u'0' && n[end - 1] <= u'9') --end;
    // Trailing digits are stripped before the "key" test: "wepkey12" becomes "wepkey" and matches,
    // while "keyindex" ends in "dex".
    return end >= 3 && n.compare(end - 3, 3, u"key") == 0;
}

std::u16string TZLVNSupportDump::Mask(std::u16string line) const {
    // Gathered secrets are replaced before tag values, and every line passes through both layers.
    for (const std::u16string& secret : Secrets) ReplaceAll(line, secret, kMaskedValue);
    return MaskSecretParameters(std::move(line));
}

void TZLVNSupportDump::GatherSecrets(const std::u16string& keyPath) {
    for (const std::u16string& valuePath : RegListValuesW(keyPath)) {
        // Only string and multi-string values count, and only their first item. Texts shorter than
        // kMinMaskedLength are skipped. The walk recurses into every subkey.
        if (!IsSecretName(LastComponent(valuePath))) continue;
        platform::DWORD type = 0;
        std::vector<uint8_t> data;
        if (!RegReadRawW(valuePath, &type, &data) || (type != kRegSz && type != kRegMultiSz)) continue;
        const std::u16string text = StringData(data);
        if (text.size() >= kMinMaskedLength) Secrets.push_back(text);
    }
    for (const std::u16string& subkey : RegListSubkeysW(keyPath)) GatherSecrets(subkey);
}

void TZLVNSupportDump::DumpRegistryKey(const std::u16string& keyPath, std::vector<std::u16string>& lines) {
    lines.push_back(u"[" + keyPath + u"]");
    for (const std::u16string& valuePath : RegListValuesW(keyPath)) {
        platform::DWORD type = 0;
        std::vector<uint8_t> data;
        if (!RegReadRawW(valuePath, &type, &data)) continue;
        const std::u16string name = LastComponent(valuePath);
        const bool secret = IsSecretName(name);
        // Numbers print as signed decimal and hex: 0xFFFFFFFF becomes "-1 :: 0xFFFFFFFF". A secret
        // number is masked but not added to Secrets. Numbers shorter than four bytes and values of
        // other types are left out.
        if (type == kRegDWord && data.size() >= 4) {
            uint32_t value = 0;
            std::memcpy(&value, data.data(), 4);
            if (secret) {
                lines.push_back(u"    " + name + u" = " + kMaskedValue);
                continue;
            }
            char text[48];
            std::snprintf(text, sizeof text, "%d :: 0x%X", static_cast<int32_t>(value), value);
            lines.push_back(u"    " + name + u" = " + platform::Widen(text));
        } else if (type == kRegSz || type == kRegMultiSz) {
            std::u16string text = StringData(data);
            // A secret string is masked and also remembered, so lines written later hide it too.
            // Non-secret strings still go through Mask.
            if (secret && !text.empty()) {
                if (text.size() >= kMinMaskedLength) Secrets.push_back(text);
                text = kMaskedValue;
            }
            lines.push_back(u"    " + name + u" = \"" + Mask(text) + u"\"");
        }
    }
    for (const std::u16string& subkey : RegListSubkeysW(keyPath)) DumpRegistryKey(subkey, lines);
}

std::vector<std::u16string> TZLVNSupportDump::Collect(const std::vector<std::u16string>& logLines) {
    std::vector<std::u16string> lines;
    try {
        // All trees are scanned before any line is masked, so the log section can hide values
        // first met in the registry.
        for (const char16_t* key : kDumpedKeys) GatherSecrets(key);

        lines.insert(lines.end(), {u"--- LOG ---", u""});
        for (const std::u16string& line : logLines) lines.push_back(Mask(line));
        lines.push_back(u"");

        lines.insert(lines.end(), {u"--- CELL LINES ---", u""});
        if (TZLVNInterfaces* list = Interfaces())
            for (const std::string& name : list->BuildCellularNames()) lines.push_back(platform::Widen(name));
        lines.push_back(u"");

        lines.insert(lines.end(), {u"--- NETWORK ---", u""});
        if (auto network = DumpNetworkConfiguration())
            for (std::u16string& line : *network) lines.push_back(Mask(std::move(line)));
        lines.push_back(u"");

        lines.insert(lines.end(), {u"--- REGISTRY ---", u""});
        for (const char16_t* key : kDumpedKeys) {
            lines.push_back(u"- " + std::u16string(key) + u" -");
            lines.push_back(u"");
            DumpRegistryKey(key, lines);
            lines.push_back(u"");
        }
        lines.push_back(u"--- EOF ---");
    } catch (...) {
        // What was gathered is still worth writing.
    }
    return lines;
}

bool TZLVNSupportDump::WriteLines(const std::u16string& path, const std::vector<std::u16string>& lines) {
    // False without a file service as well as on a failed write.
    if (!platform::IsInstalled() || !platform::Sys().files) return false;
    // The byte-order mark tells editors the file is UTF-16LE; without it they take the
    // text for single bytes.
    std::string bytes("\xFF\xFE", 2);
    // Each character is written low byte first, and every line ends in CR LF as two UTF-16 units.
    for (const std::u16string& line : lines) {
        for (char16_t c : line) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        bytes.append("\r\0\n\0", 4);
    }
    return platform::Sys().files->WriteFile(path, bytes);
}

bool TZLVNSupportDump::SaveSupportInfo(const std::vector<std::u16string>& logLines, platform::HWND owner) {
    const std::u16string path = ProgramFilePath(kSupportFileName);
    // The old file is deleted first, so a failed save does not leave the previous dump in its
    // place.
    if (platform::IsInstalled() && platform::Sys().files) platform::Sys().files->DeleteFile(path);
    ShowWaitCursor();
    bool written = false;
    try {
        // Any exception from collecting or writing counts as a failed save, and the wait cursor is
        // still hidden afterwards.
        written = WriteLines(path, Collect(logLines));
    } catch (...) {
        written = false;
    }
    HideWaitCursor();
    // The notice tells the truth: a file that could not be written is not "saved".
    ShowQuestion(owner, Translate(written ? "save_support_info.content" : "save_support_info.failed"),
                 Translate("common.ok"), u"", true, Translate("save_support_info.caption"));
    return written;
}
