#pragma once
// One running program per user and phone. The running instance listens on a local
// socket named after the user, the phone and the window it stands for (class and
// title); a second start connects to it, asks it to bring that window to the front
// and then ends with exit code 0. The socket is accessible to its own user only, and
// the listener answers nothing but the one fixed request. The socket lives in the
// user's private runtime folder.
#include <memory>
#include <string>

class QLocalServer;

namespace kit {

class SingleInstance {
public:
    // `phone` identifies the phone the program runs on (e.g. its folder).
    SingleInstance(std::u16string className, std::u16string title, std::string phone);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when a running instance took the request: the caller ends with exit code 0
    // before doing anything else. Waits at most `timeoutMs` for the connection.
    bool ActivateRunning(int timeoutMs = 1000);
    // Starts answering later starts: the live window with this class and title on the
    // Qt message loop comes to the front. False when another live instance holds the
    // name (a socket left behind by a crashed run is taken over).
    bool Serve();

    // The socket's path.
    const std::string& ServerName() const { return serverName_; }
    // How many requests were answered (to observe the listener in tests).
    int ActivationsForTesting() const { return activations_; }

private:
    void Answer();

    std::u16string className_;
    std::u16string title_;
    std::string serverName_;
    std::unique_ptr<QLocalServer> server_;
    int activations_ = 0;
};

}  // namespace kit
