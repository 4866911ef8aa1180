/*
 * Wraps one libnftables context whose output and error text are captured in buffers instead of
 * printed. Every call takes the mutex, so two commands never share the context's dry-run flag and
 * buffers at once. Run checks a script in dry-run mode before applying it, and List and
 * TableExists read through the same RunLocked path.
 */
#include "platform/host/Nftables.h"

#include <nftables/libnftables.h>

#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// nft's messages repeat the script line with a marker below it; the first line says it.
std::string FirstLines(const char* text) {
    // A null buffer counts as no text; trailing newlines and spaces are trimmed first, so a
    // message that ends in a newline still yields its first line.
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const size_t cut = s.find('\n');
    return cut == std::string::npos ? s : s.substr(0, cut);
}

}  // namespace

Nftables::Nftables() : ctx_(nft_ctx_new(NFT_CTX_DEFAULT)) {
    if (!ctx_) return;
    nft_ctx_buffer_output(ctx_);
    nft_ctx_buffer_error(ctx_);
}

Nftables::~Nftables() {
    if (ctx_) nft_ctx_free(ctx_);
}

bool Nftables::RunLocked(const std::string& script, bool dryRun, std::string* output, std::string* error) {
    if (!ctx_) {
        if (error) *error = "libnftables could not be started";
        return false;
    }
    nft_ctx_set_dry_run(ctx_, dryRun);
    const int rc = nft_run_cmd_from_buffer(ctx_, script.c_str());
    // Reset at once, so a later List or TableExists never runs as a dry run.
    nft_ctx_set_dry_run(ctx_, false);
    const char* out = nft_ctx_get_output_buffer(ctx_);
    const char* err = nft_ctx_get_error_buffer(ctx_);
    if (output) *output = out ? out : "";
    if (rc != 0) {
        if (error) *error = FirstLines(err).empty() ? "nft refused the script" : FirstLines(err);
        return false;
    }
    return true;
}

bool Nftables::Run(const std::string& script, std::string* error) {
    if (script.empty()) {
        if (error) *error = "nothing to load";
        return false;
    }
    std::lock_guard lock(mutex_);
    const std::string whole = script + appendForTesting_;
    // The real run happens only when the dry run passed, and the test text is appended to both
    // runs.
    return RunLocked(whole, true, nullptr, error) && RunLocked(whole, false, nullptr, error);
}

std::optional<std::string> Nftables::List(const std::string& command, std::string* error) {
    std::lock_guard lock(mutex_);
    std::string output;
    if (!RunLocked(command, false, &output, error)) return std::nullopt;
    return output;
}

bool Nftables::TableExists() {
    std::lock_guard lock(mutex_);
    std::string output;
    return RunLocked(std::string("list table ") + kTableFamily + " " + kTableName, false, &output, nullptr);
}

}  // namespace platform::host
