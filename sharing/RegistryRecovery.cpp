#include "sharing/RegistryRecovery.h"

#include "platform/Text.h"
#include "settings/RegistryRecorder.h"

bool RollBackLeftovers(TZLVNRegistryRecorder& recorder, const std::u16string& why) {
    if (recorder.Count() == 0) return false;
    recorder.LogInfo(why + u": rolling back " + platform::Widen(std::to_string(recorder.Count())) +
                         u" values",
                     0);
    recorder.Rollback();
    recorder.Clear();
    recorder.SaveToFile();
    return true;
}

bool RecoverRegistryAtStartup() {
    TZLVNRegistryRecorder* recorder = RegistryRecorder();
    return recorder && RollBackLeftovers(*recorder, u"Left by an earlier run");
}
