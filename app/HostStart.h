#pragma once
// `zelvanet --host [FOLDER]`: the program on the Linux host backend instead of the
// simulated phone. Checks the privilege before anything changes, opens the host folder
// (which first puts back what a killed run left), and carries the backend's notices into
// the program's log; an interface that vanished under a running session stops it.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/sim/SimPhone.h"

namespace platform::host {
class HostPhone;
}

class HostStart {
public:
    static constexpr int kNotAllowed = 2;
    // True with CAP_NET_ADMIN; otherwise says so in one line on stderr.
    static bool Allowed();

    explicit HostStart(const std::string& folder);
    ~HostStart();

    std::filesystem::path Folder() const { return folder_; }
    // The phone over the host folder; null with the reason in `error`.
    platform::sim::SimPhone* Open(const std::filesystem::path& root, const platform::sim::SimPhone::Options& options,
                                  std::string* error);
    // Once the logger exists: what start-up put back, and every notice from then on.
    void AttachLog();

private:
    std::filesystem::path folder_;
    std::unique_ptr<platform::host::HostPhone> host_;
};
