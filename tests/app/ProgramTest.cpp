// The built zelvanet program: one instance per phone, SIGTERM closing through the normal
// shut-down; and the installation of the staged phone files.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/PhoneFilesInstall.h"
#include "platform/sim/SimPhone.h"
#include "settings/RegistryHelpers.h"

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
