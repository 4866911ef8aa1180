#include "sharing/RegistryRecovery.h"

#include <vector>

#include "platform/Text.h"
#include "settings/RegistryHelpers.h"
#include "settings/RegistryRecorder.h"

namespace {

bool IsBack(const TZLVNRegistryEntry& entry) {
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
