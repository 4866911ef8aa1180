/*
 * Starts the program on the host backend. A privilege check comes first, then the backend is
 * opened over a folder, and once the logger exists its notices are mirrored into the log and
 * stderr. When the backend reports a lost target while a session runs, the disconnect button is
 * pressed from the event loop.
 */
#include "app/HostStart.h"

#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/AutomationHelpers.h"
#include "core/Logger.h"
#include "core/Object.h"
#include "platform/Text.h"
#include "platform/host/HostPhone.h"
#include "ui/UIBasic.h"

bool HostStart::Allowed() {
    if (platform::host::HasNetAdmin()) return true;
    std::fprintf(stderr,
                 "zelvanet: --host needs CAP_NET_ADMIN (run it as root or give it the capability); nothing was "
                 "changed\n");
    return false;
}

// An empty folder argument falls back to the backend's default folder.
HostStart::HostStart(const std::string& folder)
    : folder_(folder.empty() ? platform::host::HostPhone::DefaultFolder() : std::filesystem::path(folder)) {}

HostStart::~HostStart() = default;

platform::sim::SimPhone* HostStart::Open(const std::filesystem::path& root,
                                         const platform::sim::SimPhone::Options& options, std::string* error) {
    // Opening reports a folder it cannot use either by its result or by an exception.
    try {
        host_ = platform::host::HostPhone::Open(root, options, error);
    } catch (const std::exception& e) {
        // error may be null, in which case the exception text is dropped.
        if (error) *error = e.what();
    }
    // A failure that filled in no reason still gets a generic one.
    if (!host_ && error && error->empty()) *error = "cannot open the host folder";
    return host_ ? &host_->Phone() : nullptr;
}

void HostStart::AttachLog() {
    // Does nothing until Open has succeeded.
    if (!host_) return;
    // Each line goes to the logger when one exists, and always to stderr.
    auto write = [](const std::string& text, uint8_t kind) {
        if (TZLVNLogger* logger = Logger()) logger->Write(platform::Widen(text), u"Host", kind, 0);
        std::fprintf(stderr, "zelvanet: %s\n", text.c_str());
    };
    for (const std::string& line : host_->PutBackLines()) write("put back after an earlier run: " + line, lkInformation);
    host_->SetNoticeSink([write](const platform::host::HostNotice& notice) {
        using Kind = platform::host::HostNotice::Kind;
        // Info maps to information; every other kind, TargetLost included, is logged as an error.
        write(notice.text, notice.kind == Kind::Info ? lkInformation : lkError);
        if (notice.kind != Kind::TargetLost) return;
        // Outside the tick that found it: the stop runs its own waits.
        QTimer::singleShot(0, [] {
            TZLVNUIBasic* face = UIBasic();
            // The press happens only when a session is running, so a lost target outside a session
            // is only logged.
            if (face && automation::SessionRunning()) face->PressButton("bbBasicDisconnect");
        });
    });
}
