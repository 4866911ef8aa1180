// A phone folder the program refuses is left exactly as it was: the refusal comes before
// the phone's lock file is made or written, whichever part of the phone is damaged.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "kit/SingleInstance.h"
#include "platform/sim/SimPhone.h"
#include "tests/support/FolderFiles.h"

namespace fs = std::filesystem;

namespace {

using folderfiles::Put;
using folderfiles::Snapshot;

// Every damage is tried on a freshly created phone inside one mkdtemp folder, which also holds the
// child run's HOME.
TEST(RefusedPhoneTest, ADamagedPhoneGetsOneLineAndNoLockFile) {
    std::string pattern = (fs::temp_directory_path() / "zlvn-refused-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the string's own buffer, so afterwards pattern names the
    // folder it created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path phone = folder / "phone";
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* file;
    } const cases[] = {
        {"phone.ini names a profile that does not exist",
         [&] { Put(phone / "phone.ini", "[phone]\nprofile = nosuch\n"); }, "phone.ini"},
        {"profile.phone is not UTF-8",
         [&] { Put(phone / "profile.phone", "[device]\noem = Caf\xE9 Phone\n"); }, "profile.phone"},
        {"registry.db emptied", [&] { Put(phone / "registry.db", ""); }, "registry.db"},
        {"phone.ini deleted", [&] { fs::remove(phone / "phone.ini"); }, "phone.ini"},
    };
    const fs::path lock = phone / kit::SingleInstance::kLockFile;
    for (const auto& c : cases) {
        // A folder no run has held yet, and one whose last holder left its lock file.
        for (const bool heldBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (heldBefore ? ", lock file left" : ""));
            // The phone is rebuilt for every run, so one case's damage or lock file never carries
            // into the next.
            fs::remove_all(phone);
            std::string error;
            ASSERT_TRUE(platform::sim::SimPhone::Create(phone, "generic", &error, false)) << error;
            if (heldBefore) {
                // This stands for a lock file left behind by an earlier holder; its time is set an
                // hour back.
                Put(lock, "4242\n");
                fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
            c.damage();
            // The snapshot is taken after the damage, so the comparison covers only what the
            // refused run does.
            const auto before = Snapshot(phone);

            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The child runs with no display, quits once start-up is over, and uses a home inside
            // the temporary folder.
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("ZELVANET_PHONE", QString::fromStdString(phone.string()));
            env.insert("ZELVANET_QUIT_AFTER_STARTUP", "1");
            env.insert("HOME", QString::fromStdString((folder / "home").string()));
            run.setProcessEnvironment(env);
            run.start(ZLVN_PROGRAM, {});
            ASSERT_TRUE(run.waitForFinished(30000));
            EXPECT_NE(run.exitCode(), 0);
            const std::string said = run.readAllStandardError().toStdString();
            // The error must start with the program's prefix and the damaged file's full path.
            const std::string line = "zelvanet: " + (phone / c.file).string() + ": ";
            const size_t at = said.find(line);
            ASSERT_NE(at, std::string::npos) << said;
            // Searching again from one past the match finds no second prefixed line.
            EXPECT_EQ(said.find("zelvanet: ", at + 1), std::string::npos) << "one line: " << said;
            EXPECT_TRUE(Snapshot(phone) == before) << "a refused phone is left as it was";
            // A lock file is there afterwards only if it was planted before the run.
            EXPECT_EQ(fs::exists(lock), heldBefore);
        }
    }
    // Reached only when every ASSERT passed; a failed one leaves the folder behind.
    fs::remove_all(folder);
}

}  // namespace
