// The built zelvanet program: one instance per phone, a close request obeyed through the
// normal shut-down, changes made by zlvn-device seen while it runs, a folder it cannot
// open refused; and the installation of the staged phone files.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <array>
#include <memory>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/PhoneFilesInstall.h"
#include "core/RegistryHelpers.h"
#include "kit/SingleInstance.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceStore.h"
#include "ui/Languages.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zlvn-app-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A phone that keeps a log file, so that any line a run writes can be seen.
void MakeLoggingPhone(const fs::path& root) {
    std::string error;
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    auto phone = platform::sim::SimPhone::Open(root, options, &error);
    ASSERT_TRUE(phone) << error;
    phone->Install();
    RegWriteDWord("HKLM\\Software\\Quarnel\\Zelvanet\\Logger\\Save", 1);
    RegWriteString("HKLM\\Software\\Quarnel\\Zelvanet\\Language\\Language", "english");
    RegWriteDWord("HKLM\\Software\\Quarnel\\Zelvanet\\Setup\\Wizard", 1);
}

std::string ReadSetting(const fs::path& root, const std::string& path) {
    std::string error;
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.createIfMissing = false;
    auto phone = platform::sim::SimPhone::Open(root, options, &error);
    if (!phone) return {};
    phone->Install();
    return RegReadString(path, "");
}

QProcessEnvironment ProgramEnvironment(const fs::path& phone, const fs::path& shots) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZELVANET_PHONE", QString::fromStdString(phone.string()));
    env.insert("ZELVANET_SNAPSHOT_DIR", QString::fromStdString(shots.string()));
    env.remove("ZELVANET_QUIT_AFTER_STARTUP");
    return env;
}

TEST(ProgramTest, SecondStartEndsAtOnceWithoutLoggingAndSigtermShutsDown) {
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    const fs::path shots = temp.Path() / "shots";
    MakeLoggingPhone(phone);
    const fs::path log = phone / "Program Files" / "Zelvanet" / "log.txt";

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(phone, shots));
    first.start(ZLVN_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The main window's picture is written once it is shown: start-up is over.
    QDeadlineTimer shown(30000);
    while (!fs::exists(shots / "MainForm.png") && !shown.hasExpired())
        first.waitForFinished(50);
    ASSERT_TRUE(fs::exists(shots / "MainForm.png")) << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.state(), QProcess::Running);
    const auto logSize = fs::file_size(log);
    ASSERT_GT(logSize, 0u);

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(phone, temp.Path() / "shots2"));
    second.start(ZLVN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(fs::exists(temp.Path() / "shots2")) << "the second start showed no window";
    EXPECT_EQ(fs::file_size(log), logSize) << "the second start wrote no log line";
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(fs::exists(shots / "SplashForm-shutdown.png")) << "closed through the shut-down";
}

// Starts zelvanet on the phone and returns once its main window is shown.
std::unique_ptr<QProcess> StartShown(const fs::path& phone, const fs::path& shots) {
    auto run = std::make_unique<QProcess>();
    run->setProcessEnvironment(ProgramEnvironment(phone, shots));
    run->start(ZLVN_PROGRAM, {});
    EXPECT_TRUE(run->waitForStarted(10000));
    QDeadlineTimer shown(30000);
    while (!fs::exists(shots / "MainForm.png") && !shown.hasExpired() && run->state() == QProcess::Running)
        run->waitForFinished(50);
    EXPECT_TRUE(fs::exists(shots / "MainForm.png")) << run->readAllStandardError().toStdString();
    return run;
}

void Terminate(QProcess& run) {
    if (run.state() != QProcess::Running) return;
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    EXPECT_TRUE(run.waitForFinished(30000));
}

std::vector<platform::sim::device::FaultRow> FaultRows(const fs::path& phone) {
    platform::sim::device::DeviceStore store((phone / platform::sim::SimPhone::kRegistryFile).string());
    return store.Faults();
}

// The running program polls the phone on the loop it runs: a command zlvn-device gives is
// taken up within a second (the program answers by clearing the fault row it applied).
TEST(ProgramTest, SeesAZlvnDeviceChangeWithinASecond) {
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    MakeLoggingPhone(phone);
    auto run = StartShown(phone, temp.Path() / "shots");
    ASSERT_EQ(run->state(), QProcess::Running);

    QProcess tool;
    tool.start(ZLVN_DEVICE_TOOL, {"--phone", QString::fromStdString(phone.string()), "fail", "GetIfTable", "--off"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The tool only leaves the command; whether the program has taken it up by the time
    // the tool has ended is a race, so only the time until it has is checked.
    QElapsedTimer elapsed;
    elapsed.start();
    QDeadlineTimer deadline(5000);
    while (!FaultRows(phone).empty() && !deadline.hasExpired()) run->waitForFinished(20);
    EXPECT_TRUE(FaultRows(phone).empty()) << "the running program never took the command up";
    EXPECT_LT(elapsed.elapsed(), 1000);
    Terminate(*run);
    EXPECT_EQ(run->exitCode(), 0);
}

// Every spelling of the running copy's phone ends at once, and of eight copies started
// together on a phone that does not exist yet exactly one stays (and made the phone).
TEST(ProgramTest, OneCopyPerPhoneWhateverTheSpellingOrTiming) {
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    std::array<std::unique_ptr<QProcess>, 8> runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i] = std::make_unique<QProcess>();
        runs[i]->setProcessEnvironment(ProgramEnvironment(phone, temp.Path() / ("shots" + std::to_string(i))));
    }
    for (auto& run : runs) run->start(ZLVN_PROGRAM, {});
    QDeadlineTimer deadline(60000);
    auto running = [&] {
        return std::count_if(runs.begin(), runs.end(), [](const auto& r) { return r->state() != QProcess::NotRunning; });
    };
    // A QProcess notices its end only while it is waited for.
    auto wait = [&](int ms) {
        for (auto& run : runs) run->waitForFinished(ms);
    };
    while (running() > 1 && !deadline.hasExpired()) wait(10);
    ASSERT_EQ(running(), 1);
    // The survivor sits in its language question, not on its way out.
    wait(100);
    EXPECT_EQ(running(), 1);
    for (const auto& run : runs) {
        if (run->state() == QProcess::NotRunning) {
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        }
    }
    EXPECT_TRUE(platform::sim::SimPhone::IsPhone(phone));

    fs::create_directories(temp.Path() / "sub");
    fs::create_directory_symlink(phone, temp.Path() / "link");
    const fs::path spellings[] = {phone / "", temp.Path() / "." / "phone", temp.Path() / "sub" / ".." / "phone",
                                  temp.Path() / "link"};
    for (const fs::path& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        QProcess again;
        again.setProcessEnvironment(ProgramEnvironment(spelling, temp.Path() / "again"));
        again.start(ZLVN_PROGRAM, {});
        ASSERT_TRUE(again.waitForFinished(10000));
        EXPECT_EQ(again.exitCode(), 0);
        EXPECT_FALSE(fs::exists(temp.Path() / "again")) << "the later start showed no window";
    }
    for (auto& run : runs) Terminate(*run);
}

// A close request while a question is open: the question takes its default answer and the
// program shuts down as usual, at once.
TEST(ProgramTest, CloseSignalAnswersTheOpenQuestionAndShutsDown) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder temp;
        const fs::path phone = temp.Path() / "phone";
        const fs::path shots = temp.Path() / "shots";
        QProcess run;
        run.setProcessEnvironment(ProgramEnvironment(phone, shots));
        run.start(ZLVN_PROGRAM, {});
        // A new phone asks for the language first.
        QDeadlineTimer asked(30000);
        while (!fs::exists(shots / "QuestionForm.png") && !asked.hasExpired()) run.waitForFinished(50);
        ASSERT_TRUE(fs::exists(shots / "QuestionForm.png"));
        ASSERT_EQ(run.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(run.processId()), signal);
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_TRUE(fs::exists(shots / "SplashForm-shutdown.png")) << "closed through the shut-down";
        EXPECT_NE(ReadSetting(phone, std::string(TZLVNLanguages::kSettingPath)), "")
            << "the question took its default answer";
    }
}

TEST(ProgramTest, AFolderThatCannotBeAPhoneIsRefused) {
    TempFolder temp;
    const fs::path file = temp.Path() / "not-a-folder";
    std::ofstream(file) << "notes";
    QProcess run;
    QProcessEnvironment env = ProgramEnvironment(file, temp.Path() / "shots");
    env.insert("ZELVANET_QUIT_AFTER_STARTUP", "1");
    run.setProcessEnvironment(env);
    run.start(ZLVN_PROGRAM, {});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_NE(run.exitCode(), 0);
    const std::string error = run.readAllStandardError().toStdString();
    EXPECT_NE(error.find("zelvanet: " + file.string()), std::string::npos)
        << "one line naming the file: " << error;
    EXPECT_FALSE(fs::exists(file.parent_path() / kit::SingleInstance::kLockFile));
}

// Help and stray arguments end before a phone is opened or made.
TEST(ProgramTest, HelpAndUnknownArgumentsEndAtOnce) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {{{"--help"}, 0, "Usage: zelvanet"},
                          {{"-h"}, 0, "ZELVANET_PHONE"},
                          {{"--bogus"}, 2, "unknown argument '--bogus'"},
                          {{"phone-folder"}, 2, "unknown argument 'phone-folder'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TempFolder temp;
        const fs::path phone = temp.Path() / "phone";
        QProcess run;
        run.setProcessEnvironment(ProgramEnvironment(phone, temp.Path() / "shots"));
        run.start(ZLVN_PROGRAM, c.args);
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), c.exitCode);
        const std::string said =
            (run.readAllStandardOutput() + run.readAllStandardError()).toStdString();
        EXPECT_NE(said.find(c.output), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(phone));
    }
}

TEST(ProgramTest, QuitAfterStartupRunsOnceAndEnds) {
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    const fs::path shots = temp.Path() / "shots";
    QProcess run;
    QProcessEnvironment env = ProgramEnvironment(phone, shots);
    env.insert("ZELVANET_QUIT_AFTER_STARTUP", "1");
    run.setProcessEnvironment(env);
    run.start(ZLVN_PROGRAM, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // A new phone: the language question came up first and took its default answer.
    for (const char* picture : {"QuestionForm.png", "SplashForm.png", "MainForm.png",
                                "SplashForm-shutdown.png"})
        EXPECT_TRUE(fs::exists(shots / picture)) << picture;
    EXPECT_TRUE(fs::exists(phone / "Program Files" / "Zelvanet" / "english" / "english.lang"));
    // The first-run wizard came next and took its defaults on every page.
    EXPECT_EQ(ReadSetting(phone, "HKLM\\Software\\Quarnel\\Zelvanet\\Profiles\\Cellular to Wifi\\Interface\\Public"),
              "Cellular Line");
    EXPECT_EQ(ReadSetting(phone, "HKLM\\Software\\Quarnel\\Zelvanet\\UserInterface\\Basic\\Profile5Button"),
              "usb-wifi");
}

void Touch(const fs::path& file, const std::string& text, fs::file_time_type when) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    fs::last_write_time(file, when);
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PhoneFilesTest, InstallsMissingAndOlderFilesOnly) {
    TempFolder temp;
    const fs::path staging = temp.Path() / "staging";
    const fs::path phone = temp.Path() / "phone";
    const auto now = fs::file_time_type::clock::now();
    const auto hourAgo = now - std::chrono::hours(1);
    const struct {
        const char* path;
        const char* staged;
        const char* onPhone;  // nullptr: missing
        bool phoneOlder;
        const char* after;
    } cases[] = {
        {"Program Files/Zelvanet/base.gfx", "new", nullptr, false, "new"},
        {"Program Files/Zelvanet/english/english.lang", "new", "old", true, "new"},
        {"Program Files/Zelvanet/german/german.lang", "staged", "newer on phone", false,
         "newer on phone"},
    };
    for (const auto& c : cases) {
        Touch(staging / c.path, c.staged, c.phoneOlder || !c.onPhone ? now : hourAgo);
        if (c.onPhone) Touch(phone / c.path, c.onPhone, c.phoneOlder ? hourAgo : now);
    }
    std::string error;
    EXPECT_EQ(InstallPhoneFiles(staging, phone, &error), 2);
    EXPECT_EQ(error, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Read(phone / c.path), c.after);
    }
    EXPECT_EQ(InstallPhoneFiles(staging, phone), 0) << "a second run finds everything current";
    EXPECT_EQ(InstallPhoneFiles(temp.Path() / "missing", phone), 0);
}

}  // namespace
