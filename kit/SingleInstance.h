#pragma once
// One running program per user and phone.
//
// The phone is named by its canonical folder, so every spelling of the path (relative,
// with "." or "..", through a symbolic link) is the same phone. The claim is an
// exclusive lock (flock) on a file in the phone folder, held for the life of this
// object: of any number of simultaneous starts exactly one holds it, and the lock of a
// run that crashed goes with its process. While the folder is looked at and a new phone
// made in it, the folder that contains it is locked too, so two first starts never make
// the same phone twice.
//
// The holder listens on a plain local socket in the user's private runtime folder; a
// later start connects, asks it to bring its active window (an open dialog before the
// main window) to the front, and ends with exit code 0. The listener takes connections
// of its own user only and answers nothing but the one fixed request. GUI thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace kit {

class SingleInstance {
public:
    enum class Claim { Ours, Running, Failed };

    SingleInstance(std::u16string className, std::u16string title,
                   const std::filesystem::path& phone);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the phone for this process. `prepare` runs first, inside the claim (the
    // containing folder locked) unless another process holds the phone: it may make the
    // phone when the folder holds none yet, or refuse the folder (not a phone, or a
    // damaged one) by returning false with the reason in *error; nothing is then written
    // in the folder, the lock file included. Once prepared, the folder's lock file is
    // taken and the listener started. Failed carries the reason.
    Claim ClaimPhone(const std::function<bool(std::string* error)>& prepare, std::string* error);

    // Asks the holder of the phone to bring its window to the front; true when it answered
    // within `timeoutMs`. Blocks the calling thread.
    bool ActivateRunning(int timeoutMs = 3000);

    const std::filesystem::path& Phone() const { return phone_; }
    const std::string& SocketPath() const { return socketPath_; }
    static constexpr const char* kLockFile = "zelvanet.lock";
    // How many requests were answered (to observe the listener in tests).
    int ActivationsForTesting() const { return activations_; }

private:
    struct Connection;
    bool Listen(std::string* error);
    void Accept();
    void Read(int fd);
    void Drop(int fd);
    void Activate();

    std::u16string className_;
    std::u16string title_;
    std::filesystem::path phone_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    int activations_ = 0;
};

}  // namespace kit
