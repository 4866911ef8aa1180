#pragma once
// The message loop of the simulated phone, shared by the real-time loop (zelvanet without
// a GUI, the tools) and the virtual-time loop of tests; they differ only in where time
// comes from. Window procedures and timers run on the main thread (the one that built
// the loop) while it pumps; other threads only queue.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/MessageLoop.h"

namespace platform::sim {

class SimMessageLoop : public MessageLoop {
public:
    SimMessageLoop();
    ~SimMessageLoop() override;

    HWND CreateWindowHandle(WindowProc proc, std::u16string className,
                            std::u16string title) override;
    void DestroyWindowHandle(HWND window) override;
    bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
    TimerId SetTimer(DWORD periodMs, TimerProc proc) override;
    bool KillTimer(TimerId id) override;
    void ProcessMessages(bool modal = false) override;
    void ProcessPaintMessages() override;
    int Run() override;
    void Quit(int exitCode) override;
    bool IsMainThread() const override;

    // A window by its class name and title (either may be empty to match any); 0 if none.
    HWND FindWindow(std::u16string_view className, std::u16string_view title) const;
    void SetMainThread(std::thread::id id) { mainThread_ = id; }
    // Messages queued and not yet handled (posts and cross-thread sends).
    size_t PendingCountForTesting() const;
    size_t TimerCountForTesting() const;

protected:
    // Milliseconds on the loop's clock.
    virtual uint64_t Now() = 0;
    // How long Run may sleep when idle: until the next timer on a real clock, without
    // limit on a virtual one (its time moves only when a test advances it).
    virtual std::optional<uint64_t> IdleWaitMs(uint64_t nextDue) = 0;
    std::optional<uint64_t> NextTimerDue() const;

private:
    struct Window {
        WindowProc proc;
        std::u16string className;
        std::u16string title;
    };
    struct Message {
        HWND window;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Sent {
        Message message;
        LRESULT result = 0;
        bool done = false;
    };
    struct Timer {
        DWORD period;
        std::shared_ptr<TimerProc> proc;
        uint64_t due;
        uint64_t seq;
        bool running = false;  // its proc is on the stack: a nested pump must not re-enter it
    };

    LRESULT Dispatch(const Message& m);
    // Handles queued sends and posts until none are left; true when any was handled.
    bool DrainQueues();
    void FireDueTimers();

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the main thread, in Run
    std::condition_variable answered_; // senders waiting for their answer
    std::map<HWND, std::shared_ptr<Window>> windows_;
    std::deque<Message> posted_;
    std::deque<std::shared_ptr<Sent>> sent_;
    std::map<TimerId, Timer> timers_;
    HWND nextWindow_ = 0x10000;
    TimerId nextTimer_ = 1;
    uint64_t timerSeq_ = 0;
    bool quitting_ = false;
    int exitCode_ = 0;
    std::thread::id mainThread_;
};

}  // namespace platform::sim
