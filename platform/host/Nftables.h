#pragma once
// Runs nftables scripts through libnftables. Every script is checked in dry-run mode
// first, so a refused one changes nothing, and nft's own error text is handed back.
// One context, guarded: any thread may call.
#include <mutex>
#include <optional>
#include <string>

struct nft_ctx;

namespace platform::host {

class Nftables {
public:
    Nftables();
    ~Nftables();
    Nftables(const Nftables&) = delete;
    Nftables& operator=(const Nftables&) = delete;

    bool Available() const { return ctx_ != nullptr; }
    // False with nft's error text (first lines) in `error`.
    bool Run(const std::string& script, std::string* error);
    // The output of a "list …" command; nullopt when nft refuses it.
    std::optional<std::string> List(const std::string& command, std::string* error);
    bool TableExists();

    // Appended to every script Run gets, so that a test can make nft refuse one.
    void AppendForTesting(std::string text) { appendForTesting_ = std::move(text); }

private:
    bool RunLocked(const std::string& script, bool dryRun, std::string* output, std::string* error);
    std::mutex mutex_;
    nft_ctx* ctx_ = nullptr;
    std::string appendForTesting_;
};

}  // namespace platform::host
