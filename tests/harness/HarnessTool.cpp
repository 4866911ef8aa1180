// zlvn_harness: the checks the kill test and the fault sweep make on a phone between
// runs of the program.
//
//   zlvn_harness snapshot PHONE FILE   the registry outside the program's key into FILE
//   zlvn_harness compare PHONE FILE    every difference to FILE, with the values on both
//                                      sides, except what a session leaves on purpose;
//                                      exit 1 when there is one
//   zlvn_harness backups PHONE         both recorders' backup files read back as the next
//                                      start-up would; exit 1 when one is damaged
//
// Exit 2: the phone or the file cannot be opened.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/Logger.h"
#include "platform/Text.h"
#include "platform/sim/SimPhone.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/ConnMgr.h"
#include "tests/session/LeftSet.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<platform::sim::SimPhone> OpenPhone(const fs::path& root) {
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;  // nothing here waits; no poll may run behind the check
    options.createIfMissing = false;
    std::string error;
    auto phone = platform::sim::SimPhone::Open(root, options, &error);
    if (!phone) {
        std::fprintf(stderr, "zlvn_harness: %s\n", error.c_str());
        return nullptr;
    }
    phone->Install();
    return phone;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    return bytes;
}

// One value as a person reads it: a number, a quoted text, or hex.
std::string Shown(const RegistryValue& value) {
    const std::vector<uint8_t>& b = value.Bytes;
    if (value.Type == platform::REG_DWORD && b.size() == 4)
        return std::to_string(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    if (value.Type == platform::REG_SZ || value.Type == platform::REG_EXPAND_SZ ||
        value.Type == platform::REG_MULTI_SZ) {
        std::u16string text;
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(b[i] | b[i + 1] << 8);
            text.push_back(c == 0 ? u'|' : c);
        }
        while (!text.empty() && text.back() == u'|') text.pop_back();
        return "\"" + platform::ToUtf8(text) + "\"";
    }
    return "type " + std::to_string(value.Type) + " hex " + Hex(b);
}

// Tab-separated: path, type, hex bytes; one value a line.
bool Save(const RegistrySnapshot& snapshot, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& [path, value] : snapshot) out << path << '\t' << value.Type << '\t' << Hex(value.Bytes) << '\n';
    return static_cast<bool>(out.flush());
}

bool Load(const std::string& file, RegistrySnapshot* snapshot) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) return false;
        RegistryValue value;
        value.Type = static_cast<platform::DWORD>(std::stoul(line.substr(a + 1, b - a - 1)));
        value.Bytes = FromHex(line.substr(b + 1));
        (*snapshot)[line.substr(0, a)] = std::move(value);
    }
    return true;
}

int Compare(const RegistrySnapshot& before, const RegistrySnapshot& now) {
    int leaks = 0;
    for (const std::string& line : Unexpected(before, now)) {
        const std::string path = line.substr(2);
        const auto was = before.find(path);
        const auto is = now.find(path);
        std::printf("leak: %s  %s -> %s\n", path.c_str(),
                    was == before.end() ? "(none)" : Shown(was->second).c_str(),
                    is == now.end() ? "(none)" : Shown(is->second).c_str());
        ++leaks;
    }
    return leaks == 0 ? 0 : 1;
}

// Entries of a backup file as a start-up would load them; -1 when damaged.
int BackupEntries(const std::u16string& file) {
    CreateOptions();
    CreateLogger();
    bool damaged = false;
    Logger()->SetSink([&](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
        if (text.find(u"damaged") != std::u16string::npos) damaged = true;
    });
    int count = 0;
    {
        TZLVNRegistryRecorder recorder;
        recorder.Persist = false;  // reads only: a staged copy stays for the real start-up
        recorder.SetFileName(file);
        count = recorder.Count();
    }
    DestroyLogger();
    DestroyOptions();
    return damaged ? -1 : count;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string action = argc > 1 ? argv[1] : "";
    const int wanted = action == "backups" ? 3 : 4;
    if (argc != wanted || (action != "snapshot" && action != "compare" && action != "backups")) {
        std::fprintf(stderr, "usage: %s snapshot|compare PHONE FILE | backups PHONE\n", argv[0]);
        return 2;
    }
    auto phone = OpenPhone(argv[2]);
    if (!phone) return 2;
    if (action == "snapshot") return Save(SnapshotOutsideProgram(), argv[3]) ? 0 : 2;
    if (action == "compare") {
        RegistrySnapshot before;
        if (!Load(argv[3], &before)) {
            std::fprintf(stderr, "zlvn_harness: cannot read %s\n", argv[3]);
            return 2;
        }
        return Compare(before, SnapshotOutsideProgram());
    }
    int result = 0;
    for (const char16_t* file : {u"registry.backup", kConnMgrBackupFile}) {
        const int entries = BackupEntries(file);
        const std::string name = platform::Narrow(std::u16string(file));
        if (entries < 0) {
            std::printf("damaged: %s\n", name.c_str());
            result = 1;
        } else {
            std::printf("%s: %d entries\n", name.c_str(), entries);
        }
    }
    return result;
}
