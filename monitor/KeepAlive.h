#pragma once
// The keep-alive: while a sharing session runs, a timer on the main thread starts one
// short worker per interval that pings a target or fetches a page (KeepAliveRound.h), so
// that an idle cellular line is not dropped. It only logs the outcome; reconnecting is
// the connection manager's business. Start and stop run on the main thread; workers are
// never waited for and reach the main thread only through LogFromThread.
#include <memory>

#include "core/Object.h"
#include "platform/Types.h"

class TZLVNKeepAlive : public TZLVNObject {
  public:
    // Names the object and declares its options.
    TZLVNKeepAlive();
    // Kills a running timer; running workers finish on their own.
    ~TZLVNKeepAlive() override;

    // Restarts the timer when the option KeepAlive is on (the interval is read now).
    void StartKeepAlive();
    void StopKeepAlive();

    platform::TimerId KeepAliveTimer = 0;

  private:
    void Tick();

    // What workers log under: a copy of the object's name that lives as long as the last
    // worker, so a worker still running at shut-down never reads a destroyed object.
    std::shared_ptr<TZLVNBase> WorkerSender;
};

inline constexpr platform::DWORD kKeepAliveStackSize = 0x20000;

// The program-wide keep-alive; nullptr before CreateKeepAlive and after DestroyKeepAlive.
TZLVNKeepAlive* KeepAlive();
void CreateKeepAlive();
void DestroyKeepAlive();
