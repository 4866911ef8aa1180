#pragma once
// The face's share of the session's own stops and of its clients: on every status report
// of a running session it refreshes the client list once (the clients view shows that
// list), feeds the data cap and idle limits, and when one of them answers it logs the
// reason, asks the session to stop (never inside the report) and tells the user once the
// session is idle; the 90 % warning is shown at once, outside the report too.
//
// GUI thread only; created on first use, freed by DestroySessionStops.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "sharing/ClientList.h"
#include "sharing/SessionLimits.h"

struct TZLVNTCPIPStatistics;

class TZLVNSessionStops {
public:
    TZLVNSessionStops();
    ~TZLVNSessionStops();
    TZLVNSessionStops(const TZLVNSessionStops&) = delete;
    TZLVNSessionStops& operator=(const TZLVNSessionStops&) = delete;

    // One status report (state as in TZLVNUIBasic::UpdateStatus).
    void OnReport(uint8_t state, const TZLVNTCPIPStatistics& source);
    // The clients of the last refresh (empty outside a running session).
    const TClientList& Clients() const { return clients_; }
    // Refreshes the client list now (the view's own refresh) and tells the listeners.
    void RefreshClients();

    // Called after every refresh of the client list; returns a key for RemoveListener.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int key);

    // The message of a stop or warning as the user reads it (for tests and the tour).
    static std::u16string MessageText(TSessionStop stop, const TSessionLimits& limits);
    const TSessionLimits& Limits() const { return limits_; }

private:
    void Act(TSessionStop stop);
    void Post(TSessionStop stop);
    void Show(TSessionStop stop);
    void Notify();

    TClientList clients_;
    TSessionLimits limits_;
    uint8_t lastState_ = 3;
    TSessionStop pendingStop_ = TSessionStop::None;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextKey_ = 1;
    platform::HWND window_ = 0;
};

TZLVNSessionStops* SessionStops();
void DestroySessionStops();
