#pragma once
// Fault injection: any simulated call can be made to fail once, n times or always,
// by its name ("GetIfTable", "NAT0:SetNATEnabled", "RegOpenKey", ...). Thread-safe.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sim {

class Faults {
public:
    static constexpr int kAlways = -1;

    // times > 0: fail the next `times` calls; kAlways: fail every call; 0: stop failing.
    void Set(std::string_view call, int times);
    void Clear();
    // True when this call is to fail; consumes one of a limited number of failures.
    bool ShouldFail(std::string_view call);
    // Calls currently armed, with their remaining count (kAlways for always).
    std::vector<std::pair<std::string, int>> Armed() const;

    // While on, every name asked about is noted, so that a sweep can fail each call a run
    // makes in turn. Off by default: the note costs a lookup per call.
    void RecordCalls(bool on);
    // The names asked about while recording, in the order first asked.
    std::vector<std::string> Asked() const;

    // The names the simulated phone asks about. Some are families: "DEV0:Open" and
    // "DEV0:<call>" for device files, "LoadLibrary:<dll>", "Wi-Fi:RemoveAdHoc:<SSID>".
    static const std::vector<std::string>& KnownCalls();
    static bool IsKnownCall(std::string_view call);

private:
    mutable std::mutex mutex_;
    std::map<std::string, int, std::less<>> remaining_;
    bool recording_ = false;
    std::set<std::string, std::less<>> askedSet_;
    std::vector<std::string> asked_;
};

}  // namespace platform::sim
