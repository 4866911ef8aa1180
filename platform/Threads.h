#pragma once
// Threads and events behind waitable handles, as the OS gives them. Closing a thread's
// handle does not stop the thread. Every call may run on any thread.
#include <functional>
#include <span>
#include <string_view>

#include "platform/Types.h"

namespace platform {

using ThreadProc = std::function<DWORD()>;

class Threads {
public:
    virtual ~Threads() = default;

    // 0 on failure (see GetLastError). The handle is signalled once the body returned.
    virtual HANDLE CreateThread(ThreadProc body, DWORD stackSize) = 0;
    virtual bool GetExitCodeThread(HANDLE thread, DWORD* exitCode) = 0;

    // A named event is shared by everyone who creates it with the same name.
    virtual HANDLE CreateEvent(bool manualReset, bool initialState, std::u16string_view name) = 0;
    virtual bool SetEvent(HANDLE event) = 0;
    virtual bool ResetEvent(HANDLE event) = 0;

    // WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED. Time-outs are real time:
    // a worker never waits on the virtual clock.
    virtual DWORD WaitForSingleObject(HANDLE handle, DWORD ms) = 0;
    virtual DWORD WaitForMultipleObjects(std::span<const HANDLE> handles, bool waitAll,
                                         DWORD ms) = 0;
    virtual bool CloseHandle(HANDLE handle) = 0;

    // Per thread, as the OS keeps it.
    virtual DWORD GetLastError() = 0;
    virtual void SetLastError(DWORD error) = 0;
};

}  // namespace platform
