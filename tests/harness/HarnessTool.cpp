// zlvn_harness: the checks the kill test and the fault sweep make on a phone between
// runs of the program.
//
//   zlvn_harness snapshot PHONE FILE   the whole phone into FILE: the registry outside
//                                      the program's key and the devices' live state
//                                      (tests/support/WholePhone.h)
//   zlvn_harness compare PHONE FILE    every difference to FILE, with the values on both
//                                      sides, except what a session leaves on purpose;
//                                      exit 1 when there is one
//   zlvn_harness state PHONE           the live state, one "phone: name<TAB>value" a line
//   zlvn_harness backups PHONE         both recorders' backup files read back as the next
//                                      start-up would; exit 1 when one is damaged
//
// Exit 2: the phone or the file cannot be opened.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "platform/Text.h"
#include "platform/sim/SimPhone.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/support/WholePhone.h"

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

int Compare(const WholePhone& before, const WholePhone& now) {
    const std::vector<std::string> changes = WholePhoneChanges(before, now);
    for (const std::string& line : changes) std::printf("leak: %s\n", line.c_str());
    return changes.empty() ? 0 : 1;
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
    const int wanted = action == "backups" || action == "state" ? 3 : 4;
    if (argc != wanted ||
        (action != "snapshot" && action != "compare" && action != "backups" && action != "state")) {
        std::fprintf(stderr, "usage: %s snapshot|compare PHONE FILE | backups|state PHONE\n", argv[0]);
        return 2;
    }
    auto phone = OpenPhone(argv[2]);
    if (!phone) return 2;
    if (action == "snapshot") return SaveWholePhone(ReadWholePhone(*phone), argv[3]) ? 0 : 2;
    if (action == "state") {
        for (const auto& [entry, value] : ReadLivePhone(*phone)) std::printf("%s\t%s\n", entry.c_str(), value.c_str());
        return 0;
    }
    if (action == "compare") {
        WholePhone before;
        if (!LoadWholePhone(argv[3], &before)) {
            std::fprintf(stderr, "zlvn_harness: cannot read %s\n", argv[3]);
            return 2;
        }
        return Compare(before, ReadWholePhone(*phone));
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
