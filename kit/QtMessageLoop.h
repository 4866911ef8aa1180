#pragma once
// The platform's window messages and window-less timers on top of the Qt event loop.
// Created once on the GUI thread after the QApplication; window procedures, timer
// procedures and cross-thread sends all run on that thread while Qt dispatches events.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MessageLoop.h"

class QObject;
class QTimer;

namespace kit {

class QtMessageLoop : public platform::MessageLoop {
public:
    QtMessageLoop();
    ~QtMessageLoop() override;

    // The loop of this process, or nullptr before one exists.
    static QtMessageLoop* Instance();

    platform::HWND CreateWindowHandle(platform::WindowProc proc, std::u16string className,
                                      std::u16string title) override;
    void DestroyWindowHandle(platform::HWND window) override;
    bool PostMessage(platform::HWND window, platform::UINT msg, platform::WPARAM wParam,
                     platform::LPARAM lParam) override;
    platform::LRESULT SendMessage(platform::HWND window, platform::UINT msg,
                                  platform::WPARAM wParam, platform::LPARAM lParam) override;
    // GUI thread only (Qt timers live on the thread that starts them); 0 elsewhere.
    platform::TimerId SetTimer(platform::DWORD periodMs, platform::TimerProc proc) override;
    bool KillTimer(platform::TimerId id) override;
    void ProcessMessages(bool modal = false) override;
    void ProcessPaintMessages() override;
    int Run() override;
    void Quit(int exitCode) override;
    bool IsMainThread() const override;

    bool IsWindow(platform::HWND window) const;
    void SetWindowTitle(platform::HWND window, std::u16string title);
    // First live handle with this class and title, 0 when there is none.
    platform::HWND FindWindow(const std::u16string& className, const std::u16string& title) const;

private:
    struct Window {
        std::shared_ptr<platform::WindowProc> proc;
        std::u16string className;
        std::u16string title;
    };
    struct PendingSend {
        platform::HWND window;
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        platform::LRESULT result = 0;
        bool done = false;
    };
    class Receiver;

    platform::LRESULT Dispatch(platform::HWND window, platform::UINT msg, platform::WPARAM wParam,
                               platform::LPARAM lParam);
    void HandlePendingSends();

    mutable std::mutex mutex_;
    std::condition_variable sendDone_;
    std::map<platform::HWND, Window> windows_;
    std::deque<std::shared_ptr<PendingSend>> sends_;
    platform::HWND nextWindow_ = 0x10000;
    bool closing_ = false;

    std::map<platform::TimerId, QTimer*> timers_;
    platform::TimerId nextTimer_ = 1;
    std::unique_ptr<QObject> receiver_;
    std::thread::id mainThread_;
};

}  // namespace kit
