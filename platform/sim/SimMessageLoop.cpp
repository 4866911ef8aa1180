/*
 * Keeps windows, posted messages, cross-thread sends and timers in maps and queues under one
 * mutex, and runs window procedures and timer procs only on the main thread while it pumps. Other
 * threads queue a post or a send and wake the main thread through wake_; a sender then waits on
 * answered_ until the main thread records its answer. Each pump drains sends before posts, fires
 * the timers that are due, then drains again. Procedures are called with the mutex released, so
 * they may post, send, set timers or pump again.
 */
#include "platform/sim/SimMessageLoop.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace platform::sim {

SimMessageLoop::SimMessageLoop() : mainThread_(std::this_thread::get_id()) {}

SimMessageLoop::~SimMessageLoop() {
    // Senders still waiting get the "unhandled" answer instead of blocking forever.
    std::lock_guard lock(mutex_);
    // Marking them done makes each waiting SendMessage return its result, which is still 0.
    for (auto& s : sent_) s->done = true;
    sent_.clear();
    answered_.notify_all();
}

bool SimMessageLoop::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

HWND SimMessageLoop::CreateWindowHandle(WindowProc proc, std::u16string className,
                                        std::u16string title) {
    std::lock_guard lock(mutex_);
    HWND h = nextWindow_;
    // Handles step by 4 from 0x10000, so none is 0, the value FindWindow returns for no match.
    nextWindow_ += 4;
    windows_[h] = std::make_shared<Window>(Window{std::move(proc), std::move(className),
                                                  std::move(title)});
    return h;
}

void SimMessageLoop::DestroyWindowHandle(HWND window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

HWND SimMessageLoop::FindWindow(std::u16string_view className, std::u16string_view title) const {
    std::lock_guard lock(mutex_);
    // The map is ordered by handle, so among several matches the earliest-made window wins.
    for (const auto& [h, w] : windows_)
        if ((className.empty() || w->className == className) &&
            (title.empty() || w->title == title))
            return h;
    return 0;
}

bool SimMessageLoop::PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Notified under the lock: once the main thread has seen the message it may end the
    // loop and destroy it, which must not happen while the poster still touches it.
    std::lock_guard lock(mutex_);
    // A post to a destroyed or unknown window fails instead of being queued.
    if (!windows_.count(window)) return false;
    posted_.push_back(Message{window, msg, wParam, lParam});
    wake_.notify_all();
    return true;
}

LRESULT SimMessageLoop::SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Message m{window, msg, wParam, lParam};
    // On the main thread the procedure runs at once; queuing would wait forever, since only this
    // thread answers sends.
    if (IsMainThread()) return Dispatch(m);
    auto sent = std::make_shared<Sent>();
    sent->message = m;
    std::unique_lock lock(mutex_);
    if (!windows_.count(window)) return 0;
    sent_.push_back(sent);
    wake_.notify_all();
    // Blocks until the main thread's drain or the destructor marks this send done.
    answered_.wait(lock, [&] { return sent->done; });
    return sent->result;
}

LRESULT SimMessageLoop::Dispatch(const Message& m) {
    std::shared_ptr<Window> w;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(m.window);
        if (it == windows_.end()) return 0;
        // The copied shared pointer keeps the window alive while its procedure runs unlocked, even
        // if the procedure destroys its own handle.
        w = it->second;
    }
    if (!w->proc) return 0;
    return w->proc(m.msg, m.wParam, m.lParam).value_or(0);
}

TimerId SimMessageLoop::SetTimer(DWORD periodMs, TimerProc proc) {
    uint64_t now = Now();
    std::lock_guard lock(mutex_);
    TimerId id = nextTimer_++;
    // A zero period becomes 1 ms; the first firing is one period from now.
    DWORD period = std::max<DWORD>(periodMs, 1);
    timers_[id] = Timer{period, std::make_shared<TimerProc>(std::move(proc)), now + period,
                        timerSeq_++};
    wake_.notify_all();
    return id;
}

bool SimMessageLoop::KillTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    return timers_.erase(id) > 0;
}

std::optional<uint64_t> SimMessageLoop::NextTimerDue() const {
    std::lock_guard lock(mutex_);
    std::optional<uint64_t> next;
    // Timers whose proc is on the stack are skipped, since they cannot fire until it returns.
    for (const auto& [id, t] : timers_)
        if (!t.running && (!next || t.due < *next)) next = t.due;
    return next;
}

size_t SimMessageLoop::PendingCountForTesting() const {
    std::lock_guard lock(mutex_);
    return posted_.size() + sent_.size();
}

size_t SimMessageLoop::TimerCountForTesting() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

bool SimMessageLoop::DrainQueues() {
    bool any = false;
    for (;;) {
        std::shared_ptr<Sent> sent;
        std::optional<Message> posted;
        {
            std::lock_guard lock(mutex_);
            // Sends go before posts, so blocked senders are answered first; one message is taken
            // per pass and handled outside the lock.
            if (!sent_.empty()) {
                sent = sent_.front();
                sent_.pop_front();
            } else if (!posted_.empty()) {
                posted = posted_.front();
                posted_.pop_front();
            } else {
                return any;
            }
        }
        any = true;
        if (sent) {
            LRESULT r = Dispatch(sent->message);
            std::lock_guard lock(mutex_);
            sent->result = r;
            sent->done = true;
            answered_.notify_all();
        } else {
            Dispatch(*posted);
        }
    }
}

void SimMessageLoop::FireDueTimers() {
    uint64_t now = Now();
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, TimerId>> due;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, t] : timers_)
            if (t.due <= now) due.push_back({{t.due, t.seq}, id});
    }
    // Sorting by due time, then by the order the timers were set, fires late timers in the order
    // they would have fired.
    std::sort(due.begin(), due.end());
    for (const auto& [order, id] : due) {
        std::shared_ptr<TimerProc> proc;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            if (it == timers_.end() || it->second.due > now) continue;  // killed or reset meanwhile
            Timer& t = it->second;
            // Still running further up the stack: it fires (late, once) when it returns.
            if (t.running) continue;
            // A late timer fires once and keeps its phase, as the phone's timers do.
            t.due += (now - t.due) / t.period * t.period + t.period;
            // In the step above, due 100, period 30 and now 175 give (75 / 30) * 30 + 30 = 90, so
            // the next due is 190, on the 100, 130, 160 grid, and the missed 130 and 160 are not
            // replayed.
            t.running = true;
            proc = t.proc;
        }
        // Done clears the running mark when the proc returns or throws; if the proc killed its own
        // timer there is nothing left to clear.
        struct Done {
            SimMessageLoop* loop;
            TimerId id;
            ~Done() {
                std::lock_guard lock(loop->mutex_);
                auto it = loop->timers_.find(id);
                if (it != loop->timers_.end()) it->second.running = false;
            }
        } done{this, id};
        if (*proc) (*proc)();
    }
}

// The modal flag makes no difference here; the second drain handles what the timers posted or what
// arrived while they ran.
void SimMessageLoop::ProcessMessages(bool) {
    DrainQueues();
    FireDueTimers();
    DrainQueues();
}

void SimMessageLoop::ProcessPaintMessages() {
    // Nothing is painted on the window-less phone.
}

int SimMessageLoop::Run() {
    auto quitAsked = [this] {
        std::lock_guard lock(mutex_);
        return quitting_;
    };
    for (;;) {
        // A quit asked by a message ends the loop before timers already due run.
        DrainQueues();
        if (!quitAsked()) {
            FireDueTimers();
            DrainQueues();
        }
        // Holding the lock from the quit check until the wait means a post or Quit arriving in
        // between is seen by the ready check.
        std::unique_lock lock(mutex_);
        if (quitting_) {
            // The flag is cleared so the loop can be run again later.
            quitting_ = false;
            return exitCode_;
        }
        if (!posted_.empty() || !sent_.empty()) continue;
        std::optional<uint64_t> nextDue;
        for (const auto& [id, t] : timers_)
            if (!nextDue || t.due < *nextDue) nextDue = t.due;
        lock.unlock();
        // No limit means sleeping until a message or Quit arrives; the timer scan above includes
        // running timers.
        std::optional<uint64_t> waitMs = nextDue ? IdleWaitMs(*nextDue) : std::nullopt;
        lock.lock();
        auto ready = [&] { return quitting_ || !posted_.empty() || !sent_.empty(); };
        if (waitMs) {
            wake_.wait_for(lock, std::chrono::milliseconds(*waitMs), ready);
        } else {
            wake_.wait(lock, ready);
        }
    }
}

void SimMessageLoop::Quit(int exitCode) {
    std::lock_guard lock(mutex_);
    // Run returns with this code only after draining the messages already queued, and it skips the
    // timers that are due.
    quitting_ = true;
    exitCode_ = exitCode;
    wake_.notify_all();
}

}  // namespace platform::sim
