/*
 * Implements named, bounded message queues whose ends are waitable objects in the shared
 * HandleTable. CreateMsgQueue either finds a live queue by name or makes a new one, and returns a
 * handle to a read or write End that shares it. Readers and writers block through
 * HandleTable::Wait on their End's signal, then take or add a message inside HandleTable::Update.
 * If another thread got there first, they wait again. Post lets the power manager write without a
 * handle and without blocking, through a weak reference that fails once every End is closed.
 */
#include "platform/sim/device/SimMessageQueues.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/HandleTable.h"

namespace platform::sim::device {

// The shared message store; its state changes only under the handle table's lock.
class SimMessageQueues::Queue {
public:
    // Zero means no limit on the number of messages; Room then reports SIZE_MAX.
    DWORD maxMessages = 0;
    // The largest single message that Write and Post accept, in bytes.
    DWORD maxBytes = 0;
    std::deque<std::string> messages;
};

// One handle's end of a queue: the reader's end is signalled while messages wait.
class SimMessageQueues::End : public Waitable {
public:
    End(std::shared_ptr<Queue> queue, bool reader) : queue(std::move(queue)), reader(reader) {}
    // A read end is signalled while any message waits, and a write end while the queue holds fewer
    // messages than its room. A bounded queue of 2 holding 2 messages leaves its writers
    // unsignalled.
    bool IsSignalled() const override { return reader ? !queue->messages.empty() : queue->messages.size() < Room(); }
    size_t Room() const { return queue->maxMessages ? queue->maxMessages : SIZE_MAX; }

    std::shared_ptr<Queue> queue;
    bool reader;
};

// Names map to weak pointers, so a named queue lives only as long as some End holds it. A later
// create with that name then gets a fresh queue.
struct SimMessageQueues::Names {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<Queue>> byName;
};

SimMessageQueues::SimMessageQueues(HandleTable& handles, Threads& threads, Faults& faults)
    : handles_(handles), threads_(threads), faults_(faults), names_(std::make_unique<Names>()) {}

SimMessageQueues::~SimMessageQueues() = default;

HANDLE SimMessageQueues::CreateMsgQueue(std::u16string_view name, const MsgQueueOptions* options) {
    if (faults_.ShouldFail("CreateMsgQueue")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    // The options must state their own size exactly, allow messages of at least one byte, and set
    // no flags beyond the two listed.
    if (!options || options->size != sizeof(MsgQueueOptions) || options->maxMessageBytes == 0 ||
        (options->flags & ~(MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN)) != 0) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard lock(names_->mutex);
        // operator[] yields an empty slot for an unknown name, and lock() gives null for an
        // expired queue, so both cases fall through to creating a new queue.
        if (!name.empty()) queue = names_->byName[std::u16string(name)].lock();
        if (!queue) {
            queue = std::make_shared<Queue>();
            // The limits are taken only when the queue is created. A second open of an existing
            // name keeps the first caller's limits, whatever its options say.
            queue->maxMessages = options->maxMessages;
            queue->maxBytes = options->maxMessageBytes;
            if (!name.empty()) names_->byName[std::u16string(name)] = queue;
        }
    }
    return handles_.Add(std::make_shared<End>(queue, options->readAccess != 0));
}

bool SimMessageQueues::ReadMsgQueue(HANDLE handle, std::span<BYTE> buffer, DWORD* bytesRead,
                                    DWORD timeoutMs, DWORD* flags) {
    auto end = handles_.GetAs<End>(handle);
    // Reading through a write end gives ERROR_ACCESS_DENIED, while a handle that is not a queue
    // end gives ERROR_INVALID_HANDLE.
    if (!end || !end->reader) {
        threads_.SetLastError(end ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return false;
    }
    if (faults_.ShouldFail("ReadMsgQueue")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    const HANDLE one[] = {handle};
    for (;;) {
        // The wait only says a message was present. The message is taken under Update, and if it
        // is gone the loop waits again with the full timeout.
        if (handles_.Wait(one, false, timeoutMs) != WAIT_OBJECT_0) {
            threads_.SetLastError(ERROR_TIMEOUT);
            return false;
        }
        bool taken = false, tooSmall = false;
        handles_.Update([&] {
            if (end->queue->messages.empty()) return;  // another reader was first
            const std::string& message = end->queue->messages.front();
            // A message larger than the buffer stays at the front. bytesRead reports the size
            // needed, so the caller can retry with a larger buffer.
            if (message.size() > buffer.size()) {
                tooSmall = true;
                if (bytesRead) *bytesRead = static_cast<DWORD>(message.size());
                return;
            }
            std::memcpy(buffer.data(), message.data(), message.size());
            if (bytesRead) *bytesRead = static_cast<DWORD>(message.size());
            if (flags) *flags = 0;
            end->queue->messages.pop_front();
            taken = true;
        });
        if (tooSmall) {
            threads_.SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        if (taken) return true;
    }
}

bool SimMessageQueues::WriteMsgQueue(HANDLE handle, std::span<const BYTE> message, DWORD timeoutMs, DWORD) {
    auto end = handles_.GetAs<End>(handle);
    if (!end || end->reader) {
        threads_.SetLastError(end ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return false;
    }
    if (faults_.ShouldFail("WriteMsgQueue")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // An oversized message is refused at once, before any waiting.
    if (message.size() > end->queue->maxBytes) {
        threads_.SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    const HANDLE one[] = {handle};
    for (;;) {
        if (handles_.Wait(one, false, timeoutMs) != WAIT_OBJECT_0) {
            threads_.SetLastError(ERROR_TIMEOUT);
            return false;
        }
        bool written = false;
        handles_.Update([&] {
            // The room is checked again under the table's lock, because another writer may have
            // filled the queue after the wait returned.
            if (end->queue->messages.size() >= end->Room()) return;
            end->queue->messages.emplace_back(reinterpret_cast<const char*>(message.data()), message.size());
            written = true;
        });
        if (written) return true;
    }
}

bool SimMessageQueues::CloseMsgQueue(HANDLE handle) {
    if (faults_.ShouldFail("CloseMsgQueue")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // The type check keeps this call from closing handles of other kinds, such as events or
    // threads. Closing drops this End's share of the queue.
    if (!handles_.GetAs<End>(handle) || !handles_.Close(handle)) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

std::weak_ptr<SimMessageQueues::Queue> SimMessageQueues::Find(HANDLE handle) {
    auto end = handles_.GetAs<End>(handle);
    // Returns an empty weak pointer for a handle that is not a queue end.
    return end ? end->queue : nullptr;
}

bool SimMessageQueues::Post(HANDLE handle, std::span<const BYTE> message) { return Post(Find(handle), message); }

bool SimMessageQueues::Post(const std::weak_ptr<Queue>& weak, std::span<const BYTE> message) {
    auto queue = weak.lock();
    // A queue whose Ends are all closed, or an oversized message, fails quietly. No last error is
    // set, because this path does not belong to any caller's call.
    if (!queue || message.size() > queue->maxBytes) return false;
    bool written = false;
    handles_.Update([&] {
        // Post never waits: a full bounded queue drops the message and returns false.
        if (queue->maxMessages && queue->messages.size() >= queue->maxMessages) return;
        queue->messages.emplace_back(reinterpret_cast<const char*>(message.data()), message.size());
        written = true;
    });
    return written;
}

}  // namespace platform::sim::device
