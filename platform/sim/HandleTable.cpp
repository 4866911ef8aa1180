/*
 * Maps handle values to shared Waitable objects; the map, the next handle value, the mutex and the
 * condition variable live in one shared Core. Update applies a state change under the mutex and
 * wakes every waiter. Wait tests the objects under the same mutex and sleeps between changes,
 * holding its own references so that an object closed meanwhile stays alive.
 */
#include "platform/sim/HandleTable.h"

#include <chrono>
#include <vector>

namespace platform::sim {

HandleTable::HandleTable() : core_(std::make_shared<Core>()) {}

HANDLE HandleTable::Add(std::shared_ptr<Waitable> object) {
    std::lock_guard lock(core_->mutex);
    HANDLE h = core_->next;
    // Handle values only grow, in steps of 4, so this table does not hand out a closed handle's
    // value again.
    core_->next += 4;
    core_->objects[h] = std::move(object);
    return h;
}

std::shared_ptr<Waitable> HandleTable::Get(HANDLE handle) const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->objects.find(handle);
    return it == core_->objects.end() ? nullptr : it->second;
}

bool HandleTable::Close(HANDLE handle) {
    std::lock_guard lock(core_->mutex);
    return core_->objects.erase(handle) > 0;
}

size_t HandleTable::CountForTesting() const {
    std::lock_guard lock(core_->mutex);
    return core_->objects.size();
}

void HandleTable::Update(const std::function<void()>& change) {
    {
        std::lock_guard lock(core_->mutex);
        change();
    }
    core_->changed.notify_all();
}

DWORD HandleTable::Wait(std::span<const HANDLE> handles, bool waitAll, DWORD ms) {
    // An empty list, more than 64 handles or any unknown handle fails before any waiting.
    if (handles.empty() || handles.size() > 64) return WAIT_FAILED;
    std::unique_lock lock(core_->mutex);
    std::vector<std::shared_ptr<Waitable>> objects;
    for (HANDLE h : handles) {
        auto it = core_->objects.find(h);
        if (it == core_->objects.end()) return WAIT_FAILED;
        objects.push_back(it->second);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (const auto& o : objects) all = all && o->IsSignalled();
            if (all) {
                for (const auto& o : objects) o->OnWaitSatisfied();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signalled index wins: with the second and third signalled, the result is
            // WAIT_OBJECT_0 + 1.
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->IsSignalled()) {
                    objects[i]->OnWaitSatisfied();
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        // A timeout sets ms to 0, so the loop checks once more and then returns here.
        if (ms == 0) return WAIT_TIMEOUT;
        if (ms == INFINITE) {
            core_->changed.wait(lock);
        } else if (core_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the object may have been signalled right at the deadline.
            ms = 0;
        }
    }
}

}  // namespace platform::sim
