#pragma once
// The power-notification listener: a thread that reads the power manager's transitions
// from a message queue and tells the main window to slow the statistics refresh down
// (5000 ms) when the phone goes unattended and to speed it up (500 ms) at full power.
// Shared between the power object (which stops it) and its thread (which runs it); the
// last of the two to let go closes the stop event.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Object.h"
#include "platform/Types.h"

namespace platform {
class MessageQueues;
class Power;
class Threads;
}  // namespace platform

inline constexpr char16_t kPowerQueueName[] = u"ZLVN_PWR_NOT_Q";
inline constexpr platform::DWORD kPowerQueueMaxMessages = 3;
inline constexpr platform::DWORD kPowerQueueMaxMessageBytes = 4096;
inline constexpr platform::DWORD kPowerQueueReadBytes = 16384;
inline constexpr platform::DWORD kPowerNotifications = 3;  // transitions and resumes
inline constexpr platform::WPARAM kStatsIntervalUnattendedMs = 5000;
inline constexpr platform::WPARAM kStatsIntervalFullPowerMs = 500;

class TZLVNPowerListener {
  public:
    // Uses the installed services; `senderName` is the source of its log lines.
    explicit TZLVNPowerListener(const std::string& senderName);
    ~TZLVNPowerListener();

    // Creates the stop event and the thread; the thread handle, or 0 when either failed.
    // The thread keeps `self` alive until it ends.
    static platform::HANDLE Start(const std::shared_ptr<TZLVNPowerListener>& self,
                                  platform::DWORD stackSize);
    // Any thread; the listener leaves its loop at its next wake-up.
    void Stop();

  private:
    void Run();
    // Handles one power broadcast record.
    void Handle(const uint8_t* record, platform::DWORD bytes);
    void Notify(const std::u16string& line, platform::WPARAM intervalMs);

    platform::Threads* Threads;
    platform::MessageQueues* Queues;
    platform::Power* PowerManager;
    platform::HANDLE StopEvent = 0;
    platform::DWORD Last;
    TZLVNBase Sender;
};
