#include "sharing/ClientList.h"

#include <algorithm>

#include "platform/Platform.h"

namespace {

uint64_t KeyOf(const platform::ClientRow& row) {
    uint64_t key = 0;
    for (uint8_t byte : row.Mac) key = key << 8 | byte;
    return key;
}

}  // namespace

void TClientList::Clear() {
    entries_.clear();
    previous_.clear();
    havePrevious_ = false;
}

bool TClientList::Refresh(uint32_t now) {
    // Two reports in one tick leave no time to measure a rate over: the first one's
    // figures stand rather than rates of zero.
    if (havePrevious_ && now == previousTick_) return true;
    platform::ClientTable* table = platform::IsInstalled() ? platform::Sys().clients : nullptr;
    if (!table || !table->GetClientTable(rows_)) {
        rows_.clear();
        entries_.clear();
        return false;
    }
    const double seconds = havePrevious_ ? static_cast<uint32_t>(now - previousTick_) / 1000.0 : 0;
    current_.clear();
    // Assigned in place: the names keep the storage they had.
    entries_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        const platform::ClientRow& row = rows_[i];
        TClientEntry& entry = entries_[i];
        entry.Row = row;
        entry.RateIn = entry.RateOut = 0;
        const uint64_t key = KeyOf(row);
        current_.push_back({key, row.BytesIn, row.BytesOut});
        auto it = std::lower_bound(previous_.begin(), previous_.end(), key,
                                   [](const Sample& s, uint64_t k) { return s.key < k; });
        // Counters that went back belong to a client that came again: no rate yet.
        if (seconds > 0 && it != previous_.end() && it->key == key && row.BytesIn >= it->in &&
            row.BytesOut >= it->out) {
            entry.RateIn = (row.BytesIn - it->in) / seconds;
            entry.RateOut = (row.BytesOut - it->out) / seconds;
        }
    }
    std::sort(current_.begin(), current_.end(), [](const Sample& a, const Sample& b) { return a.key < b.key; });
    previous_.swap(current_);
    previousTick_ = now;
    havePrevious_ = true;
    // Newest activity first: the smallest age (the tick count wraps, ages do not).
    std::sort(entries_.begin(), entries_.end(), [now](const TClientEntry& a, const TClientEntry& b) {
        const uint32_t ageA = now - a.Row.LastActiveTick, ageB = now - b.Row.LastActiveTick;
        if (ageA != ageB) return ageA < ageB;
        return KeyOf(a.Row) < KeyOf(b.Row);
    });
    return true;
}

uint32_t TClientList::ConnectedCount() const {
    return static_cast<uint32_t>(std::count_if(entries_.begin(), entries_.end(), [](const TClientEntry& e) {
        return e.Row.Address != 0 && !e.Row.Blocked;
    }));
}

uint64_t TClientList::ConnectedBytes() const {
    uint64_t bytes = 0;
    for (const TClientEntry& e : entries_)
        if (e.Row.Address != 0 && !e.Row.Blocked) bytes += e.Row.BytesIn + e.Row.BytesOut;
    return bytes;
}
