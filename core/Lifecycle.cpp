/*
 * Runs the start-up and shut-down walks over lists of descriptors and objects. Each step first
 * shows "<name> :: Create", ":: Init" or ":: Destroy" on the optional display, then runs the
 * descriptor's procedure or the object's Init. Null entries and null procedures are skipped.
 */
#include "core/Lifecycle.h"

#include "platform/Text.h"

namespace {
void ShowStep(TZLVNStepDisplay* display, const std::string& name, const char16_t* suffix) {
    if (display) display->ShowStep(platform::Widen(name) + suffix);
}
}  // namespace

void CreateObjects(TZLVNStepDisplay* display, std::span<const TZLVNObjectInfo* const> descriptors) {
    for (const TZLVNObjectInfo* info : descriptors) {
        if (!info) continue;
        ShowStep(display, info->DisplayName, u" :: Create");
        if (info->CreateProc) info->CreateProc();
    }
}

bool InitObjects(TZLVNStepDisplay* display, std::span<TZLVNBase* const> objects) {
    for (TZLVNBase* object : objects) {
        if (!object) continue;
        ShowStep(display, object->GetName(), u" :: Init");
        if (!InitObject(*object)) return false;
    }
    return true;
}

void DestroyObjects(TZLVNStepDisplay* display,
                    std::span<const TZLVNObjectInfo* const> descriptors) {
    for (const TZLVNObjectInfo* info : descriptors) {
        if (!info) continue;
        ShowStep(display, info->DisplayName, u" :: Destroy");
        if (info->DestroyProc) info->DestroyProc();
    }
}

bool InitObject(TZLVNBase& object) {
    // Clearing first keeps a Failed flag left over from earlier from counting as this Init's
    // failure.
    object.ClearFailed();
    object.Init();
    const bool ok = !object.Failed;
    object.ClearFailed();
    return ok;
}
