/*
 * Keeps one program-wide logger that writes each line to the log file and to an attached sink.
 * Lines wait in Pending until the first SetSink, which starts a fresh file and replays them. Both
 * outputs re-read the installed TZLVNLogSettings on every line, and WriteToFile copies its file
 * decision into gSignalFileAllowed. InstallExceptionReport adds a terminate handler, which finds
 * the throw site in a backtrace and writes BuildExceptionReport's lines through the logger. It
 * also adds fatal-signal handlers, which append one line to the path set by
 * SetSignalReportHostPath using only globals prepared beforehand.
 */
#include "core/Logger.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

std::unique_ptr<TZLVNLogger> gLogger;
TZLVNLogSettings* gLogSettings = nullptr;

const char16_t kExceptionSource[] = u"Exception";
constexpr int32_t kExceptionDetail = 3;

// Everything the fatal-signal handler touches is prepared beforehand.
constexpr size_t kSignalPathMax = 4096;
// Filled only by SetSignalReportHostPath and kept NUL-terminated; gSignalPathSet is false while
// the path changes.
char gSignalPath[kSignalPathMax];
std::atomic<bool> gSignalPathSet{false};
// Mirrors the latest answer of ShouldWriteFile, refreshed by WriteToFile and SetSink, because the
// signal handler cannot ask the settings.
std::atomic<bool> gSignalFileAllowed{false};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gReportInstalled{false};
std::atomic<bool> gReportRunning{false};

// Without an installed platform the constructor leaves FileName empty and WriteToFile returns
// early.
platform::Files* FilesOrNull() { return platform::IsInstalled() ? platform::Sys().files : nullptr; }

std::u16string DecimalText(int32_t value) { return platform::Widen(std::to_string(value)); }

std::string HexAddress(uintptr_t address) {
    char buffer[2 + 2 * sizeof(uintptr_t) + 1];
    // Prints at least eight upper-case hex digits, zero-padded; the buffer fits every digit of a
    // uintptr_t plus the terminator.
    std::snprintf(buffer, sizeof buffer, "%08" PRIXPTR, address);
    return buffer;
}

std::string Demangle(const char* name) {
    if (!name) return "<unknown>";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    // Falls back to the raw symbol when demangling fails, as it does for a plain C name.
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// "$<address>", then the module and offset and, when known, the function.
std::string DescribeAddress(uintptr_t address) {
    std::string text = "$" + HexAddress(address);
    Dl_info info{};
    if (address != 0 && dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname) {
        const char* module = std::strrchr(info.dli_fname, '/');
        text += " ";
        text += module ? module + 1 : info.dli_fname;
        // The offset is taken from the module's load base, so an address 0x1000 past the base
        // reads "<module>+00001000".
        text += "+" + HexAddress(address - reinterpret_cast<uintptr_t>(info.dli_fbase));
        if (info.dli_sname) text += " (" + Demangle(info.dli_sname) + ")";
    }
    return text;
}

// When the exception found no handler the stack is not unwound: the frame after the
// runtime's throw function is the throw site. Frames before it are the runtime's own.
size_t ThrowSiteIndex(const std::vector<uintptr_t>& frames) {
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        // A return address may lie just past a call that never returns: look one byte back.
        Dl_info info{};
        if (frames[i] == 0 || dladdr(reinterpret_cast<void*>(frames[i] - 1), &info) == 0 ||
            !info.dli_sname)
            continue;
        if (std::strcmp(info.dli_sname, "__cxa_throw") == 0 ||
            std::strcmp(info.dli_sname, "__cxa_rethrow") == 0 ||
            std::strcmp(info.dli_sname,
                        "_ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE") == 0)
            return i + 1;
    }
    // When no throw function is found, returning frames.size() tells OnTerminate that there is no
    // throw site.
    return frames.size();
}

size_t AppendDecimal(char* out, size_t at, unsigned value) {
    // Twelve characters fit any 32-bit unsigned value. Digits are collected lowest first and
    // copied out reversed, so 11 gives "11" and 0 still gives "0".
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out[at++] = digits[--n];
    return at;
}

// Async-signal-safe: open, write, close, signal and raise only.
void OnFatalSignal(int signalNumber) {
    if (gSignalPathSet.load() && gSignalFileAllowed.load()) {
        static const char kHead[] = "Exception::3 (error) Fatal signal ";
        // Leaves room for the head, the signal number's digits and CR LF.
        char line[sizeof kHead + 16];
        size_t length = sizeof kHead - 1;
        std::memcpy(line, kHead, length);
        length = AppendDecimal(line, length, static_cast<unsigned>(signalNumber));
        line[length++] = '\r';
        line[length++] = '\n';
        int fd = ::open(gSignalPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line, length);
            (void)ignored;
            ::close(fd);
        }
    }
    // Resetting to the default action and raising again ends the process with the signal's usual
    // outcome.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

[[noreturn]] void OnTerminate() {
    // Only the first thread to arrive builds the report; a later terminate goes straight on to the
    // previous handler and abort.
    if (!gReportRunning.exchange(true)) {
        void* raw[128];
        int count = backtrace(raw, 128);
        std::vector<uintptr_t> frames;
        // Frame 0 is this handler.
        for (int i = 1; i < count; ++i) frames.push_back(reinterpret_cast<uintptr_t>(raw[i]));
        // With frames [a, __cxa_throw, f, g, main], site is 2, so faultAddress is f and the frames
        // left are [g, main]. With no site, faultAddress stays 0 and every frame is listed.
        size_t site = ThrowSiteIndex(frames);
        uintptr_t faultAddress = 0;
        if (site < frames.size()) {
            // The throw site has its own line; the frames list its callers.
            faultAddress = frames[site];
            frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(site) + 1);
        }
        std::vector<std::u16string> lines = BuildExceptionReport(faultAddress, frames);
        if (TZLVNLogger* logger = Logger()) {
            for (const std::u16string& line : lines) {
                // A failing sink must not keep the rest of the report from the file.
                try {
                    logger->Write(line, kExceptionSource, lkError, kExceptionDetail);
                } catch (...) {
                }
            }
        }
    }
    // The report is written; the abort that follows must not add a signal line.
    std::signal(SIGABRT, SIG_DFL);
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

}  // namespace

const char16_t* LogKindTag(uint8_t kind) {
    switch (kind) {
        case lkError:
            return u" (error) ";
        case lkFatal:
            return u" (fatal) ";
        case lkStatus:
            return u" (status) ";
        default:
            return u" ";
    }
}

TZLVNLogger::TZLVNLogger() {
    Name = "Logger";
    if (platform::Files* files = FilesOrNull()) {
        std::u16string folder = files->ProgramFolder();
        // Adds the separator when it is missing, so folder "A" gives "A\log.txt".
        if (folder.empty() || folder.back() != u'\\') folder += u'\\';
        FileName = folder + u"log.txt";
    }
    if (gLogSettings) gLogSettings->Declare();
}

TZLVNLogger::~TZLVNLogger() { Pending.clear(); }

void TZLVNLogger::Write(const std::u16string& text, const std::u16string& source, uint8_t kind,
                        int32_t detail) {
    // Until the first attach, a line only waits in Pending; neither the file nor the sink sees it
    // yet.
    if (!Ready) {
        Pending.push_back({text, source, kind, detail});
        return;
    }
    WriteToFile(text, source, kind, detail);
    // The sink gets only lines whose detail is at or below the current level: with the default 3,
    // a detail-4 line can reach the file but not the sink.
    if (Sink && detail <= CurrentLogLevel()) Sink(text, source, kind, detail);
}

void TZLVNLogger::WriteFor(const std::u16string& text, const TZLVNBase* sender, uint8_t kind,
                           int32_t detail) {
    Write(text, sender ? platform::Widen(sender->Name) : std::u16string(), kind, detail);
}

void TZLVNLogger::SetSink(TZLVNLogSink sink) {
    Sink = std::move(sink);
    // Detaching leaves Ready and the queue as they are. After the first attach, lines then go to
    // the file only; before it, they stay queued.
    if (!Sink) return;
    if (!Ready) {
        // Only the first attach removes the old file, so the replay below begins a new log; later
        // attaches keep appending.
        if (platform::Files* files = FilesOrNull()) files->DeleteFile(FileName);
    }
    Ready = true;
    if (gLogSettings) {
        // SaveCached keeps the LogSave value seen at attach time, which ShouldWriteFile uses when
        // no options are present.
        if (std::optional<bool> save = gLogSettings->Save()) SaveCached = *save;
    }
    gSignalFileAllowed = ShouldWriteFile();

    std::vector<TZLVNLoggerItem> items;
    // Taking the queue out first means a Write made by the sink during the replay goes straight
    // out, since Ready is now set, and never touches the list being walked.
    items.swap(Pending);
    for (size_t i = 0; i < items.size(); ++i) {
        const TZLVNLoggerItem& item = items[i];
        try {
            WriteToFile(item.Text, item.Source, item.Kind, item.Detail);
            if (Sink && item.Detail <= CurrentLogLevel())
                Sink(item.Text, item.Source, item.Kind, item.Detail);
        } catch (...) {
            // The lines not yet replayed wait for the next attach instead of being lost.
            Pending.insert(
                Pending.begin(),
                std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                std::make_move_iterator(items.end()));
            throw;
        }
    }
}

void TZLVNLogger::WriteToFile(const std::u16string& text, const std::u16string& source,
                              uint8_t kind, int32_t detail) {
    const bool write = ShouldWriteFile();
    gSignalFileAllowed = write;
    if (!write) return;
    platform::Files* files = FilesOrNull();
    if (!files || FileName.empty()) return;
    // For example, source "Logger", detail 3, kind error and text "x" give "Logger::3 (error) x".
    std::u16string line = source + u"::" + DecimalText(detail) + LogKindTag(kind) + text;
    files->AppendFile(FileName, platform::Narrow(line) + "\r\n");
}

bool TZLVNLogger::ShouldWriteFile() const {
    if (gLogSettings && gLogSettings->Present()) return gLogSettings->Save().value_or(false);
    // When options are present, LogSave alone decides and a missing value counts as off. Otherwise
    // the file is written before the first attach, and afterwards only if SaveCached was set at
    // that attach.
    return !(Ready && !SaveCached);
}

int32_t TZLVNLogger::CurrentLogLevel() const {
    if (gLogSettings) {
        if (std::optional<int32_t> level = gLogSettings->Level()) return *level;
    }
    return kDefaultLogLevel;
}

void SetLogSettings(TZLVNLogSettings* settings) { gLogSettings = settings; }

TZLVNLogger* Logger() { return gLogger.get(); }

void CreateLogger() {
    // A second call keeps the existing logger and its queue.
    if (!gLogger) gLogger = std::make_unique<TZLVNLogger>();
}

void DestroyLogger() { gLogger.reset(); }

std::vector<std::u16string> BuildExceptionReport(uintptr_t faultAddress,
                                                 const std::vector<uintptr_t>& frames) {
    std::vector<std::u16string> lines;
    lines.push_back(
        platform::Widen("An unhandled exception occurred at $" + HexAddress(faultAddress) + " :"));
    std::string what;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            // typeid of the caught reference names the dynamic type, so a derived exception
            // reports its own class.
            what = Demangle(typeid(e).name()) + " : " + e.what();
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            what = "Exception object " + Demangle(type ? type->name() : nullptr) +
                   " is not of class Exception.";
        }
    } else {
        // Reached when no exception is in flight, as when std::terminate is called directly.
        what = "Exception object <none> is not of class Exception.";
    }
    lines.push_back(platform::FromUtf8(what));
    lines.push_back(platform::Widen(DescribeAddress(faultAddress)));
    for (uintptr_t frame : frames) lines.push_back(platform::Widen(DescribeAddress(frame)));
    lines.emplace_back();
    return lines;
}

void InstallExceptionReport() {
    if (gReportInstalled.exchange(true)) return;
    gPreviousTerminate = std::set_terminate(&OnTerminate);
    // backtrace() loads the unwinder on first use, which is not safe inside a handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    for (int signalNumber : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action before the handler runs, so a second fault
        // inside the handler ends the process instead of re-entering it.
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

void SetSignalReportHostPath(const std::string& hostPath) {
    gSignalPathSet = false;
    // Paths of 4096 bytes or more are refused because the copy needs room for the terminator;
    // gSignalPathSet then stays false, which turns the line off.
    if (hostPath.empty() || hostPath.size() >= kSignalPathMax) return;
    std::memcpy(gSignalPath, hostPath.c_str(), hostPath.size() + 1);
    gSignalPathSet = true;
}
