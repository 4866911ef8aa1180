#pragma once
// The engine objects that start-up creates, initialises and links and that shut-down
// destroys, in creation order. One place: each engine object joins with one row.
#include <span>
#include <string_view>
#include <vector>

#include "core/Object.h"

struct TZLVNEngineObject {
    const TZLVNObjectInfo* Info;
    TZLVNBase* (*Instance)();  // the object in its program-wide slot, or nullptr
};

// The rows in creation (and initialisation) order.
std::span<const TZLVNEngineObject> EngineObjects();
// The descriptors in creation order and in destruction order (its exact reverse).
std::vector<const TZLVNObjectInfo*> CreationOrder();
std::vector<const TZLVNObjectInfo*> DestructionOrder();
bool HasEngineObject(std::string_view name);
// The objects that exist now, in creation order.
std::vector<TZLVNBase*> LiveObjects();

// Replaces the rows (tests walk start-up over objects of their own); empty restores them.
void ReplaceEngineObjectsForTesting(std::vector<TZLVNEngineObject> rows);
