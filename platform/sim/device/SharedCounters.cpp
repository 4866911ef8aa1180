/*
 * Keeps named counters in a POSIX shared-memory table named after the database file's device and
 * inode, so every process opening that file maps the same table. flock on the object governs its
 * lifetime. An exclusive lock proves no one else holds it, which lets the first attacher zero the
 * table and the last detacher unlink it; every other holder keeps a shared lock. Set claims a slot
 * by a compare-exchange from free to being named, fills it, then publishes it, and readers trust
 * only published slots. Without a table, Set and All use a per-process map instead.
 */
#include "platform/sim/device/SharedCounters.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::sim::device {
namespace {

constexpr char kObjectPrefix[] = "zlvn-counters-";
constexpr char kShmFolder[] = "/dev/shm";

// Compares device and inode of the open descriptor with whatever the name opens now. This tells
// whether the name was unlinked or replaced after the descriptor was opened.
bool SameObject(int fd, const std::string& name) {
    const int other = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (other < 0) return false;
    struct stat mine{}, named{};
    const bool same = ::fstat(fd, &mine) == 0 && ::fstat(other, &named) == 0 && mine.st_dev == named.st_dev &&
                      mine.st_ino == named.st_ino;
    ::close(other);
    return same;
}

}  // namespace

// A slot is free (0), being named (1) or named (2); its name is written before it is
// published and never changes after.
struct SharedCounters::Table {
    struct Slot {
        std::atomic<uint32_t> state;
        char name[kNameBytes];
        std::atomic<uint64_t> value;
    };
    // The table has a fixed size: sizeof(Table) is both the truncation length and the mapping
    // length.
    Slot slots[kSlots];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "counters are shared between processes as plain atomic words");

SharedCounters::SharedCounters(const std::string& databasePath) {
    if (databasePath.empty()) return;
    struct stat file{};
    if (::stat(databasePath.c_str(), &file) != 0) return;
    char name[64];
    // For example, device 0x803 and inode 0x1a2b give "/zlvn-counters-803-1a2b"; shm_open names
    // begin with a slash.
    std::snprintf(name, sizeof name, "/%s%llx-%llx", kObjectPrefix, static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    objectName_ = name;
    // Cleanup runs before attaching, so a stale object left by a killed process for this same
    // database is unlinked and then made fresh.
    RemoveAbandoned();
    if (!Attach()) {
        std::fprintf(stderr, "device store: counters stay in this process (no shared memory %s: %s)\n",
                     objectName_.c_str(), std::strerror(errno));
    }
}

SharedCounters::~SharedCounters() { Detach(); }

// Every process that has the phone open holds a shared lock on the object; the first one
// (who gets it exclusively) clears what a killed process left, the last one removes it.
bool SharedCounters::Attach() {
    // Retries when the name vanished between open and lock. After 8 failed attempts, Attach gives
    // up with EAGAIN.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::shm_open(objectName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool locked;
        // Getting the exclusive lock means no other process holds the object. Truncating to 0 and
        // then to full size zero-fills every slot, clearing what was left behind, before the lock
        // drops to shared.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            locked = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, sizeof(Table)) == 0 && ::flock(fd, LOCK_SH) == 0;
        } else {
            locked = ::flock(fd, LOCK_SH) == 0;
        }
        if (!locked) {
            ::close(fd);
            return false;
        }
        // The last holder may have removed the name between our open and our lock.
        if (!SameObject(fd, objectName_)) {
            ::close(fd);
            continue;
        }
        struct stat object{};
        void* memory = MAP_FAILED;
        // Maps only an object at least one full table long; a shorter one makes Attach fail rather
        // than being mapped past its end.
        if (::fstat(fd, &object) == 0 && static_cast<size_t>(object.st_size) >= sizeof(Table)) {
            memory = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (memory == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        table_ = static_cast<Table*>(memory);
        return true;
    }
    errno = EAGAIN;
    return false;
}

void SharedCounters::Detach() {
    if (table_) ::munmap(table_, sizeof(Table));
    table_ = nullptr;
    if (fd_ < 0) return;
    // The exclusive lock succeeds only when no other process still holds a shared lock, so only
    // the last holder unlinks the name. Closing the descriptor releases this process's lock.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(objectName_.c_str());
    ::close(fd_);
    fd_ = -1;
}

void SharedCounters::RemoveAbandoned() {
    DIR* folder = ::opendir(kShmFolder);
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
        // Subtracting 1 leaves the terminator out of the prefix comparison.
        if (std::strncmp(entry->d_name, kObjectPrefix, sizeof kObjectPrefix - 1) != 0) continue;
        const std::string name = std::string("/") + entry->d_name;
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) continue;
        // Nobody holds it: its phone is closed. One who opened it but has not locked it
        // yet finds the name gone and makes it again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameObject(fd, name)) ::shm_unlink(name.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

bool SharedCounters::Set(std::string_view name, uint64_t value) {
    // Names are limited to 47 bytes; longer or empty names fail in both shared and local mode.
    if (name.empty() || name.size() >= kNameBytes) return false;
    std::lock_guard lock(mutex_);
    if (!table_) {
        local_[std::string(name)] = value;
        return true;
    }
    for (auto& slot : table_->slots) {
        // The first pass updates a published slot that already carries the name.
        if (slot.state.load(std::memory_order_acquire) == 2 && std::string_view(slot.name, ::strnlen(slot.name, kNameBytes)) == name) {
            slot.value.store(value, std::memory_order_relaxed);
            return true;
        }
    }
    for (auto& slot : table_->slots) {
        uint32_t free = 0;
        // Claims a free slot. A process racing for the same slot fails the exchange and moves on
        // to the next one.
        if (!slot.state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
        std::memset(slot.name, 0, kNameBytes);
        std::memcpy(slot.name, name.data(), name.size());
        slot.value.store(value, std::memory_order_relaxed);
        // The release store pairs with readers' acquire loads, so a reader that sees state 2 also
        // sees the name.
        slot.state.store(2, std::memory_order_release);
        return true;
    }
    // All 32 slots are taken.
    return false;
}

std::map<std::string, uint64_t> SharedCounters::All() const {
    std::lock_guard lock(mutex_);
    if (!table_) return local_;
    std::map<std::string, uint64_t> values;
    for (const auto& slot : table_->slots) {
        if (slot.state.load(std::memory_order_acquire) != 2) continue;
        const std::string name(slot.name, ::strnlen(slot.name, kNameBytes));
        const uint64_t value = slot.value.load(std::memory_order_relaxed);
        auto [it, added] = values.emplace(name, value);
        // Two processes racing between the search and the claim can publish the same name in
        // separate slots; All keeps the larger value.
        if (!added) it->second = std::max(it->second, value);
    }
    return values;
}

}  // namespace platform::sim::device
