/*
 * Tests the logger. Until a sink is first attached, lines are queued; on that first attach they
 * are replayed through the LogLevel filter to the sink, while the file receives every line at any
 * level when LogSave is on. Later attaches keep the same file. Once the sink is detached, the
 * logger still follows the LogSave value cached at the first attach. Each kind adds its own tag to
 * the file line. The death tests check that an uncaught exception or a fatal signal in a child
 * process leaves a report in the log file, which the parent then reads.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestPhone.h"
#include "core/Logger.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

class LoggerTest : public CoreTestPhone {};

// The four lines every queue test writes, in this order.
void WriteFourLines() {
    Logger()->Write(u"Zelvanet 1.30", u"", lkInformation, 0);
    Logger()->Write(u"Loading", u"Options", lkInformation, 2);
    Logger()->Write(u"verbose", u"TCP/IP", lkInformation, 3);
    Logger()->Write(u"no line", u"KeepAlive", lkError, 1);
}

// The file form of those lines is source, "::", detail, a space, then the text, with "(error)"
// before an error's text and CRLF endings. An empty source gives a line that starts with "::".
const char kFourLinesInFile[] =
    "::0 Zelvanet 1.30\r\n"
    "Options::2 Loading\r\n"
    "TCP/IP::3 verbose\r\n"
    "KeepAlive::1 (error) no line\r\n";

TEST_F(LoggerTest, QueuedLinesReplayInOrderThroughTheLevelFilter) {
    struct Case {
        int level;
        std::vector<std::string> sinkTexts;
    };
    // Lines whose detail is above the level are dropped from the sink. At level 2 the detail-3
    // "verbose" line goes; at level 0 only the detail-0 line stays.
    const Case cases[] = {
        {3, {"Zelvanet 1.30", "Loading", "verbose", "no line"}},
        {2, {"Zelvanet 1.30", "Loading", "no line"}},
        {0, {"Zelvanet 1.30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        RestartLogger();
        SetOption(OptLogSave, 1);
        SetOption(OptLogLevel, c.level);
        WriteFourLines();
        // The file stays empty while no sink is attached; queued lines reach the file only at the
        // first attach.
        EXPECT_EQ(ReadLog(), "");

        LogCapture log;
        Logger()->SetSink(log.Sink());
        std::vector<std::string> texts;
        for (const CapturedLine& line : log.Lines) texts.push_back(line.Text);
        EXPECT_EQ(texts, c.sinkTexts);
        // The file received all four lines, whatever the level.
        EXPECT_EQ(ReadLog(), kFourLinesInFile);

        // Once attached, lines pass straight through.
        log.Lines.clear();
        WriteFourLines();
        texts.clear();
        for (const CapturedLine& line : log.Lines) texts.push_back(line.Text);
        EXPECT_EQ(texts, c.sinkTexts);
        EXPECT_EQ(ReadLog(), std::string(kFourLinesInFile) + kFourLinesInFile);
    }
}

TEST_F(LoggerTest, FirstAttachStartsANewFileAndLaterAttachesKeepIt) {
    SetOption(OptLogSave, 1);
    // A leftover file from an earlier run is replaced at the first attach, so its line does not
    // appear in the read below.
    WriteLogFile("line of the previous run\r\n");
    LogCapture first, second;
    Logger()->SetSink(first.Sink());
    Logger()->Write(u"one", u"GUI", lkStatus, 0);
    // Switching to a second sink neither restarts the file nor replays anything to the new sink.
    Logger()->SetSink(second.Sink());
    Logger()->Write(u"two", u"GUI", lkStatus, 0);
    EXPECT_EQ(ReadLog(), "GUI::0 (status) one\r\nGUI::0 (status) two\r\n");
    EXPECT_EQ(first.Lines.size(), 1u);
    EXPECT_EQ(second.Lines.size(), 1u);
}

TEST_F(LoggerTest, SaveOffKeepsTheFileEmptyButFeedsTheSink) {
    SetOption(OptLogSave, 0);
    LogCapture log;
    Logger()->Write(u"queued", u"Power", lkInformation, 1);
    Logger()->SetSink(log.Sink());
    Logger()->Write(u"direct", u"Power", lkInformation, 1);
    // With LogSave 0 the queued line is still replayed and the direct line passes through, but no
    // file is ever created.
    EXPECT_EQ(log.Lines.size(), 2u);
    EXPECT_FALSE(LogFileExists());
}

// Late in shut-down the sink is detached and then the options object is destroyed; the
// file still follows what LogSave was when the sink was first attached.
TEST_F(LoggerTest, AfterDetachAndWithoutOptionsTheCachedSaveDecides) {
    for (int save : {1, 0}) {
        SCOPED_TRACE(save);
        RestartLogger();
        SetOption(OptLogSave, save);
        LogCapture log;
        Logger()->SetSink(log.Sink());
        // After the sink is detached and the options destroyed, the Write below has no sink and no
        // option to read. Only the save value cached at the first attach can decide whether it
        // reaches the file.
        Logger()->SetSink(nullptr);
        DestroyOptions();

        Logger()->Write(u"Shutting down", u"", lkInformation, 0);

        EXPECT_TRUE(log.Lines.empty());
        EXPECT_EQ(ReadLog(), save ? "::0 Shutting down\r\n" : "");
        // Recreated so that the next round's RestartLogger and the fixture's destructor have
        // options to destroy.
        CreateOptions();
    }
}

TEST_F(LoggerTest, EveryKindGetsItsTag) {
    struct Case {
        uint8_t kind;
        const char* line;
    };
    // Kinds outside the four named ones, such as 4 and 255, get no tag at all.
    const Case cases[] = {
        {lkInformation, "KeepAlive::2 text\r\n"},
        {lkError, "KeepAlive::2 (error) text\r\n"},
        {lkFatal, "KeepAlive::2 (fatal) text\r\n"},
        {lkStatus, "KeepAlive::2 (status) text\r\n"},
        {4, "KeepAlive::2 text\r\n"},
        {255, "KeepAlive::2 text\r\n"},
    };
    SetOption(OptLogSave, 1);
    // A no-op sink: attaching it starts the file writing, and the cases then look only at the
    // file.
    Logger()->SetSink([](auto&&...) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Deleted for each case, so each read shows only that case's line.
        DeleteLogFile();
        Logger()->Write(u"text", u"KeepAlive", c.kind, 2);
        EXPECT_EQ(ReadLog(), c.line);
    }
}

TEST_F(LoggerTest, FileIsWrittenInTheEightBitCodePage) {
    SetOption(OptLogSave, 1);
    Logger()->SetSink([](auto&&...) {});
    Logger()->Write(u"Gr\u00fc\u00dfe \u20ac", u"UI::Basic", lkInformation, -1);
    // Characters that have a one-byte form in the code page are written as that byte. The euro
    // sign has none there and becomes "?", and the negative detail is written as "-1".
    EXPECT_EQ(ReadLog(),
              "UI::Basic::-1 Gr\xfc\xdf"
              "e ?\r\n");
}

TEST_F(LoggerTest, ASinkThatThrowsKeepsTheUnreplayedLines) {
    SetOption(OptLogSave, 0);
    Logger()->Write(u"first", u"", lkInformation, 0);
    Logger()->Write(u"second", u"", lkInformation, 0);
    Logger()->Write(u"third", u"", lkInformation, 0);
    // The sink throws on the second replayed line and the exception propagates out of SetSink; the
    // first and second lines are consumed from the queue all the same.
    EXPECT_THROW(Logger()->SetSink([](const std::u16string& text, auto&&...) {
        if (text == u"second") throw std::runtime_error("sink failed");
    }),
                 std::runtime_error);
    LogCapture log;
    Logger()->SetSink(log.Sink());
    // Only "third" is replayed to the next sink: a line counts as replayed once the sink has been
    // handed it, even if the sink threw.
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0].Text, "third");
}

struct ReportCase {
    const char* name;
    void (*raise)();
    const char* secondLine;
};

// For a standard exception, the second report line names the type and its what() text. Any other
// thrown object gets a fixed sentence naming its type.
const ReportCase kReportCases[] = {
    {"standard exception", [] { throw std::runtime_error("disk gone"); },
     "std::runtime_error : disk gone"},
    {"other object", [] { throw 42; }, "Exception object int is not of class Exception."},
};

TEST_F(LoggerTest, ReportNamesTheExceptionAndEndsWithAnEmptyLine) {
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> lines;
        try {
            c.raise();
        } catch (...) {
            // Built inside the catch so that the report can read the current exception. The given
            // address and the single stack entry are each formatted as "$" followed by eight hex
            // digits.
            lines = BuildExceptionReport(0x1234, {0xABCDEF01});
        }
        // Five lines: a heading with the address, the exception line, one line per address
        // starting with that address (the given one, then the stack entry), and an empty closing
        // line.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(platform::Narrow(lines[0]), "An unhandled exception occurred at $00001234 :");
        EXPECT_EQ(platform::Narrow(lines[1]), c.secondLine);
        EXPECT_TRUE(lines[2].starts_with(u"$00001234"));
        EXPECT_TRUE(lines[3].starts_with(u"$ABCDEF01"));
        EXPECT_TRUE(lines[4].empty());
    }
}

using LoggerDeathTest = LoggerTest;

// The child inherits this phone (fork), so its log file can be read here afterwards.
TEST_F(LoggerDeathTest, UncaughtExceptionIsReportedToTheLogFile) {
    // The fast style forks the child straight from this state, and the file check afterwards
    // depends on that.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        DeleteLogFile();
        SetOption(OptLogSave, 1);
        LogCapture log;
        Logger()->SetSink(log.Sink());
        // The child installs the report, then throws on a fresh thread so the exception goes
        // uncaught. The empty pattern accepts any stderr output.
        EXPECT_DEATH(
            {
                InstallExceptionReport();
                std::thread(c.raise).join();
            },
            "");
        // Read in the parent, because the child's writes went to the file of the inherited phone.
        const std::string file = ReadLog();
        EXPECT_NE(file.find("Exception::3 (error) An unhandled exception occurred at $"),
                  std::string::npos)
            << file;
        EXPECT_NE(file.find(std::string("Exception::3 (error) ") + c.secondLine + "\r\n"),
                  std::string::npos)
            << file;
        // The report's empty closing line appears as a tagged line with nothing after the tag.
        EXPECT_NE(file.find("Exception::3 (error) \r\n"), std::string::npos) << file;
        // An uncaught exception must be reported through the exception path, not the signal path,
        // and with a real throw site rather than a zero address.
        EXPECT_EQ(file.find("Fatal signal"), std::string::npos) << file;
        EXPECT_EQ(file.find("occurred at $00000000"), std::string::npos)
            << "the throw site should be found on the unwound stack\n"
            << file;
    }
}

TEST_F(LoggerDeathTest, FatalSignalAppendsOneLine) {
    GTEST_FLAG_SET(death_test_style, "fast");
    SetOption(OptLogSave, 1);
    Logger()->SetSink([](auto&&...) {});
    Logger()->Write(u"before", u"", lkInformation, 0);
    // The signal report appends to the log file through this host path.
    SetSignalReportHostPath(LogHostPath());
    EXPECT_DEATH(
        {
            InstallExceptionReport();
            std::raise(SIGSEGV);
        },
        "");
    // Exactly one line, naming the signal number, is appended after the existing line.
    EXPECT_EQ(ReadLog(), "::0 before\r\nException::3 (error) Fatal signal 11\r\n");
    // The host path is cleared again once the test is done.
    SetSignalReportHostPath("");
}

}  // namespace
