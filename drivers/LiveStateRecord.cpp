#include "drivers/LiveStateRecord.h"

#include <string_view>

#include "core/ProgramFolder.h"
#include "platform/Files.h"
#include "platform/Platform.h"

namespace LiveStateRecord {
namespace {

platform::Files* FileService() {
    return platform::IsInstalled() ? platform::Sys().files : nullptr;
}

// Keys and values are one line each; a line break inside one would split the record.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A key ends at the first '=' of its line.
std::string KeyOf(const std::string& key) {
    std::string text = OneLine(key);
    for (char& c : text)
        if (c == '=') c = '_';
    return text;
}

std::map<std::string, std::string> Read() {
    std::map<std::string, std::string> entries;
    platform::Files* files = FileService();
    std::string bytes;
    if (!files || !files->ReadFile(ProgramFilePath(kFileName), &bytes)) return entries;
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // A line without its end was never finished: the file is replaced whole, so only
        // damage from outside can leave one, and half a value must not be given back.
        if (end == std::string_view::npos) break;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        entries.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return entries;
}

bool Write(const std::map<std::string, std::string>& entries) {
    platform::Files* files = FileService();
    if (!files) return false;
    const std::u16string path = ProgramFilePath(kFileName);
    if (entries.empty()) return !files->FileExists(path) || files->DeleteFile(path);
    std::string bytes;
    for (const auto& [key, value] : entries) bytes += key + "=" + value + "\n";
    return files->ReplaceFile(path, bytes);
}

}  // namespace

bool Keep(const std::string& key, const std::string& value) {
    std::map<std::string, std::string> entries = Read();
    if (entries.contains(KeyOf(key))) return true;
    entries.emplace(KeyOf(key), OneLine(value));
    return Write(entries);
}

bool Set(const std::string& key, const std::string& value) {
    std::map<std::string, std::string> entries = Read();
    entries[KeyOf(key)] = OneLine(value);
    return Write(entries);
}

std::optional<std::string> Kept(const std::string& key) {
    const std::map<std::string, std::string> entries = Read();
    auto it = entries.find(KeyOf(key));
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

void Forget(const std::string& key) {
    std::map<std::string, std::string> entries = Read();
    if (entries.erase(KeyOf(key)) > 0) Write(entries);
}

std::map<std::string, std::string> All() { return Read(); }

}  // namespace LiveStateRecord
