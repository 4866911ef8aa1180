#pragma once
// Window messages and window-less timers: the one way worker threads reach the main
// (user-interface) thread, and the only source of timer callbacks.
//
// Contract:
// - window procedures and timer procedures run on the main thread only, and only
//   while it pumps (Run, ProcessMessages);
// - SendMessage from a worker blocks until the main thread has handled the message;
//   from the main thread it calls the window procedure directly;
// - PostMessage queues and returns at once, from any thread.
#include <functional>
#include <optional>
#include <string>

#include "platform/Types.h"

namespace platform {

// Returns the message's result, or nullopt to leave it to default processing.
using WindowProc = std::function<std::optional<LRESULT>(UINT msg, WPARAM wParam, LPARAM lParam)>;
using TimerProc = std::function<void()>;

inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

class MessageLoop {
public:
    virtual ~MessageLoop() = default;

    // A message target; `className` and `title` let another process find a top-level window.
    virtual HWND CreateWindowHandle(WindowProc proc, std::u16string className,
                                    std::u16string title) = 0;
    virtual void DestroyWindowHandle(HWND window) = 0;

    virtual bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Unhandled and unknown windows answer 0.
    virtual LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // A timer without a window; the id is chosen here and is never 0 (0 = failure).
    virtual TimerId SetTimer(DWORD periodMs, TimerProc proc) = 0;
    virtual bool KillTimer(TimerId id) = 0;

    // Handles what is pending now (messages, due timers, cross-thread sends) and returns.
    // `modal` selects the variant used inside a modal loop.
    virtual void ProcessMessages(bool modal = false) = 0;
    // Handles pending paint requests only; used to show a line while the main thread is busy.
    virtual void ProcessPaintMessages() = 0;

    // Runs until Quit; returns its code.
    virtual int Run() = 0;
    virtual void Quit(int exitCode) = 0;

    virtual bool IsMainThread() const = 0;
};

}  // namespace platform
