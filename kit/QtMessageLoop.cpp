/*
 * Emulates the platform's window handles, posted and sent messages and timers on one Qt object
 * living on the GUI thread. Handles are counters mapped to a procedure, class and title under one
 * mutex. PostMessage queues a custom event that the receiver dispatches later. SendMessage from
 * another thread queues a PendingSend, wakes the receiver and blocks until the GUI thread has run
 * it. Timers are QTimers parented to the receiver and keyed by id, and the destructor releases
 * blocked senders before the receiver goes.
 */
#include "kit/QtMessageLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kit {
namespace {

QtMessageLoop* gInstance = nullptr;

// kPostedMessage carries one message; kSendWakeup only tells the receiver to drain the send queue.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSendWakeup = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
    PostedMessage(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp)
        : QEvent(kPostedMessage), window(w), msg(m), wParam(wp), lParam(lp) {}
    platform::HWND window;
    platform::UINT msg;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

}  // namespace

// Lives on the GUI thread and turns posted events back into window messages.
class QtMessageLoop::Receiver : public QObject {
public:
    explicit Receiver(QtMessageLoop* loop) : loop_(loop) {}
    bool event(QEvent* e) override {
        if (e->type() == kPostedMessage) {
            auto* m = static_cast<PostedMessage*>(e);
            // A WM_QUIT posted to window 0, or to a handle destroyed since, ends the Qt loop with
            // wParam as the exit code; for a live window it reaches the procedure like any other
            // message.
            if (m->msg == platform::WM_QUIT && !loop_->IsWindow(m->window)) {
                loop_->Quit(static_cast<int>(m->wParam));
            } else {
                loop_->Dispatch(m->window, m->msg, m->wParam, m->lParam);
            }
            return true;
        }
        if (e->type() == kSendWakeup) {
            // One wakeup drains every queued send, so later wakeups may find the queue empty and
            // return at once.
            loop_->HandlePendingSends();
            return true;
        }
        return QObject::event(e);
    }

private:
    QtMessageLoop* loop_;
};

QtMessageLoop::QtMessageLoop()
    : receiver_(std::make_unique<Receiver>(this)), mainThread_(std::this_thread::get_id()) {
    gInstance = this;
}

QtMessageLoop::~QtMessageLoop() {
    {
        // Senders blocked on us get 0 rather than waiting for ever.
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Marking every queued send done releases its waiting thread with the default result 0.
        for (auto& send : sends_) send->done = true;
        sends_.clear();
        windows_.clear();
    }
    sendDone_.notify_all();
    // Clearing the map only drops the ids; the QTimer objects are children of the receiver and are
    // deleted with it.
    timers_.clear();  // the receiver owns the timers
    if (gInstance == this) gInstance = nullptr;
}

QtMessageLoop* QtMessageLoop::Instance() { return gInstance; }

platform::HWND QtMessageLoop::CreateWindowHandle(platform::WindowProc proc,
                                                 std::u16string className,
                                                 std::u16string title) {
    std::lock_guard lock(mutex_);
    // Handles count up from 0x10000, so 0 stays free to mean no window.
    const platform::HWND handle = nextWindow_++;
    windows_[handle] = Window{std::make_shared<platform::WindowProc>(std::move(proc)),
                              std::move(className), std::move(title)};
    return handle;
}

void QtMessageLoop::DestroyWindowHandle(platform::HWND window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

bool QtMessageLoop::IsWindow(platform::HWND window) const {
    std::lock_guard lock(mutex_);
    return windows_.count(window) != 0;
}

void QtMessageLoop::SetWindowTitle(platform::HWND window, std::u16string title) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.title = std::move(title);
}

platform::HWND QtMessageLoop::FindWindow(const std::u16string& className,
                                         const std::u16string& title) const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, w] : windows_)
        if (w.className == className && w.title == title) return handle;
    return 0;
}

bool QtMessageLoop::PostMessage(platform::HWND window, platform::UINT msg,
                                platform::WPARAM wParam, platform::LPARAM lParam) {
    // Posting under the lock: the destructor takes it before the receiver goes.
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    // A thread message (window 0) carries only WM_QUIT here.
    if (window == 0 ? msg != platform::WM_QUIT : windows_.count(window) == 0) return false;
    QCoreApplication::postEvent(receiver_.get(), new PostedMessage(window, msg, wParam, lParam));
    return true;
}

platform::LRESULT QtMessageLoop::SendMessage(platform::HWND window, platform::UINT msg,
                                             platform::WPARAM wParam, platform::LPARAM lParam) {
    // On the GUI thread the procedure runs at once without queueing, so a send from a window
    // procedure does not wait on its own thread.
    if (IsMainThread()) return Dispatch(window, msg, wParam, lParam);
    auto send = std::make_shared<PendingSend>(PendingSend{window, msg, wParam, lParam});
    std::unique_lock lock(mutex_);
    if (closing_ || windows_.count(window) == 0) return 0;
    sends_.push_back(send);
    QCoreApplication::postEvent(receiver_.get(), new QEvent(kSendWakeup));
    // The wait releases the mutex; the predicate covers spurious wakeups and sees done set either
    // by HandlePendingSends or by the destructor.
    sendDone_.wait(lock, [&] { return send->done; });
    return send->result;
}

void QtMessageLoop::HandlePendingSends() {
    for (;;) {
        std::shared_ptr<PendingSend> send;
        {
            std::lock_guard lock(mutex_);
            // The lock is dropped before dispatching, so a procedure can create windows, post or
            // send without blocking on this mutex.
            if (sends_.empty()) return;
            send = sends_.front();
            sends_.pop_front();
        }
        platform::LRESULT result = 0;
        try {
            result = Dispatch(send->window, send->msg, send->wParam, send->lParam);
        } catch (...) {
            // The sender must not hang; the error goes on on this thread.
            {
                std::lock_guard lock(mutex_);
                send->done = true;
            }
            sendDone_.notify_all();
            throw;
        }
        {
            std::lock_guard lock(mutex_);
            send->result = result;
            send->done = true;
        }
        sendDone_.notify_all();
    }
}

platform::LRESULT QtMessageLoop::Dispatch(platform::HWND window, platform::UINT msg,
                                          platform::WPARAM wParam, platform::LPARAM lParam) {
    std::shared_ptr<platform::WindowProc> proc;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return 0;
        proc = it->second.proc;  // keeps the procedure alive if the window goes meanwhile
    }
    // An empty procedure gives 0, as does a missing window or a procedure that returns no value.
    if (!proc || !*proc) return 0;
    return (*proc)(msg, wParam, lParam).value_or(0);
}

platform::TimerId QtMessageLoop::SetTimer(platform::DWORD periodMs, platform::TimerProc proc) {
    if (!IsMainThread() || !proc) return 0;
    const platform::TimerId id = nextTimer_++;
    // Skipping 0 on wraparound keeps 0 as the failure value that SetTimer returns off the GUI
    // thread or for an empty procedure.
    if (nextTimer_ == 0) nextTimer_ = 1;
    auto* timer = new QTimer(receiver_.get());
    // A zero period would spin the GUI thread; the shortest one is a millisecond.
    timer->setInterval(static_cast<int>(std::clamp<platform::DWORD>(periodMs, 1, INT32_MAX)));
    // The lambda owns the callback and uses the timer as its context, so the connection ends when
    // the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [proc = std::move(proc)] { proc(); });
    timers_[id] = timer;
    timer->start();
    return id;
}

bool QtMessageLoop::KillTimer(platform::TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    QTimer* timer = it->second;
    timers_.erase(it);
    timer->stop();
    // The timer's own callback may be the caller.
    timer->deleteLater();
    return true;
}

void QtMessageLoop::ProcessMessages(bool modal) {
    // Qt's window modality already keeps input away from other windows, so both
    // variants dispatch everything that is pending.
    (void)modal;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Draining sends after the Qt events also runs any send queued while those events were being
    // handled.
    HandlePendingSends();
}

void QtMessageLoop::ProcessPaintMessages() {
    // repaint paints synchronously, so every visible top-level window has been painted when this
    // returns.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
}

int QtMessageLoop::Run() { return QCoreApplication::exec(); }

void QtMessageLoop::Quit(int exitCode) { QCoreApplication::exit(exitCode); }

bool QtMessageLoop::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace kit
