/*
 * Tests kit::SingleInstance, which claims a phone folder for one running copy through a lock file
 * inside the folder and a local socket whose path is derived from it. ClaimPhone runs a prepare
 * callback only when the claim can be won, and answers Ours, Running or Failed. A later start
 * calls ActivateRunning, which makes the holder bring its active window forward. Each test works
 * in its own temporary folder, removed when the fixture is destroyed.
 */
#include "kit/SingleInstance.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "KitTestSupport.h"
#include "kit/Form.h"

namespace fs = std::filesystem;
using Claim = kit::SingleInstance::Claim;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        // mkdtemp fills in the X's in the buffer itself, which gives each test a folder of its
        // own.
        std::string pattern = (fs::temp_directory_path() / "zlvn-inst-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder = pattern;
        phone = folder / "phone";
        fs::create_directories(phone);
    }
    ~SingleInstanceTest() override {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing out of the destructor.
        fs::remove_all(folder, ec);
    }

    // The prepare callback always agrees, and error is optional.
    static Claim ClaimIt(kit::SingleInstance& instance, std::string* error = nullptr) {
        return instance.ClaimPhone([](std::string*) { return true; }, error);
    }

    fs::path folder;
    fs::path phone;
};

// Runs a later start on a worker (its waits block) while the GUI thread pumps.
bool StartAgain(kit::SingleInstance& second) {
    // -1 means the worker has not finished. ActivateRunning waits for the holder's reply, and the
    // holder lives in this process, so the GUI thread has to pump while the worker waits.
    std::atomic<int> result{-1};
    std::thread start([&] { result = second.ActivateRunning(2000) ? 1 : 0; });
    kittest::PumpUntil([&] { return result.load() >= 0; });
    start.join();
    return result == 1;
}

// Trailing separators, ".", "..", a symlink and a relative path all resolve to the same canonical
// folder and so the same socket path. A second claim on that folder answers Running without
// preparing it, while a different folder gets its own socket and can be claimed.
TEST_F(SingleInstanceTest, EverySpellingOfTheFolderIsTheSamePhone) {
    fs::create_directories(folder / "other");
    fs::create_directory_symlink(phone, folder / "link");
    kit::SingleInstance first(u"Form", u"Zelvanet", phone);
    ASSERT_EQ(ClaimIt(first), Claim::Ours);
    EXPECT_EQ(first.Phone(), fs::canonical(phone));

    const fs::path spellings[] = {
        phone / "",
        phone / ".",
        folder / "." / "phone",
        folder / "other" / ".." / "phone",
        folder / "link",
        folder / "link" / "",
        fs::relative(phone),
    };
    for (const fs::path& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        kit::SingleInstance again(u"Form", u"Zelvanet", spelling);
        EXPECT_EQ(again.Phone(), first.Phone());
        EXPECT_EQ(again.SocketPath(), first.SocketPath());
        bool prepared = false;
        // The callback records that it ran and returns true.
        EXPECT_EQ(again.ClaimPhone([&](std::string*) { return prepared = true; }, nullptr), Claim::Running);
        EXPECT_FALSE(prepared) << "a phone another copy holds is never prepared again";
    }

    kit::SingleInstance elsewhere(u"Form", u"Zelvanet", folder / "other");
    EXPECT_NE(elsewhere.SocketPath(), first.SocketPath());
    EXPECT_EQ(ClaimIt(elsewhere), Claim::Ours);
}

// After the holder's destructor, the lock file is still there. Binding and then closing a socket
// at SocketPath leaves a socket file that nobody listens on, as a crashed run would.
TEST_F(SingleInstanceTest, TheClaimEndsWithItsHolder) {
    {
        kit::SingleInstance first(u"Form", u"Zelvanet", phone);
        ASSERT_EQ(ClaimIt(first), Claim::Ours);
    }
    // What a crashed run leaves: the lock file and a socket nobody listens on.
    kit::SingleInstance probe(u"Form", u"Zelvanet", phone);
    ASSERT_TRUE(fs::exists(phone / kit::SingleInstance::kLockFile));
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts the path to fit sun_path and always ends it with a terminator.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", probe.SocketPath().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // A longer pid of the crashed holder is written over whole.
    {
        // Twelve digits are longer than this process's pid, so leftover digits would show if the
        // file were only partly overwritten.
        std::ofstream(phone / kit::SingleInstance::kLockFile) << "123456789012\n";
    }
    kit::SingleInstance next(u"Form", u"Zelvanet", phone);
    EXPECT_EQ(ClaimIt(next), Claim::Ours);
    std::stringstream held;
    held << std::ifstream(phone / kit::SingleInstance::kLockFile).rdbuf();
    EXPECT_EQ(held.str(), std::to_string(::getpid()) + "\n");
    // A shown main window gives the later start something to activate.
    kit::Form main("MainForm", u"Zelvanet");
    main.Show();
    kit::SingleInstance later(u"Form", u"Zelvanet", phone);
    EXPECT_TRUE(StartAgain(later)) << "the new holder listens in place of the stale socket";
}

// A folder that is not a phone yet is prepared inside the claim; a refusal claims nothing.
TEST_F(SingleInstanceTest, PrepareMakesOrRefusesTheFolder) {
    // The folder does not exist yet. The prepare callback creates it, and the lock file is written
    // afterwards.
    kit::SingleInstance fresh(u"Form", u"Zelvanet", folder / "new" / "phone");
    EXPECT_EQ(fresh.ClaimPhone(
                  [&](std::string*) { return fs::create_directories(folder / "new" / "phone"); }, nullptr),
              Claim::Ours);
    EXPECT_TRUE(fs::exists(folder / "new" / "phone" / kit::SingleInstance::kLockFile));

    kit::SingleInstance refused(u"Form", u"Zelvanet", phone);
    std::string error;
    // A failing prepare passes its reason out through error, and the claim is Failed.
    EXPECT_EQ(refused.ClaimPhone(
                  [](std::string* why) {
                      *why = "not a phone";
                      return false;
                  },
                  &error),
              Claim::Failed);
    EXPECT_EQ(error, "not a phone");
    EXPECT_FALSE(fs::exists(phone / kit::SingleInstance::kLockFile)) << "nothing left in a refused folder";
    // Here prepare claims success without creating anything, yet the claim still fails because the
    // folder is missing.
    kit::SingleInstance missing(u"Form", u"Zelvanet", folder / "missing");
    EXPECT_EQ(ClaimIt(missing, &error), Claim::Failed);
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

// The first copy's open dialog comes to the front, not its main window over the dialog.
TEST_F(SingleInstanceTest, ALaterStartBringsTheActiveDialogForward) {
    // The first start has no dialog to find, so the main window comes forward.
    kit::Form main("MainForm", u"Zelvanet");
    main.Show();
    kit::SingleInstance first(u"Form", u"Zelvanet", phone);
    ASSERT_EQ(ClaimIt(first), Claim::Ours);
    kit::SingleInstance plain(u"Form", u"Zelvanet", phone);
    EXPECT_TRUE(StartAgain(plain));
    EXPECT_EQ(kit::GetForegroundWindow(), main.Handle()) << "without a dialog: the main window";

    kit::Form dialog("QuestionForm", u"Zelvanet");
    platform::HWND front = 0;
    // This runs inside the dialog's modal loop. Bringing main forward first means the check can
    // only pass if activation chooses the dialog, and Close then ends ShowModal.
    QTimer::singleShot(0, [&] {
        main.BringToFront();
        kit::SingleInstance second(u"Form", u"Zelvanet", phone);
        EXPECT_TRUE(StartAgain(second));
        front = kit::GetForegroundWindow();
        dialog.Close();
    });
    dialog.ShowModal();
    EXPECT_EQ(front, dialog.Handle());
    // The holder counts both activations: one without the dialog and one with it.
    EXPECT_EQ(first.ActivationsForTesting(), 2);
}

// Peers send text other than the one request the holder accepts: a shell command, a wrong word,
// and a long run with no newline. None of them may count as an activation.
TEST_F(SingleInstanceTest, OnlyTheFixedRequestIsAnswered) {
    kit::SingleInstance first(u"Form", u"Zelvanet", phone);
    ASSERT_EQ(ClaimIt(first), Claim::Ours);
    for (const char* request : {"rm -rf /\n", "activate please\n", "activateactivateactivateactivate"}) {
        SCOPED_TRACE(request);
        std::atomic<bool> done{false};
        std::thread peer([&] {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first.SocketPath().c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
                // SIGPIPE in the test process.
                [[maybe_unused]] auto n = ::send(fd, request, std::strlen(request), MSG_NOSIGNAL);
                char reply[8];
                // The listener hangs up (or drops the silent peer) without answering.
                [[maybe_unused]] auto r = ::recv(fd, reply, sizeof reply, 0);
            }
            ::close(fd);
            done = true;
        });
        // The peer's recv ends when the listener hangs up. Pumping lets the listener act, and the
        // test allows up to 5000 for it.
        EXPECT_TRUE(kittest::PumpUntil([&] { return done.load(); }, 5000));
        peer.join();
    }
    EXPECT_EQ(first.ActivationsForTesting(), 0);
}

}  // namespace
