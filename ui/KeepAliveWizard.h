#pragma once
// The keep-alive: on or off, ping or HTTP, the hosts to contact (several separated by
// "|"), and the interval in seconds (30..3600). GUI thread only.
#include <string>

class TZLVNSetup;

class TKeepAliveWizard {
public:
    explicit TKeepAliveWizard(TZLVNSetup& setup) : setup_(setup) {}
    void Run();

    // Hosts, addresses or web addresses separated by "|": each one present, printable
    // ASCII without blanks; 1024 characters at most.
    static bool IsValidTarget(const std::u16string& text);

    static constexpr unsigned kMinInterval = 30, kMaxInterval = 3600;

private:
    TZLVNSetup& setup_;
};
