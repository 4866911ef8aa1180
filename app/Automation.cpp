/*
 * Drives the running program through a fixed list of steps picked by the ZELVANET_AUTOMATE
 * environment variable. The constructor builds the list, AfterStartup starts a repeating loop
 * timer, and each Tick runs the current step's function until it stops returning Wait. A step ends
 * through Show or Fail, which number and print its line and picture its form. A failure or a
 * timeout jumps to the last step, which posts the main window's close. Questions are answered by a
 * hook armed in BeforeStartup and armed again on each question, and Finish turns the shared
 * failed_ and closing_ flags into the exit code.
 */
#include "app/Automation.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "app/AutomationHelpers.h"
#include "app/MainWindow.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/Snapshot.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/QuestionForm.h"
#include "ui/UIBasic.h"

using namespace automation;

namespace {

namespace net = platform::sim::net;

// The period of the step timer; each Tick runs the current step once, so a waiting step is checked
// about twenty times a second.
constexpr platform::DWORD kTickMs = 50;
// How long the session script holds a running session when ZELVANET_AUTOMATE_HOLD_MS is unset,
// empty, not a whole number or over a day.
constexpr platform::DWORD kDefaultHoldMs = 2000;
// What an empty edit line of a question gets: the Wi-Fi setup asks for a pass phrase.
constexpr char kTourPhrase[] = "ZelvanetTour";
// More questions than any script asks: a page that keeps coming back.
constexpr int kMostQuestions = 60;

}  // namespace

std::unique_ptr<TAutomation> TAutomation::FromEnvironment(platform::sim::SimPhone& phone) {
    const char* script = std::getenv("ZELVANET_AUTOMATE");
    // An unset or empty variable means no automation: the caller gets nullptr and the program runs
    // as usual.
    if (!script || !*script) return nullptr;
    // The constructor is private, so std::make_unique cannot call it; new is used here, inside a
    // member, instead.
    return std::unique_ptr<TAutomation>(new TAutomation(phone, script));
}

TAutomation::TAutomation(platform::sim::SimPhone& phone, std::string script)
    : phone_(phone), script_(std::move(script)) {
    if (script_ == "tour") {
        BuildTour();
    } else if (script_ == "session") {
        BuildSession();
    } else {
        // An unknown name still yields an object, with failed_ set and only the close step listed,
        // so the first tick shuts the program down and Finish returns kAutomationFailed.
        std::fprintf(stderr, "zelvanet: ZELVANET_AUTOMATE=%s is no script (tour, session)\n",
                     script_.c_str());
        failed_ = true;
        AddCloseStep();
    }
}

TAutomation::~TAutomation() {
    // The timer's callback captures this object, so it is stopped here if Finish did not already
    // stop it.
    if (timer_) platform::Sys().loop->KillTimer(timer_);
    // The answer hook that ArmQuestionAnswer installed captures this object; it is cleared only if
    // it was ever installed.
    if (armed_) TZLVNQuestionDialog::ClearAnswersForTesting();
}

// ---------------------------------------------------------------------------------------
// The scripts (the tour's own steps are in AutomationTour.cpp)

void TAutomation::BuildSession() {
    AddStartupSteps();
    AddConnectStep();
    const platform::DWORD hold = EnvMs("ZELVANET_AUTOMATE_HOLD_MS", kDefaultHoldMs);
    // The timeout is the hold plus one minute: a 2000 ms hold gives the step 62000 ms before Tick
    // turns its Wait into a failure.
    steps_.push_back({"hold", hold + 60000, [this, hold] {
        if (!stepBegun_) {
            stepBegun_ = true;
            // The deadline is set on the first tick of the step, so the hold counts from when the
            // step began.
            waitUntil_ = static_cast<int>(platform::GetTickCount() + hold);
        }
        // Checked on every tick, so a session that stops during the hold fails the step instead of
        // letting it pass.
        if (!SessionRunning()) return Fail("the session ended while it was held");
        // Compares by the difference taken as a signed number: deadline 1000 and now 900 give
        // -100, so the step waits; this gives the same answer when the tick counter wraps between
        // the two readings.
        if (static_cast<int>(platform::GetTickCount() - static_cast<platform::DWORD>(waitUntil_)) < 0)
            return Outcome::Wait;
        const TZLVNTCPIP* tcpip = TCPIP();
        // SessionRunning has just confirmed that TCPIP() is not null, so tcpip can be read without
        // a check.
        return Show("held " + std::to_string(hold) + " ms; source " + Figures(tcpip->SourceStats) +
                        "; target " + Figures(tcpip->TargetStats) + "; NAT view: " + NatViewSummary(),
                    &MainWindow()->Form());
    }});
    AddDisconnectStep();
    AddCloseStep();
}

void TAutomation::AddStartupSteps() {
    steps_.push_back({"main-window", 30000, [this] {
        TZLVNMainWindow* window = MainWindow();
        // Waits until the window exists, is shown and has finished its own start-up; the 30 s
        // timeout bounds this wait.
        if (!window || !window->Form().isVisible() || window->StartupRunning) return Outcome::Wait;
        TZLVNOptions* options = Options();
        if (!options) return Fail("no options");
        std::string filled;
        // Lists every slot that holds a profile; with slots 1 and 3 filled the text reads "1
        // <name>, 3 <name>".
        for (int slot = 1; slot <= 5; ++slot) {
            const std::string name = SlotProfile(slot);
            if (name.empty()) continue;
            filled += (filled.empty() ? "" : ", ") + std::to_string(slot) + " " + name;
        }
        // The connect step taps a slot's profile button, so a run with no filled slot fails here
        // already.
        if (filled.empty()) return Fail("no quick-start profile");
        return Show("main window with the quick-start profiles: " + filled,
                    &window->Form());
    }});
}

void TAutomation::AddConnectStep() {
    steps_.push_back({"session", 60000, [this] {
        // The first call only starts the press; the following ticks come back here and only check
        // how it went.
        if (!stepBegun_) {
            stepBegun_ = true;
            int slot = 1;
            if (script_ == "session") {
                // EnvMs falls back to 1 for an unset or non-numeric value; a number outside 1 to
                // 5, such as 9, fails the step. The tour always uses slot 1.
                slot = static_cast<int>(EnvMs("ZELVANET_AUTOMATE_PROFILE", 1));
                if (slot < 1 || slot > 5) return Fail("ZELVANET_AUTOMATE_PROFILE must be 1 to 5");
            }
            profileName_ = SlotProfile(slot);
            if (profileName_.empty()) return Fail("profile slot " + std::to_string(slot) + " is empty");
            // Cleared before the launch: the checks below read launchedResult_ only once the
            // launched action has set launchedDone_ again.
            launchedDone_ = false;
            const std::string name = profileName_;
            // The profile button, as a finger taps it; its start runs to the end before
            // the press returns.
            LogAction("taps the profile button " + std::to_string(slot) + " (\"" + profileName_ + "\")");
            // The press runs from its own one-shot timer, so a session start or a window it opens
            // does not hold up this tick.
            Launch([this, slot] {
                TZLVNUIBasic* face = UIBasic();
                launchedResult_ = face && face->PressProfileButton(slot);
                launchedDone_ = true;
            });
        }
        if (launchedDone_ && !launchedResult_)
            return Fail("the profile button of \"" + profileName_ + "\" is not available");
        // The press is finished, there is no running session and the engine is not busy: the start
        // ended without a session. While the engine is busy the step keeps waiting.
        if (launchedDone_ && !SessionRunning() && TCPIP() && !TCPIP()->IsBusy())
            return Fail("the session of \"" + profileName_ + "\" did not start");
        waitingFor_ = "the session to run";
        // The step passes this line only when SessionRunning is true, and that needs TCPIP() not
        // null, so the reads of tcpip below have a valid pointer.
        if (!launchedDone_ || !SessionRunning()) return Outcome::Wait;
        const TZLVNTCPIP* tcpip = TCPIP();
        // Running means sharing something: the source must have come up with an address.
        if (tcpip->SourceStats.IPAddress.empty() || tcpip->SourceStats.IPAddress == "0.0.0.0")
            return Fail("the session runs, but its source " + tcpip->Source->ShortName + " has no address");
        return Show("session \"" + profileName_ + "\" active: " + Utf8(tcpip->StatusText) + "; source " +
                        tcpip->Source->ShortName + " " + Address(tcpip->SourceStats) + ", target " +
                        tcpip->Target->ShortName + " " + Address(tcpip->TargetStats),
                    &MainWindow()->Form());
    }});
}

void TAutomation::AddDisconnectStep() {
    steps_.push_back({"disconnect", 60000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            TZLVNUIBasic* face = UIBasic();
            // Disconnect is tapped only from the connected panel; any other view fails the step at
            // once instead of waiting.
            if (!face || face->CurrentView() != TBasicView::Connected)
                return Fail("the connection panel is not shown");
            LogAction("taps Disconnect");
            // The button is pressed on a later turn of the loop, so a window or a session stop it
            // starts does not block this tick.
            Launch([face] { face->PressButton("bbBasicDisconnect"); });
        }
        waitingFor_ = "the session to be idle";
        // Idle needs the engine to be present, inactive, not busy and in ssIdle; until then the
        // step waits, within its 60 s.
        if (!SessionIdle()) return Outcome::Wait;
        // The drivers' switches as they are now, not as the last poll saved them.
        const platform::sim::device::DeviceSnapshot device = phone_.Device().World().Snapshot();
        const net::CellularState cell = phone_.Net().Network().Cellular();
        // Forwarding or translation still switched on after the session is idle fails the step;
        // the text names whichever of the two is still on.
        if (device.forwarding || device.nat)
            return Fail(std::string("idle, but the phone still ") +
                        (device.forwarding && device.nat ? "forwards and translates"
                         : device.forwarding             ? "forwards"
                                                         : "translates"));
        // The client was the tour's own doing.
        phone_.Net().Network().LeaveClient(clientName_);
        // Cellular data may stay up after the disconnect; its state is reported, and it does not
        // fail the step.
        return Show(std::string("disconnected: session idle; forwarding and translation off, cellular data ") +
                        (cell.connectedLine.empty() ? "down" : "up on " + cell.connectedLine),
                    &MainWindow()->Form());
    }});
}

void TAutomation::AddCloseStep() {
    steps_.push_back({"shut-down", 60000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            // With closing_ set, a timeout of this step ends the script instead of jumping to the
            // close again, and an error question is only reported instead of failing the run.
            closing_ = true;
            // After a failure the FAILED line has already said why, so this line appears only on a
            // run that went well.
            if (!failed_) PrintLine("shut-down", "closing the program");
            // PostClose leaves the close to the loop, so this tick returns before the window goes.
            if (TZLVNMainWindow* window = MainWindow()) window->Form().PostClose();
        }
        return Outcome::Wait;  // the loop ends with the window
    }});
}

// ---------------------------------------------------------------------------------------
// Running them

void TAutomation::BeforeStartup() { ArmQuestionAnswer(); }

void TAutomation::AfterStartup(bool running) {
    if (!running) {
        // If a step or a question has already reported a failure, no second line is printed;
        // otherwise the failed start-up gets a numbered line of its own.
        if (!failed_) {
            ++number_;
            Emit("start-up", "FAILED: the program is closing after start-up");
        }
        failed_ = true;
        // closing_ keeps Finish from adding a "closed before the script ended" line; no timer is
        // started, so no step runs.
        closing_ = true;
        return;
    }
    // From here Tick runs every kTickMs until Finish stops the timer.
    timer_ = platform::Sys().loop->SetTimer(kTickMs, [this] { Tick(); });
}

void TAutomation::Tick() {
    // ticking_ makes a Tick that arrives while another is still inside step.Run return at once, so
    // a step never runs inside itself.
    if (ticking_ || finished_ || current_ >= steps_.size()) return;
    ticking_ = true;
    // failed_ can also be set outside a step, by AnswerQuestion; the run then moves to the last
    // step, the close, unless it is already closing or already there.
    if (failed_ && !closing_ && current_ + 1 < steps_.size()) {
        // A question said something went wrong: straight to the close.
        current_ = steps_.size() - 1;
        stepBegun_ = false;
        stepTimed_ = false;
        waitingFor_.clear();
    }
    Step& step = steps_[current_];
    // The start time is taken on the first tick of each step, so the timeout counts from the start
    // of that step.
    if (!stepTimed_) {
        stepTimed_ = true;
        stepStarted_ = platform::GetTickCount();
    }
    Outcome outcome = step.Run();
    // The unsigned subtraction gives the elapsed time correctly even when the tick counter wraps.
    if (outcome == Outcome::Wait && platform::GetTickCount() - stepStarted_ > step.TimeoutMs)
        outcome = Fail("waited " + std::to_string(step.TimeoutMs) + " ms for " +
                       (waitingFor_.empty() ? std::string("something to show") : waitingFor_));
    if (outcome != Outcome::Wait) {
        waitingFor_.clear();
        stepTimed_ = false;
        stepBegun_ = false;
        if (outcome == Outcome::Done) {
            // After the last step current_ equals steps_.size(), and the check at the top of Tick
            // ignores any further ticks.
            ++current_;
        } else if (closing_) {
            // The close itself takes too long: it is left to end on its own.
            finished_ = true;
        } else {
            // Straight to the close: the normal shut-down gives the phone back.
            current_ = steps_.size() - 1;
        }
    }
    ticking_ = false;
}

void TAutomation::Launch(std::function<void()> action) {
    // The timer id is kept in a shared_ptr because the callback is made before SetTimer returns
    // the id; the callback reads it later to stop its own timer.
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::Sys().loop->SetTimer(0, [id, action = std::move(action)] {
        // Stopped before the action runs, so the zero-delay timer fires only once even when the
        // action opens a modal loop in which timers keep firing.
        platform::Sys().loop->KillTimer(*id);
        action();
    });
}

void TAutomation::ArmQuestionAnswer() {
    armed_ = true;
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([this](TQuestionForm& form) {
        // Armed again before answering: the hook covers only the next question, and this answer
        // may itself bring up another one.
        ArmQuestionAnswer();
        AnswerQuestion(form);
    });
}

void TAutomation::AnswerQuestion(TQuestionForm& form) {
    std::string text;
    const std::string caption =
        form.pnlCaption && form.pnlCaption->Visible() ? Utf8(form.lblCaption->Caption()) : std::string();
    if (!caption.empty()) text += "\"" + caption + "\" ";
    text += Utf8(form.lblText->Caption());
    if (form.pnlCombo && form.pnlCombo->Visible() && form.cbCombo->CurrentIndex() >= 0)
        text += " [" + Utf8(form.cbCombo->ItemText(form.cbCombo->CurrentIndex())) + "]";
    if (form.pnlEdit && form.pnlEdit->Visible()) {
        // Only an empty, enabled, writable edit gets the tour's pass phrase; a value already in it
        // is kept.
        if (form.ebEdit->Text().empty() && form.ebEdit->Enabled() && !form.ebEdit->ReadOnly())
            form.ebEdit->SetText(platform::Widen(kTourPhrase));
        // An edit line may hold a pass phrase or a key: its length only.
        text += " [" + std::to_string(form.ebEdit->Text().size()) + " characters]";
    }
    // The default answer, given with its key when the page shows that key (a wizard's
    // default is Next on the right); otherwise the page closes without a key.
    kit::MenuItem* key = form.AnswerLeft ? form.LeftKey() : form.RightKey();
    // A hidden or disabled key, or one whose caption is empty or a single space, counts as absent.
    const bool press = key && key->Visible() && key->Enabled() && !key->Caption().empty() &&
                       key->Caption() != u" ";
    text += press ? " -> " + Utf8(key->Caption()) : std::string(" -> closed with its default");
    // The question takes a number of its own, so its picture and its line fall in order between
    // those of the steps.
    ++number_;
    const std::string name = "question";
    Picture(name, &form.Form());
    // An error or fatal message box means that something the tour relies on went wrong.
    const bool error = !caption.empty() && (platform::Widen(caption) == Translate("common.error") ||
                                            platform::Widen(caption) == Translate("common.fatal"));
    // Once the script is closing, an error box is only reported, so the close step goes on
    // undisturbed.
    if (error && !closing_) {
        Emit(name, "FAILED: " + text);
        failed_ = true;
    } else {
        Emit(name, text);
    }
    // questions_ counts every question answered; past kMostQuestions the script fails once, the
    // dialog answers the rest by default and the main window is asked to close.
    if (++questions_ > kMostQuestions && !failed_) {
        ++number_;
        Emit(name, "FAILED: more than " + std::to_string(kMostQuestions) +
                       " questions; the rest take their defaults");
        failed_ = true;
        if (TZLVNQuestionDialog* dialog = QuestionDialog()) dialog->AnswerAllByDefault();
        if (TZLVNMainWindow* window = MainWindow()) window->Form().PostClose();
    }
    if (!press) return;
    if (form.AnswerLeft) form.PressLeftKey();
    else form.PressRightKey();
}

// The number is raised before the picture, so the picture's file name and the printed line share
// one number.
TAutomation::Outcome TAutomation::Show(const std::string& text, kit::Form* form) {
    const Step& step = steps_[current_];
    ++number_;
    if (form) Picture(step.Name, form);
    Emit(step.Name, text);
    return Outcome::Done;
}

TAutomation::Outcome TAutomation::Fail(const std::string& why) {
    failed_ = true;
    ++number_;
    Emit(steps_[current_].Name, "FAILED: " + why);
    return Outcome::Failed;
}

void TAutomation::PrintLine(const std::string& name, const std::string& text) {
    ++number_;
    Emit(name, text);
}

void TAutomation::Emit(const std::string& name, const std::string& text) {
    char number[16];
    // At least two digits: 7 prints as "07 "; from 100 on there are three.
    std::snprintf(number, sizeof number, "%02d ", number_);
    const std::string line = number + name + ": " + text;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // The program's log shows where each step happened among the engine's lines.
    if (TZLVNLogger* logger = Logger()) logger->Write(platform::Widen(line), u"Automation", lkInformation, 0);
}

void TAutomation::LogAction(const std::string& text) {
    if (TZLVNLogger* logger = Logger()) logger->Write(platform::Widen(text), u"Automation", lkInformation, 0);
}

void TAutomation::Picture(const std::string& name, kit::Form* form) {
    const QString dir = kit::SnapshotDir();
    // An empty snapshot directory means pictures are off.
    if (dir.isEmpty() || !form) return;
    char file[96];
    // Number 4 and step "session" give "04-session.png" in the snapshot directory.
    std::snprintf(file, sizeof file, "%02d-%s.png", number_, name.c_str());
    form->WriteSnapshot(QDir(dir).filePath(QString::fromLatin1(file)));
}

int TAutomation::Finish(int loopExit) {
    // The timer is stopped first, so no Tick runs after the loop has ended.
    if (timer_) {
        platform::Sys().loop->KillTimer(timer_);
        timer_ = 0;
    }
    finished_ = true;
    // Neither closing nor failed means the loop ended from outside before the close step began,
    // for example through SIGTERM; that counts as a failure.
    if (!closing_ && !failed_) {
        ++number_;
        // Names the step that was running, or "end" when every step had already run.
        Emit(current_ < steps_.size() ? steps_[current_].Name : std::string("end"),
             "FAILED: the program closed before the script ended");
        failed_ = true;
    }
    if (failed_) return kAutomationFailed;
    // The shut-down's own picture, in its place in the row.
    const QString dir = kit::SnapshotDir();
    // The splash form's shut-down picture is copied under the number of the shut-down line; any
    // older file of that name is removed first, because QFile::copy does not overwrite an existing
    // file.
    if (!dir.isEmpty() && QFile::exists(QDir(dir).filePath("SplashForm-shutdown.png"))) {
        char file[96];
        std::snprintf(file, sizeof file, "%02d-shut-down.png", number_);
        QFile::remove(QDir(dir).filePath(QString::fromLatin1(file)));
        QFile::copy(QDir(dir).filePath("SplashForm-shutdown.png"), QDir(dir).filePath(QString::fromLatin1(file)));
    }
    return loopExit;
}
