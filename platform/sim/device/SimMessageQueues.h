#pragma once
// Point-to-point message queues on the phone's handle table, so that a queue handle
// can be waited on together with events and threads. Queues with the same name are
// one queue; each CreateMsgQueue gives its own read or write end.
//
// Faults: "CreateMsgQueue", "ReadMsgQueue", "WriteMsgQueue", "CloseMsgQueue".
#include <memory>
#include <string>

#include "platform/MessageQueues.h"

namespace platform {
class Threads;
}

namespace platform::sim {
class Faults;
class HandleTable;
}  // namespace platform::sim

namespace platform::sim::device {

class SimMessageQueues : public MessageQueues {
public:
    SimMessageQueues(HandleTable& handles, Threads& threads, Faults& faults);
    ~SimMessageQueues() override;

    HANDLE CreateMsgQueue(std::u16string_view name, const MsgQueueOptions* options) override;
    bool ReadMsgQueue(HANDLE queue, std::span<BYTE> buffer, DWORD* bytesRead, DWORD timeoutMs,
                      DWORD* flags) override;
    bool WriteMsgQueue(HANDLE queue, std::span<const BYTE> message, DWORD timeoutMs,
                       DWORD flags) override;
    bool CloseMsgQueue(HANDLE queue) override;

    // Used by the power manager: writes to the queue behind `queue` without a handle of
    // its own. False when the queue is gone or full.
    bool Post(HANDLE queue, std::span<const BYTE> message);
    // A weak reference to the queue behind a handle, for writers that outlive it.
    class Queue;
    std::weak_ptr<Queue> Find(HANDLE queue);
    bool Post(const std::weak_ptr<Queue>& queue, std::span<const BYTE> message);

private:
    class End;

    HandleTable& handles_;
    Threads& threads_;
    Faults& faults_;
    struct Names;
    std::unique_ptr<Names> names_;
};

}  // namespace platform::sim::device
