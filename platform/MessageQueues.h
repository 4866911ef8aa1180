#pragma once
// Point-to-point message queues: a named queue with one reader, fed by the power
// manager. A queue handle is waitable (signalled while a message is waiting).
#include <span>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// Queue options, 20 bytes: @0 u32 size (must be 20), @4 u32 flags (1 = no pre-commit,
// 2 = allow broken), @8 u32 most messages (0 = no limit), @12 u32 most bytes per message,
// @16 u32 read access (1 = this handle reads, 0 = it writes).
struct MsgQueueOptions {
    DWORD size;
    DWORD flags;
    DWORD maxMessages;
    DWORD maxMessageBytes;
    DWORD readAccess;
};
static_assert(sizeof(MsgQueueOptions) == 20);

inline constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x00000001;
inline constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x00000002;

class MessageQueues {
public:
    virtual ~MessageQueues() = default;
    // 0 on failure (bad options: ERROR_INVALID_PARAMETER).
    virtual HANDLE CreateMsgQueue(std::u16string_view name, const MsgQueueOptions* options) = 0;
    // Reads one message into `buffer`; waits up to `timeoutMs` (INFINITE allowed) for one.
    // A message longer than the buffer: false, ERROR_INSUFFICIENT_BUFFER, message kept.
    // No message within the time: false, ERROR_TIMEOUT.
    virtual bool ReadMsgQueue(HANDLE queue, std::span<BYTE> buffer, DWORD* bytesRead,
                              DWORD timeoutMs, DWORD* flags) = 0;
    // A full queue: false, ERROR_INSUFFICIENT_BUFFER (no pre-commit) or waits.
    virtual bool WriteMsgQueue(HANDLE queue, std::span<const BYTE> message, DWORD timeoutMs,
                               DWORD flags) = 0;
    virtual bool CloseMsgQueue(HANDLE queue) = 0;
};

}  // namespace platform
