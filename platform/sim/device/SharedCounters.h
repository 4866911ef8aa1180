#pragma once
// Counters the running program keeps for `zlvn-device status` (idle-timer resets, LED
// switches). They move several times a second while the program merely runs, so they
// are kept in shared memory named after the phone database (by device and inode), never
// in the database itself: an idle phone's files stay still. Other processes that open
// the same phone see them; they live as long as some process has the phone open, and
// the last one to close it removes them. Where shared memory cannot be had they stay in
// this process, and another one sees none.
//
// Names are the DeviceStore's ("counter.idle"); values are unsigned. Thread-safe, and
// safe between processes: each value is one atomic word, each slot's name is written
// before the slot is published.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::sim::device {

class SharedCounters {
public:
    static constexpr std::string_view kPrefix = "counter.";
    static constexpr size_t kSlots = 32;
    static constexpr size_t kNameBytes = 48;

    static bool Holds(std::string_view name) { return name.substr(0, kPrefix.size()) == kPrefix; }

    // `databasePath` must exist; empty: this process only.
    explicit SharedCounters(const std::string& databasePath);
    ~SharedCounters();
    SharedCounters(const SharedCounters&) = delete;
    SharedCounters& operator=(const SharedCounters&) = delete;

    // False when the name is too long or every slot is taken.
    bool Set(std::string_view name, uint64_t value);
    std::map<std::string, uint64_t> All() const;

    // Whether other processes can see the counters; the shared-memory object's name.
    bool Shared() const { return table_ != nullptr; }
    const std::string& ObjectName() const { return objectName_; }

    // Removes counter objects of phones that nobody has open (left by killed processes).
    static void RemoveAbandoned();

private:
    struct Table;

    bool Attach();
    void Detach();

    std::string objectName_;
    int fd_ = -1;
    Table* table_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, uint64_t> local_;
};

}  // namespace platform::sim::device
