#include "app/Automation.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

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

namespace {

namespace net = platform::sim::net;

constexpr platform::DWORD kTickMs = 50;
constexpr platform::DWORD kDefaultHoldMs = 2000;
// What an empty edit line of a question gets: the Wi-Fi setup asks for a pass phrase.
constexpr char kTourPhrase[] = "ZelvanetTour";
// More questions than any script asks: a page that keeps coming back.
constexpr int kMostQuestions = 60;

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// A shown top-level form of that name, the most recently made first.
kit::Form* VisibleForm(const std::string& name) {
    const std::vector<kit::Form*>& all = kit::Form::All();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->Name() == name && (*it)->isVisible()) return *it;
    return nullptr;
}

kit::MenuItem* MainMenuItem(const char* name) {
    TZLVNMainWindow* window = MainWindow();
    return window && window->MainMenu ? window->MainMenu->Find(name) : nullptr;
}

std::string Rows(const kit::ListView& list, const char* separator = "; ") {
    std::string out;
    for (int row = 0; row < list.RowCount(); ++row) {
        if (row) out += separator;
        for (int column = 0; column < list.ColumnCount(); ++column) {
            if (column) out += " ";
            out += Utf8(list.Cell(row, column));
        }
    }
    return out;
}

// The captions of a page's labels in their order, empty ones left out.
std::string LabelTexts(kit::Control& page) {
    std::string out;
    for (kit::Control* child : page.Children()) {
        if (!dynamic_cast<kit::Label*>(child)) continue;
        const std::string text = Utf8(child->Caption());
        if (text.empty()) continue;
        if (!out.empty()) out += " | ";
        out += text;
    }
    return out;
}

// The formatted figures; the row's byte counts while nothing has formatted them.
std::string Figures(const TZLVNTCPIPStatistics& stats) {
    if (stats.Values[1] == u"?")
        return "in " + std::to_string(stats.Row.dwInOctets) + " bytes, out " +
               std::to_string(stats.Row.dwOutOctets) + " bytes";
    return "in " + Utf8(stats.Values[0]) + " (" + Utf8(stats.Values[1]) + "), out " +
           Utf8(stats.Values[2]) + " (" + Utf8(stats.Values[3]) + ")";
}

std::string Address(const TZLVNTCPIPStatistics& stats) {
    return stats.IPAddress.empty() ? std::string("no address") : stats.IPAddress + stats.Prefix;
}

bool SessionRunning() {
    const TZLVNTCPIP* tcpip = TCPIP();
    return tcpip && tcpip->Active && !tcpip->IsBusy() && tcpip->SessionState == ssRunning;
}

bool SessionIdle() {
    const TZLVNTCPIP* tcpip = TCPIP();
    return tcpip && !tcpip->Active && !tcpip->IsBusy() && tcpip->SessionState == ssIdle;
}

platform::DWORD EnvMs(const char* name, platform::DWORD fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(value, &end, 10);
    return end && *end == 0 && ms <= 24ul * 3600 * 1000 ? static_cast<platform::DWORD>(ms) : fallback;
}

std::string SlotProfile(int slot) {
    static const TZLVNOptionDef* const kSlots[] = {&OptBasicProfile1, &OptBasicProfile2,
                                                   &OptBasicProfile3, &OptBasicProfile4,
                                                   &OptBasicProfile5};
    TZLVNOptions* options = Options();
    if (!options || slot < 1 || slot > 5) return {};
    return options->GetOption(*kSlots[slot - 1])->AsString;
}

}  // namespace

std::unique_ptr<TAutomation> TAutomation::FromEnvironment(platform::sim::SimPhone& phone) {
    const char* script = std::getenv("ZELVANET_AUTOMATE");
    if (!script || !*script) return nullptr;
    return std::unique_ptr<TAutomation>(new TAutomation(phone, script));
}

TAutomation::TAutomation(platform::sim::SimPhone& phone, std::string script)
    : phone_(phone), script_(std::move(script)) {
    if (script_ == "tour") {
        BuildTour();
    } else if (script_ == "session") {
        BuildSession();
    } else {
        std::fprintf(stderr, "zelvanet: ZELVANET_AUTOMATE=%s is no script (tour, session)\n",
                     script_.c_str());
        failed_ = true;
        AddCloseStep();
    }
}

TAutomation::~TAutomation() {
    if (timer_) platform::Sys().loop->KillTimer(timer_);
    if (armed_) TZLVNQuestionDialog::ClearAnswersForTesting();
}

// ---------------------------------------------------------------------------------------
// The scripts

void TAutomation::BuildTour() {
    AddStartupSteps();
    AddConnectStep();

    steps_.push_back({"client", 20000, [this] {
        net::PhoneNetwork& network = phone_.Net().Network();
        if (!stepBegun_) {
            stepBegun_ = true;
            net::ClientState client;
            client.name = clientName_;
            client.rate = 8000;
            if (TZLVNOptions* options = Options())
                client.key = options->GetOption(OptWifiNetworkKey)->AsString;
            std::string error;
            if (!network.JoinClient(client, &error)) return Fail("the client could not join: " + error);
        }
        for (const net::ClientState& c : network.Clients()) {
            if (c.name != clientName_ || !c.address) continue;
            lease_ = c.address;
            return Show("client " + c.name + " (" + net::FormatMac(c.mac) + ") joined the " +
                            (TCPIP() && TCPIP()->Target ? TCPIP()->Target->ShortName : std::string("target")) +
                            " network and got the lease " + net::FormatIPv4(c.address),
                        &MainWindow()->Form());
        }
        waitingFor_ = "a lease for " + clientName_;
        return Outcome::Wait;
    }});

    steps_.push_back({"panel", 15000, [this] {
        // The figures count the client's traffic once a statistics tick has seen it.
        const TZLVNTCPIP* tcpip = TCPIP();
        if (!SessionRunning()) return Fail("the session is no longer running");
        if (tcpip->TargetStats.Row.dwInOctets == 0 || tcpip->SourceStats.Row.dwOutOctets == 0) {
            waitingFor_ = "the client's traffic in the statistics";
            return Outcome::Wait;
        }
        kit::Form& main = MainWindow()->Form();
        std::string text = "connection panel: " + Utf8(tcpip->StatusText) + "; source " +
                           (tcpip->Source ? tcpip->Source->ShortName : "?") + " " +
                           Utf8(tcpip->SourceText) + ", target " +
                           (tcpip->Target ? tcpip->Target->ShortName : "?") + " " +
                           Utf8(tcpip->TargetText);
        TZLVNUIBasic* face = UIBasic();
        if (!face || face->CurrentView() != TBasicView::Connected) {
            waitingFor_ = "the connection panel";
            return Outcome::Wait;
        }
        const TBasicConnectionTexts texts = face->ConnectionTexts();
        text = "connection panel: " + Utf8(texts.Profile) + ", " + Utf8(texts.Status) + "; " +
               Utf8(texts.Source) + ": " + Utf8(texts.SourceStatus) + "; " + Utf8(texts.Target) + ": " +
               Utf8(texts.TargetStatus);
        return Show(text, &main);
    }});

    // The statistics pages as a finger walks them: the statistics button, then the right
    // arrow page by page, then back to the connection panel.
    static const char* const kPages[] = {"Overview", "Battery", "Source", "Target", "NAT"};
    for (int index = 0; index < 5; ++index) {
        const std::string name = kPages[index];
        steps_.push_back({"statistics-" + name, 10000, [this, name, index] {
            TZLVNUIBasic* face = UIBasic();
            if (!face) return Fail("there is no basic face");
            kit::Form& main = MainWindow()->Form();
            if (!stepBegun_) {
                stepBegun_ = true;
                if (!face->PressButton(index == 0 ? "bbBasicStatistics" : "bbStatsRight"))
                    return Fail("the statistics button is not available");
            }
            kit::Control* page = main.Find("pnlStats" + name);
            waitingFor_ = "the statistics page " + name;
            if (face->CurrentView() != TBasicView::Statistics || face->CurrentStatisticsPage() != index ||
                !page || !page->Visible())
                return Outcome::Wait;
            // A page shows its figures from the next statistics tick on.
            waitingFor_ = "the figures of the statistics page " + name;
            for (kit::Control* child : page->Children())
                if (dynamic_cast<kit::Label*>(child) && child->Caption() == u"?") return Outcome::Wait;
            const Outcome shown = Show("statistics page " + name + ": " + LabelTexts(*page), &main);
            if (index == 4 && !face->PressButton("bbStatsClose")) return Fail("the close button is not available");
            return shown;
        }});
    }

    // The NAT and DHCP views: opened from the menu, read, pictured and closed.
    struct View {
        const char* step;
        const char* item;
        const char* form;
        const char* list;
    };
    static const View kViews[] = {
        {"nat-mappings", "miStatsNatMappings", "StatisticsMappingsForm", "lvMappings"},
        {"dhcp-status", "miStatsDHCPStatus", "DHCPStatusForm", "lvDHCP"},
    };
    for (const View& view : kViews) {
        steps_.push_back({view.step, 15000, [this, view] {
            if (!stepBegun_) {
                stepBegun_ = true;
                kit::MenuItem* item = MainMenuItem(view.item);
                if (!item || !item->Enabled()) return Fail(std::string(view.item) + " is not available");
                Launch([item] { item->Click(); });
            }
            kit::Form* form = VisibleForm(view.form);
            waitingFor_ = std::string(view.form) + " with the client's rows";
            if (!form) return Outcome::Wait;
            auto* list = form->FindAs<kit::ListView>(view.list);
            if (!list) return Fail(std::string(view.form) + " has no list");
            const std::string rows = Rows(*list);
            if (std::string(view.step) == "dhcp-status") {
                // The view must show the client's lease.
                if (rows.find(net::FormatIPv4(lease_)) == std::string::npos) return Outcome::Wait;
            } else if (list->RowCount() == 0) {
                return Outcome::Wait;
            }
            const Outcome shown = Show(std::string(view.step == std::string("nat-mappings") ? "NAT mappings"
                                                                                             : "DHCP leases") +
                                           " (" + std::to_string(list->RowCount()) + "): " + rows,
                                       form);
            form->PostClose();
            return shown;
        }});
        steps_.push_back({std::string(view.step) + "-closed", 5000, [this, view] {
            if (VisibleForm(view.form)) return Outcome::Wait;
            return Outcome::Done;
        }});
    }

    // The port-mapping list; the reconnect notice in front of it is a question.
    steps_.push_back({"port-mappings", 15000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            kit::MenuItem* item = MainMenuItem("miPortMappings");
            if (!item || !item->Enabled()) return Fail("miPortMappings is not available");
            Launch([item] { item->Click(); });
        }
        kit::Form* form = VisibleForm("PortMapForm");
        if (!form) return Outcome::Wait;
        auto* list = form->FindAs<kit::ListView>("lvMappings");
        if (!list) return Fail("PortMapForm has no list");
        return Show("port mappings (" + std::to_string(list->RowCount()) + "): " +
                        (list->RowCount() ? Rows(*list) : std::string("none")),
                    form);
    }});

    steps_.push_back({"port-mapping-edit", 15000, [this] {
        kit::Form* list = VisibleForm("PortMapForm");
        if (!list) return Fail("the port-mapping list closed");
        if (!stepBegun_) {
            stepBegun_ = true;
            kit::MenuItem* add = list->GetMenu() ? list->GetMenu()->Find("miAdd") : nullptr;
            if (!add || !add->Enabled()) return Fail("the port-mapping list has no Add");
            Launch([add] { add->Click(); });
        }
        kit::Form* form = VisibleForm("PortMappingEditForm");
        if (!form) return Outcome::Wait;
        auto* name = form->FindAs<kit::Edit>("edName");
        auto* localPort = form->FindAs<kit::Edit>("edLocalPort");
        auto* protocol = form->FindAs<kit::ComboBox>("cbProtocol");
        auto* address = form->FindAs<kit::Edit>("edRemoteIP");
        auto* remotePort = form->FindAs<kit::Edit>("edRemotePort");
        kit::MenuItem* save = form->GetMenu() ? form->GetMenu()->Find("miSave") : nullptr;
        if (!name || !localPort || !protocol || !address || !remotePort || !save)
            return Fail("the port-mapping window lacks its fields");
        name->SetText(u"Web");
        localPort->SetText(u"8080");
        protocol->SetCurrentIndex(0);
        address->SetText(platform::Widen(net::FormatIPv4(lease_)));
        remotePort->SetText(u"80");
        if (!save->Enabled()) {
            auto* error = form->FindAs<kit::Label>("lblError");
            return Fail("Save refuses the mapping: " + (error ? Utf8(error->Caption()) : std::string("?")));
        }
        const Outcome shown = Show("new port mapping: Web, local port 8080, " +
                                       Utf8(protocol->ItemText(protocol->CurrentIndex())) + " to " +
                                       net::FormatIPv4(lease_) + ":80",
                                   form);
        save->Click();
        return shown;
    }});

    steps_.push_back({"port-mapping-added", 10000, [this] {
        if (VisibleForm("PortMappingEditForm")) return Outcome::Wait;
        kit::Form* form = VisibleForm("PortMapForm");
        if (!form) return Fail("the port-mapping list closed");
        auto* list = form->FindAs<kit::ListView>("lvMappings");
        const std::string rows = list ? Rows(*list) : std::string();
        const std::string wanted = net::FormatIPv4(lease_) + ":80";
        if (rows.find("Web") == std::string::npos || rows.find(wanted) == std::string::npos) {
            waitingFor_ = "the list to show the new mapping; it shows: " + rows;
            return Outcome::Wait;
        }
        return Show("port mappings (" + std::to_string(list->RowCount()) + "): " + rows, form);
    }});
    // The mapping was the tour's own: it goes again, so that the phone is left as it was.
    steps_.push_back({"port-mapping-removed", 5000, [this] {
        kit::Form* form = VisibleForm("PortMapForm");
        auto* list = form ? form->FindAs<kit::ListView>("lvMappings") : nullptr;
        kit::MenuItem* remove = form && form->GetMenu() ? form->GetMenu()->Find("miRemove") : nullptr;
        if (!list || !remove) return Fail("the port-mapping list closed");
        for (int row = 0; row < list->RowCount(); ++row) {
            if (list->Cell(row, 0) != u"Web") continue;
            list->SetSelected(row);
            if (!remove->Click()) return Fail("Remove is not available");
            break;
        }
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->Cell(row, 0) == u"Web") return Fail("the mapping is still listed after Remove");
        const Outcome shown = Show("port mappings (" + std::to_string(list->RowCount()) +
                                       "): the tour's mapping removed again",
                                   form);
        form->PostClose();
        return shown;
    }});
    steps_.push_back({"port-mappings-closed", 5000, [] {
        return VisibleForm("PortMapForm") ? Outcome::Wait : Outcome::Done;
    }});

    AddDisconnectStep();
    AddCloseStep();
}

void TAutomation::BuildSession() {
    AddStartupSteps();
    AddConnectStep();
    const platform::DWORD hold = EnvMs("ZELVANET_AUTOMATE_HOLD_MS", kDefaultHoldMs);
    steps_.push_back({"hold", hold + 60000, [this, hold] {
        if (!stepBegun_) {
            stepBegun_ = true;
            waitUntil_ = static_cast<int>(platform::GetTickCount() + hold);
        }
        if (!SessionRunning()) return Fail("the session ended while it was held");
        if (static_cast<int>(platform::GetTickCount() - static_cast<platform::DWORD>(waitUntil_)) < 0)
            return Outcome::Wait;
        const TZLVNTCPIP* tcpip = TCPIP();
        return Show("held " + std::to_string(hold) + " ms; source " + Figures(tcpip->SourceStats) +
                        "; target " + Figures(tcpip->TargetStats),
                    &MainWindow()->Form());
    }});
    AddDisconnectStep();
    AddCloseStep();
}

void TAutomation::AddStartupSteps() {
    steps_.push_back({"main-window", 30000, [this] {
        TZLVNMainWindow* window = MainWindow();
        if (!window || !window->Form().isVisible() || window->StartupRunning) return Outcome::Wait;
        TZLVNOptions* options = Options();
        if (!options) return Fail("no options");
        std::string filled;
        for (int slot = 1; slot <= 5; ++slot) {
            const std::string name = SlotProfile(slot);
            if (name.empty()) continue;
            filled += (filled.empty() ? "" : ", ") + std::to_string(slot) + " " + name;
        }
        if (filled.empty()) return Fail("no quick-start profile");
        return Show("main window with the quick-start profiles: " + filled,
                    &window->Form());
    }});
}

void TAutomation::AddConnectStep() {
    steps_.push_back({"session", 60000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            int slot = 1;
            if (script_ == "session") {
                slot = static_cast<int>(EnvMs("ZELVANET_AUTOMATE_PROFILE", 1));
                if (slot < 1 || slot > 5) return Fail("ZELVANET_AUTOMATE_PROFILE must be 1 to 5");
            }
            profileName_ = SlotProfile(slot);
            if (profileName_.empty()) return Fail("profile slot " + std::to_string(slot) + " is empty");
            launchedDone_ = false;
            const std::string name = profileName_;
            // The profile button, as a finger taps it; its start runs to the end before
            // the press returns.
            LogAction("taps the profile button " + std::to_string(slot) + " (\"" + profileName_ + "\")");
            Launch([this, slot] {
                TZLVNUIBasic* face = UIBasic();
                launchedResult_ = face && face->PressProfileButton(slot);
                launchedDone_ = true;
            });
        }
        if (launchedDone_ && !launchedResult_)
            return Fail("the profile button of \"" + profileName_ + "\" is not available");
        if (launchedDone_ && !SessionRunning() && TCPIP() && !TCPIP()->IsBusy())
            return Fail("the session of \"" + profileName_ + "\" did not start");
        waitingFor_ = "the session to run";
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
            if (!face || face->CurrentView() != TBasicView::Connected)
                return Fail("the connection panel is not shown");
            LogAction("taps Disconnect");
            Launch([face] { face->PressButton("bbBasicDisconnect"); });
        }
        waitingFor_ = "the session to be idle";
        if (!SessionIdle()) return Outcome::Wait;
        // The drivers' switches as they are now, not as the last poll saved them.
        const platform::sim::device::DeviceSnapshot device = phone_.Device().World().Snapshot();
        const net::CellularState cell = phone_.Net().Network().Cellular();
        if (device.forwarding || device.nat)
            return Fail(std::string("idle, but the phone still ") +
                        (device.forwarding && device.nat ? "forwards and translates"
                         : device.forwarding             ? "forwards"
                                                         : "translates"));
        // The client was the tour's own doing.
        phone_.Net().Network().LeaveClient(clientName_);
        return Show(std::string("disconnected: session idle; forwarding and translation off, cellular data ") +
                        (cell.connectedLine.empty() ? "down" : "up on " + cell.connectedLine),
                    &MainWindow()->Form());
    }});
}

void TAutomation::AddCloseStep() {
    steps_.push_back({"shut-down", 60000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            closing_ = true;
            if (!failed_) PrintLine("shut-down", "closing the program");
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
        if (!failed_) {
            ++number_;
            Emit("start-up", "FAILED: the program is closing after start-up");
        }
        failed_ = true;
        closing_ = true;
        return;
    }
    timer_ = platform::Sys().loop->SetTimer(kTickMs, [this] { Tick(); });
}

void TAutomation::Tick() {
    if (ticking_ || finished_ || current_ >= steps_.size()) return;
    ticking_ = true;
    if (failed_ && !closing_ && current_ + 1 < steps_.size()) {
        // A question said something went wrong: straight to the close.
        current_ = steps_.size() - 1;
        stepBegun_ = false;
        stepTimed_ = false;
        waitingFor_.clear();
    }
    Step& step = steps_[current_];
    if (!stepTimed_) {
        stepTimed_ = true;
        stepStarted_ = platform::GetTickCount();
    }
    Outcome outcome = step.Run();
    if (outcome == Outcome::Wait && platform::GetTickCount() - stepStarted_ > step.TimeoutMs)
        outcome = Fail("waited " + std::to_string(step.TimeoutMs) + " ms for " +
                       (waitingFor_.empty() ? std::string("something to show") : waitingFor_));
    if (outcome != Outcome::Wait) {
        waitingFor_.clear();
        stepTimed_ = false;
        stepBegun_ = false;
        if (outcome == Outcome::Done) {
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
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::Sys().loop->SetTimer(0, [id, action = std::move(action)] {
        platform::Sys().loop->KillTimer(*id);
        action();
    });
}

void TAutomation::ArmQuestionAnswer() {
    armed_ = true;
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([this](TQuestionForm& form) {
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
        if (form.ebEdit->Text().empty() && form.ebEdit->Enabled() && !form.ebEdit->ReadOnly())
            form.ebEdit->SetText(platform::Widen(kTourPhrase));
        // An edit line may hold a pass phrase or a key: its length only.
        text += " [" + std::to_string(form.ebEdit->Text().size()) + " characters]";
    }
    // The default answer, given with its key when the page shows that key (a wizard's
    // default is Next on the right); otherwise the page closes without a key.
    kit::MenuItem* key = form.AnswerLeft ? form.LeftKey() : form.RightKey();
    const bool press = key && key->Visible() && key->Enabled() && !key->Caption().empty() &&
                       key->Caption() != u" ";
    text += press ? " -> " + Utf8(key->Caption()) : std::string(" -> closed with its default");
    ++number_;
    const std::string name = "question";
    Picture(name, &form.Form());
    // An error or fatal message box means that something the tour relies on went wrong.
    const bool error = !caption.empty() && (platform::Widen(caption) == Translate("common.error") ||
                                            platform::Widen(caption) == Translate("common.fatal"));
    if (error && !closing_) {
        Emit(name, "FAILED: " + text);
        failed_ = true;
    } else {
        Emit(name, text);
    }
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
    if (dir.isEmpty() || !form) return;
    char file[96];
    std::snprintf(file, sizeof file, "%02d-%s.png", number_, name.c_str());
    form->WriteSnapshot(QDir(dir).filePath(QString::fromLatin1(file)));
}

int TAutomation::Finish(int loopExit) {
    if (timer_) {
        platform::Sys().loop->KillTimer(timer_);
        timer_ = 0;
    }
    finished_ = true;
    if (!closing_ && !failed_) {
        ++number_;
        Emit(current_ < steps_.size() ? steps_[current_].Name : std::string("end"),
             "FAILED: the program closed before the script ended");
        failed_ = true;
    }
    if (failed_) return kAutomationFailed;
    // The shut-down's own picture, in its place in the row.
    const QString dir = kit::SnapshotDir();
    if (!dir.isEmpty() && QFile::exists(QDir(dir).filePath("SplashForm-shutdown.png"))) {
        char file[96];
        std::snprintf(file, sizeof file, "%02d-shut-down.png", number_);
        QFile::remove(QDir(dir).filePath(QString::fromLatin1(file)));
        QFile::copy(QDir(dir).filePath("SplashForm-shutdown.png"), QDir(dir).filePath(QString::fromLatin1(file)));
    }
    return loopExit;
}
