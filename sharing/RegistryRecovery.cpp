#include "sharing/RegistryRecovery.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "settings/RegistryHelpers.h"
#include "settings/RegistryRecorder.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool IsBack(const TZLVNRegistryEntry& entry) {
    // The rollback sets this one to 1 on purpose.
    if (EqualsIgnoringCase(entry.Path, kRollbackRouterSwitch)) return true;
    if (!entry.Existed) return !RegValueExists(entry.Path);
    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    return RegReadRaw(entry.Path, &type, &data) && type == entry.ValueType && data == entry.Data;
}

}  // namespace

bool RollBackLeftovers(TZLVNRegistryRecorder& recorder, const std::u16string& why) {
    if (recorder.Count() == 0) return false;
    recorder.LogInfo(why + u": rolling back " + platform::Widen(std::to_string(recorder.Count())) +
                         u" values",
                     0);
    recorder.Rollback();
    // A value the rollback could not write back stays recorded, backup file included, so
    // that a later rollback (at the latest the next start-up's) still gives it back.
    std::vector<std::string> back;
    for (const TZLVNRegistryEntry& entry : recorder.Entries)
        if (IsBack(entry)) back.push_back(entry.Path);
    if (back.size() == recorder.Entries.size()) {
        recorder.Clear();
    } else {
        recorder.LogInfo(u"Values not given back, kept for a later rollback: " +
                             platform::Widen(std::to_string(recorder.Entries.size() - back.size())),
                         0);
        for (const std::string& path : back) recorder.Forget(path);
    }
    recorder.SaveToFile();
    return true;
}

bool RecoverRegistryAtStartup() {
    TZLVNRegistryRecorder* recorder = RegistryRecorder();
    return recorder && RollBackLeftovers(*recorder, u"Left by an earlier run");
}
