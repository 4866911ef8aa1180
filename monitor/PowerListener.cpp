/*
 * Runs the power-notification thread. Start creates the stop event and a thread whose body holds a
 * shared_ptr copy, so the listener outlives the power object if the thread does. Run opens a named
 * queue, subscribes to power notifications and waits on the stop event and the queue together;
 * each record goes to Handle, which reports only changes between unattended and full power and
 * sends the new statistics interval to the main window through Notify. Stop only sets the event.
 */
#include "monitor/PowerListener.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/ThreadHandles.h"
#include "platform/MessageLoop.h"
#include "platform/MessageQueues.h"
#include "platform/Platform.h"
#include "platform/Power.h"
#include "platform/Threads.h"

TZLVNPowerListener::TZLVNPowerListener(const std::string& senderName)
    : Threads(platform::Sys().threads),
      Queues(platform::Sys().queues),
      PowerManager(platform::Sys().power),
      Last(platform::POWER_STATE_ON) {
    Sender.Name = senderName;
}

TZLVNPowerListener::~TZLVNPowerListener() {
    if (StopEvent != 0 && Threads) Threads->CloseHandle(StopEvent);
}

platform::HANDLE TZLVNPowerListener::Start(const std::shared_ptr<TZLVNPowerListener>& self,
                                           platform::DWORD stackSize) {
    // No thread when any service is missing.
    if (!self->Threads || !self->Queues || !self->PowerManager) return 0;
    self->StopEvent = self->Threads->CreateEvent(false, false, u"");
    if (self->StopEvent == 0) return 0;
    return self->Threads->CreateThread(
        [keep = self]() mutable {
            keep->Run();
            // Let go here rather than whenever the platform drops the thread's body.
            keep.reset();
            return platform::DWORD(0);
        },
        stackSize);
}

void TZLVNPowerListener::Stop() {
    // Before Start, or after a failed one, StopEvent is 0 and this does nothing.
    if (StopEvent != 0 && Threads) Threads->SetEvent(StopEvent);
}

void TZLVNPowerListener::Run() {
    const platform::MsgQueueOptions options{sizeof(platform::MsgQueueOptions),
                                            platform::MSGQUEUE_NOPRECOMMIT, kPowerQueueMaxMessages,
                                            kPowerQueueMaxMessageBytes, 1};
    const platform::HANDLE queue = Queues->CreateMsgQueue(kPowerQueueName, &options);
    // Both 0 and INVALID_HANDLE_VALUE count as failure.
    if (queue == 0 || queue == platform::INVALID_HANDLE_VALUE) return;
    const platform::HANDLE notifications =
        PowerManager->RequestPowerNotifications(queue, kPowerNotifications);
    if (notifications == 0) {
        Queues->CloseMsgQueue(queue);
        return;
    }
    std::vector<uint8_t> buffer(kPowerQueueReadBytes);
    // The stop event is index 0, so WAIT_OBJECT_0 + 1 means the queue.
    const std::array<platform::HANDLE, 2> waitOn{StopEvent, queue};
    for (;;) {
        const platform::DWORD woke = Threads->WaitForMultipleObjects(waitOn, false, platform::INFINITE);
        if (woke != platform::WAIT_OBJECT_0 + 1) break;  // the stop event, or a failed wait
        platform::DWORD bytes = 0;
        platform::DWORD flags = 0;
        // The queue is signalled, so a message is there; no wait that could outlast a stop.
        if (Queues->ReadMsgQueue(queue, buffer, &bytes, 0, &flags)) Handle(buffer.data(), bytes);
    }
    // Unsubscribes before the queue it delivers to is closed.
    PowerManager->StopPowerNotifications(notifications);
    Queues->CloseMsgQueue(queue);
}

void TZLVNPowerListener::Handle(const uint8_t* record, platform::DWORD bytes) {
    // Fewer than 8 bytes cannot hold the message and flags words.
    if (bytes < 8) return;
    platform::DWORD message;
    platform::DWORD flags;
    std::memcpy(&message, record, 4);
    std::memcpy(&flags, record + 4, 4);
    // Every other notification, resumes included, is ignored.
    if (message != platform::PBT_TRANSITION) return;
    // When the flags carry both bits, a listener at full power goes unattended and an unattended
    // one returns to full power.
    if (Last != platform::POWER_STATE_UNATTENDED && (flags & platform::POWER_STATE_UNATTENDED)) {
        Last = platform::POWER_STATE_UNATTENDED;
        Notify(u"Switched to unattended mode", kStatsIntervalUnattendedMs);
    } else if (Last != platform::POWER_STATE_ON && (flags & platform::POWER_STATE_ON)) {
        Last = platform::POWER_STATE_ON;
        Notify(u"Switched to full power", kStatsIntervalFullPowerMs);
    }
}

void TZLVNPowerListener::Notify(const std::u16string& line, platform::WPARAM intervalMs) {
    LogFromThread(&Sender, line, 0);
    // Read at each send: shut-down clears the handle before the window goes.
    const platform::HWND window = MainWindowHandle();
    if (window != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->SendMessage(window, WM_ZLVN_STATS_INTERVAL, intervalMs, 0);
}
