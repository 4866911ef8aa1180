#pragma once
// The program-wide logger. Every line goes to "log.txt" in the program folder (when the
// option LogSave allows it) and to one attached sink, the main window's log list,
// filtered by the option LogLevel. Lines written before the sink is first attached are
// queued and replayed then, so the start-up banner reaches both.
//
// Main thread only, no lock: workers hand their lines over with LogFromThread
// (core/ThreadHandles.h). The exception report may write from whichever thread ended.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Object.h"

struct TZLVNLoggerItem {
    std::u16string Text;
    std::u16string Source;
    uint8_t Kind = 0;
    int32_t Detail = 0;
};

using TZLVNLogSink = std::function<void(const std::u16string& text, const std::u16string& source,
                                        uint8_t kind, int32_t detail)>;

// The level lines reach the sink at when no setting says otherwise.
inline constexpr int32_t kDefaultLogLevel = 3;

// The logger's two settings (LogSave, LogLevel), read at every line so that a change in
// the configuration editor applies at once. The options install theirs when they are
// made; without any, the file is written and the default level applies.
class TZLVNLogSettings {
public:
    virtual ~TZLVNLogSettings() = default;
    // Adds the logger's settings to the options, when there are options.
    virtual void Declare() = 0;
    // Whether there are options to read the two settings from.
    virtual bool Present() const = 0;
    // Each setting's value; none when the options lack it (or there are none).
    virtual std::optional<bool> Save() const = 0;
    virtual std::optional<int32_t> Level() const = 0;
};
void SetLogSettings(TZLVNLogSettings* settings);

class TZLVNLogger : public TZLVNBase {
  public:
    // Declares LogLevel and LogSave with the options object, which must exist already.
    TZLVNLogger();
    // Lines still pending are dropped.
    ~TZLVNLogger() override;

    void Write(const std::u16string& text, const std::u16string& source, uint8_t kind,
               int32_t detail);
    // Source = the sender's Name, or empty without a sender.
    void WriteFor(const std::u16string& text, const TZLVNBase* sender, uint8_t kind,
                  int32_t detail);
    // Attaches, replaces or (empty) detaches the sink. The first attach starts a new log
    // file and replays the queued lines. An exception thrown by the sink passes to the
    // caller of Write.
    void SetSink(TZLVNLogSink sink);
    // The file half of Write: "<source>::<detail><tag><text>" + CR LF, appended in the
    // 8-bit code page; the file is opened and closed for each line.
    void WriteToFile(const std::u16string& text, const std::u16string& source, uint8_t kind,
                     int32_t detail);

    bool Ready = false;
    TZLVNLogSink Sink;
    bool SaveCached = false;
    std::vector<TZLVNLoggerItem> Pending;
    std::u16string FileName;

  private:
    bool ShouldWriteFile() const;
    int32_t CurrentLogLevel() const;
};

// " (error) ", " (fatal) ", " (status) ", or one blank for information and unknown kinds.
const char16_t* LogKindTag(uint8_t kind);

// The program-wide logger; nullptr before CreateLogger and after DestroyLogger.
TZLVNLogger* Logger();
void CreateLogger();
void DestroyLogger();

// Installs the report of unhandled exceptions (a std::terminate handler that writes the
// report through the logger, Source "Exception", kind error, detail 3, and then runs the
// handler installed before it) and of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT: one line appended to the log file, then the default action). Called once by
// the program's start-up; calling it again does nothing.
void InstallExceptionReport();

// Where on the host the log file lies, for the fatal-signal line, which may only use
// async-signal-safe calls and so cannot ask the platform to map the phone path. The
// back end that knows the mapping sets it once the logger exists; an empty path turns
// the signal line off. Whether the line is written follows the logger's last decision
// for the file (LogSave).
void SetSignalReportHostPath(const std::string& hostPath);

// The report lines for the exception now in flight (or none), with the given stack frame
// addresses; what the terminate handler writes.
std::vector<std::u16string> BuildExceptionReport(uintptr_t faultAddress,
                                                 const std::vector<uintptr_t>& frames);
