#include "platform/sim/Faults.h"

namespace platform::sim {

void Faults::Set(std::string_view call, int times) {
    std::lock_guard lock(mutex_);
    if (times == 0) {
        remaining_.erase(std::string(call));
    } else {
        remaining_[std::string(call)] = times;
    }
}

void Faults::Clear() {
    std::lock_guard lock(mutex_);
    remaining_.clear();
}

bool Faults::ShouldFail(std::string_view call) {
    std::lock_guard lock(mutex_);
    auto it = remaining_.find(call);
    if (it == remaining_.end()) return false;
    if (it->second != kAlways && --it->second == 0) remaining_.erase(it);
    return true;
}

std::vector<std::pair<std::string, int>> Faults::Armed() const {
    std::lock_guard lock(mutex_);
    return {remaining_.begin(), remaining_.end()};
}

}  // namespace platform::sim
