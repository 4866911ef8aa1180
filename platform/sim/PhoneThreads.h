#pragma once
// Threads and events of the simulated phone: real host threads behind handles of a
// shared HandleTable. Thread creation can be made to fail ("CreateThread").
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Threads.h"

namespace platform::sim {

class Faults;
class HandleTable;

class PhoneThreads : public Threads {
public:
    static constexpr DWORD STILL_ACTIVE = 259;
    static constexpr DWORD ERROR_ALREADY_EXISTS = 183;

    PhoneThreads(HandleTable& handles, Faults* faults = nullptr);

    HANDLE CreateThread(ThreadProc body, DWORD stackSize) override;
    bool GetExitCodeThread(HANDLE thread, DWORD* exitCode) override;
    HANDLE CreateEvent(bool manualReset, bool initialState, std::u16string_view name) override;
    bool SetEvent(HANDLE event) override;
    bool ResetEvent(HANDLE event) override;
    DWORD WaitForSingleObject(HANDLE handle, DWORD ms) override;
    DWORD WaitForMultipleObjects(std::span<const HANDLE> handles, bool waitAll,
                                 DWORD ms) override;
    bool CloseHandle(HANDLE handle) override;
    DWORD GetLastError() override;
    void SetLastError(DWORD error) override;

    // Threads started and not yet returned.
    int RunningCountForTesting() const;

private:
    class Event;
    class Thread;

    HandleTable& handles_;
    Faults* faults_;
    std::mutex namedMutex_;
    std::map<std::u16string, std::weak_ptr<Event>> named_;
    std::shared_ptr<std::atomic<int>> running_;
};

}  // namespace platform::sim
