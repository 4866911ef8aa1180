#pragma once
// Scripted runs of the real program on its own message loop: the guided tour, the pictures
// of the README and the program-level tests and kill tests. Chosen by the environment:
//
//   ZELVANET_AUTOMATE=tour      answers the first-run questions with their defaults,
//                               starts "Cellular to Wifi" from its profile button, lets a
//                               client join the phone's network, shows the connection
//                               panel, every statistics page, the NAT and DHCP views and
//                               the port mappings (adding one and removing it again),
//                               disconnects and quits.
//   ZELVANET_AUTOMATE=session   answers the first-run questions, starts profile slot
//                               ZELVANET_AUTOMATE_PROFILE (1 to 5, default 1), holds the
//                               session ZELVANET_AUTOMATE_HOLD_MS milliseconds (default
//                               2000), disconnects and quits.
//   ZELVANET_SNAPSHOT_DIR=DIR   each step also writes DIR/NN-<step>.png.
//
// Every step prints one line "NN <step>: <what it shows>" on stdout (flushed at once, so a
// watcher can act on "NN session: ... active") and writes it to the program's log, where
// "Automation" lines also mark the taps of the profile button and of Disconnect. Every
// question is answered with its default key and pictured; an edit line in it is shown by
// its length only (it may hold a pass phrase); an empty one gets the tour's pass phrase.
// An error or fatal message box fails the script. A step that does not do what its line says
// prints "NN <step>: FAILED: <why>" and the program closes through its normal shut-down;
// the process then ends with kAutomationFailed. A close from outside (SIGTERM) while a
// script runs is a failure too, unless the script was already closing.
//
// Steps never block: whatever opens a modal window or runs a session start (Connect, a
// menu command) is launched from its own one-shot timer, and the step timer keeps ticking
// inside that modal loop to drive the window that opened.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace kit {
class Form;
}
namespace platform::sim {
class SimPhone;
}
class TQuestionForm;

inline constexpr int kAutomationFailed = 3;

class TAutomation {
public:
    // nullptr when ZELVANET_AUTOMATE is unset or empty. An unknown script name is reported
    // on stderr and yields a failed automation that closes the program at once.
    static std::unique_ptr<TAutomation> FromEnvironment(platform::sim::SimPhone& phone);
    ~TAutomation();
    TAutomation(const TAutomation&) = delete;
    TAutomation& operator=(const TAutomation&) = delete;

    // Before the main window is built: the questions of start-up are answered from now on.
    void BeforeStartup();
    // Start-up has finished (running: the main window is up); the steps begin.
    void AfterStartup(bool running);
    // After the message loop ended; the process's exit code (`loopExit` unless a step
    // failed or the script did not reach its end).
    int Finish(int loopExit);

    bool Failed() const { return failed_; }

private:
    enum class Outcome { Wait, Done, Failed };
    struct Step {
        std::string Name;
        platform::DWORD TimeoutMs;
        std::function<Outcome()> Run;  // called on each tick until it is not Wait
    };

    TAutomation(platform::sim::SimPhone& phone, std::string script);

    void BuildTour();
    void BuildSession();
    void AddStartupSteps();
    void AddConnectStep();
    void AddDisconnectStep();
    void AddCloseStep();
    // The clients view with the joined client blocked and unblocked, then the join code.
    void AddClientsSteps();

    void Tick();
    // Runs `action` from the loop, outside the step that asks for it.
    void Launch(std::function<void()> action);
    void AnswerQuestion(TQuestionForm& form);
    void ArmQuestionAnswer();

    // The current step's line (and picture of `form`, when given); Done.
    Outcome Show(const std::string& text, kit::Form* form);
    Outcome Fail(const std::string& why);
    void PrintLine(const std::string& name, const std::string& text);
    // Prints the numbered line on stdout and writes it to the program's log.
    void Emit(const std::string& name, const std::string& text);
    // A line in the program's log only: what the script does next.
    void LogAction(const std::string& text);
    void Picture(const std::string& name, kit::Form* form);

    platform::sim::SimPhone& phone_;
    std::string script_;
    std::vector<Step> steps_;
    size_t current_ = 0;
    platform::DWORD stepStarted_ = 0;
    bool stepBegun_ = false;
    bool stepTimed_ = false;
    int number_ = 0;
    platform::TimerId timer_ = 0;
    bool ticking_ = false;
    bool failed_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool armed_ = false;
    // What the current step waits for, for its line when it times out.
    std::string waitingFor_;
    int questions_ = 0;

    // What the steps found out, for the lines of the later steps.
    std::string profileName_;
    std::string clientName_ = "laptop";
    uint32_t lease_ = 0;
    bool launchedDone_ = false;
    bool launchedResult_ = false;
    int waitUntil_ = 0;
};
