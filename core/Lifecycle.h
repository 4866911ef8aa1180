#pragma once
// The table-driven lifecycle of the engine objects: start-up creates them from their
// descriptors and initialises them in order; shut-down destroys them from the
// descriptors (the caller passes them in reverse). Main thread only. Exceptions from
// CreateProc, Init or DestroyProc are not caught here: they end the walk and pass on.
#include <span>

#include "core/Object.h"

// `display` may be null (no splash window); it shows one line per step.
void CreateObjects(TZLVNStepDisplay* display, std::span<const TZLVNObjectInfo* const> descriptors);
// Stops at the first object whose Init failed; true only when all succeeded.
bool InitObjects(TZLVNStepDisplay* display, std::span<TZLVNBase* const> objects);
void DestroyObjects(TZLVNStepDisplay* display, std::span<const TZLVNObjectInfo* const> descriptors);

// Runs Init and turns a LogFatal during it into false; Failed is clear afterwards.
bool InitObject(TZLVNBase& object);
