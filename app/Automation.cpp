#include "app/Automation.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "app/MainWindow.h"
#include "core/Translator.h"
#include "interfaces/Interfaces.h"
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
#include "wifi/Wifi.h"

namespace {

namespace net = platform::sim::net;

constexpr platform::DWORD kTickMs = 50;
constexpr platform::DWORD kDefaultHoldMs = 2000;
// The pass phrase the tour gives the phone's ad-hoc network (an empty edit line of a
// question gets it too), and so the key the client joins with.
constexpr char kTourPhrase[] = "ZelvanetTour";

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

// The quick-start profiles as the first-run wizard makes them, for a program that has no
// wizard to make them: slot, source kind, target kind.
void CreateQuickStartProfiles() {
    TZLVNOptions* options = Options();
    TZLVNInterfaces* interfaces = Interfaces();
    if (!options || !interfaces) return;
    using T = InterfaceType;
    // The ad-hoc network as the wizard's defaults make it: named after the product, and
    // encrypted, so with a key.
    if (options->GetOption(OptWifiNetworkName)->AsString.empty())
        options->GetOption(OptWifiNetworkName)->SetString("Zelvanet");
    if (Wifi() && options->GetOption(OptWifiNetworkKey)->AsString.empty()) {
        options->GetOption(OptWifiNetworkPhrase)->SetString(kTourPhrase);
        options->GetOption(OptWifiNetworkKey)->SetString(Wifi()->PhraseToKey(kTourPhrase));
    }
    const bool wimax = interfaces->FindFirstEnabled(T::WiMAX) != nullptr;
    const struct {
        const TZLVNOptionDef* slot;
        T source;
        T target;
    } kProfiles[] = {
        {&OptBasicProfile1, T::Cellular, T::Wifi},
        {&OptBasicProfile2, T::Cellular, T::USB},
        {&OptBasicProfile3, T::Cellular, T::Bluetooth},
        {&OptBasicProfile4, wimax ? T::WiMAX : T::Wifi, T::USB},
        {&OptBasicProfile5, wimax ? T::WiMAX : T::USB, wimax ? T::Bluetooth : T::Wifi},
    };
    for (const auto& p : kProfiles) {
        TZLVNInterface* source = interfaces->FindFirstEnabled(p.source);
        TZLVNInterface* target = interfaces->FindFirstEnabled(p.target);
        if (!source || !target) continue;
        const std::string name = TypeName(p.source) + " to " + TypeName(p.target);
        TZLVNProfile* profile = options->NewProfile();
        options->SetCurrentProfile(profile);
        profile->SetProfileName(name);
        profile->GetOption(OptIntfPublic)->SetString(source->ShortName);
        profile->GetOption(OptIntfPrivate)->SetString(target->ShortName);
        profile->GetOption(OptIntfPublicPriority)->SetInteger(static_cast<int>(p.source) + 1);
        profile->GetOption(OptIntfPrivatePriority)->SetInteger(static_cast<int>(p.target) + 1);
        options->GetOption(*p.slot)->SetString(name);
    }
    options->SortProfiles();
    options->Save();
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
        return Outcome::Wait;
    }});

    steps_.push_back({"panel", 15000, [this] {
        // The figures count the client's traffic once a statistics tick has seen it.
        const TZLVNTCPIP* tcpip = TCPIP();
        if (!SessionRunning()) return Fail("the session is no longer running");
        if (tcpip->TargetStats.Row.dwInOctets == 0 || tcpip->SourceStats.Row.dwOutOctets == 0)
            return Outcome::Wait;
        kit::Form& main = MainWindow()->Form();
        std::string text = "connection panel: " + Utf8(tcpip->StatusText) + "; source " +
                           (tcpip->Source ? tcpip->Source->ShortName : "?") + " " +
                           Utf8(tcpip->SourceText) + ", target " +
                           (tcpip->Target ? tcpip->Target->ShortName : "?") + " " +
                           Utf8(tcpip->TargetText);
        if (kit::Control* panel = main.Find("pnlBasicConnected"); panel && panel->Visible()) {
            const std::string labels = LabelTexts(*panel);
            if (!labels.empty()) text = "connection panel: " + labels;
        }
        return Show(text, &main);
    }});

    static const char* const kPages[][2] = {{"Overview", "miStatsOverview"},
                                            {"Battery", "miStatsBattery"},
                                            {"Source", "miStatsSource"},
                                            {"Target", "miStatsTarget"},
                                            {"NAT", "miStatsNAT"}};
    for (const auto& page : kPages) {
        const std::string name = page[0];
        const char* item = page[1];
        steps_.push_back({"statistics-" + name, 5000, [this, name, item] {
            kit::Form& main = MainWindow()->Form();
            kit::Control* panel = main.Find("pnlStats" + name);
            if (!stepBegun_) {
                stepBegun_ = true;
                kit::MenuItem* command = MainMenuItem(item);
                pageShown_ = command && command->Enabled() && command->Click();
            }
            if (pageShown_) {
                if (!panel || !panel->Visible()) return Outcome::Wait;
                return Show("statistics page " + name + ": " + LabelTexts(*panel), &main);
            }
            // A face that does not show the pages yet: the figures the session reports.
            const TZLVNTCPIP* tcpip = TCPIP();
            if (!SessionRunning()) return Fail("the session is no longer running");
            if (name == "Source")
                return Show("statistics Source " + tcpip->Source->ShortName + " " +
                                Address(tcpip->SourceStats) + ": " + Figures(tcpip->SourceStats),
                            &main);
            if (name == "Target")
                return Show("statistics Target " + tcpip->Target->ShortName + " " +
                                Address(tcpip->TargetStats) + ": " + Figures(tcpip->TargetStats),
                            &main);
            return Show("statistics page " + name + " is not part of this face yet", nullptr);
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
        if (rows.find("Web") == std::string::npos || rows.find(wanted) == std::string::npos)
            return Fail("the list does not show the new mapping: " + rows);
        const Outcome shown = Show("port mappings (" + std::to_string(list->RowCount()) + "): " + rows, form);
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
        std::string how = "made by the first-run wizard";
        if (SlotProfile(1).empty()) {
            CreateQuickStartProfiles();
            how = "made directly";
        }
        std::string filled;
        for (int slot = 1; slot <= 5; ++slot) {
            const std::string name = SlotProfile(slot);
            if (name.empty()) continue;
            filled += (filled.empty() ? "" : ", ") + std::to_string(slot) + " " + name;
        }
        if (filled.empty()) return Fail("no quick-start profile");
        return Show("main window with the quick-start profiles (" + how + "): " + filled,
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
            Launch([this, name] {
                TZLVNTCPIP* tcpip = TCPIP();
                launchedResult_ = tcpip && tcpip->Connect(name);
                launchedDone_ = true;
            });
        }
        if (launchedDone_ && !launchedResult_) return Fail("Connect(\"" + profileName_ + "\") refused");
        if (!launchedDone_ || !SessionRunning()) return Outcome::Wait;
        const TZLVNTCPIP* tcpip = TCPIP();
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
            kit::MenuItem* item = MainMenuItem("miDisconnect");
            if (!item || !item->Enabled()) return Fail("miDisconnect is not available");
            Launch([item] { item->Click(); });
        }
        if (!SessionIdle()) return Outcome::Wait;
        const platform::sim::device::DeviceSnapshot device = phone_.Device().World().Snapshot();
        const net::CellularState cell = phone_.Net().Network().Cellular();
        if (device.sharing) return Fail("idle, but the phone still forwards and translates");
        // The client was the tour's own doing.
        phone_.Net().Network().LeaveClient(clientName_);
        return Show(std::string("disconnected: session idle; forwarding and translation ") +
                        (device.sharing ? "on" : "off") + ", cellular data " +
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
            std::printf("%02d start-up: FAILED: the program is closing after start-up\n", number_);
            std::fflush(stdout);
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
    }
    Step& step = steps_[current_];
    if (!stepTimed_) {
        stepTimed_ = true;
        stepStarted_ = platform::GetTickCount();
    }
    Outcome outcome = step.Run();
    if (outcome == Outcome::Wait && platform::GetTickCount() - stepStarted_ > step.TimeoutMs)
        outcome = Fail("nothing to show after " + std::to_string(step.TimeoutMs) + " ms");
    if (outcome != Outcome::Wait) {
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
        text += " [" + Utf8(form.ebEdit->Text()) + "]";
    }
    kit::MenuItem* left = form.LeftKey();
    const bool pressLeft = left && left->Visible() && left->Enabled() && !left->Caption().empty() &&
                           left->Caption() != u" ";
    text += pressLeft ? " -> " + Utf8(left->Caption()) : std::string(" -> closed with its default");
    ++number_;
    const std::string name = "question";
    Picture(name, &form.Form());
    // An error or fatal message box means that something the tour relies on went wrong.
    const bool error = !caption.empty() && (platform::Widen(caption) == Translate("common.error") ||
                                            platform::Widen(caption) == Translate("common.fatal"));
    if (error && !closing_) {
        std::printf("%02d %s: FAILED: %s\n", number_, name.c_str(), text.c_str());
        std::fflush(stdout);
        failed_ = true;
    } else {
        std::printf("%02d %s: %s\n", number_, name.c_str(), text.c_str());
        std::fflush(stdout);
    }
    if (pressLeft) form.PressLeftKey();
}

TAutomation::Outcome TAutomation::Show(const std::string& text, kit::Form* form) {
    const Step& step = steps_[current_];
    ++number_;
    if (form) Picture(step.Name, form);
    std::printf("%02d %s: %s\n", number_, step.Name.c_str(), text.c_str());
    std::fflush(stdout);
    return Outcome::Done;
}

TAutomation::Outcome TAutomation::Fail(const std::string& why) {
    failed_ = true;
    ++number_;
    std::printf("%02d %s: FAILED: %s\n", number_, steps_[current_].Name.c_str(), why.c_str());
    std::fflush(stdout);
    return Outcome::Failed;
}

void TAutomation::PrintLine(const std::string& name, const std::string& text) {
    ++number_;
    std::printf("%02d %s: %s\n", number_, name.c_str(), text.c_str());
    std::fflush(stdout);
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
        std::printf("%02d %s: FAILED: the program closed before the script ended\n", number_,
                    current_ < steps_.size() ? steps_[current_].Name.c_str() : "end");
        std::fflush(stdout);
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
