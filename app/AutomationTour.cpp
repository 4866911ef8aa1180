// The guided tour: a client joins the running session, every statistics page, the NAT
// and DHCP views, the clients view (the client blocked and unblocked again), the join code
// and the port mappings are shown, and the tour's own mapping goes again.
#include <string>

#include "app/Automation.h"
#include "app/AutomationHelpers.h"
#include "app/MainWindow.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "platform/Text.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/UIBasic.h"

using namespace automation;
namespace net = platform::sim::net;

// Builds the tour's steps in order; the steps pass clientName_ and lease_ along, and lease_ is set
// by the client step and refreshed by the unblock step.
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
        // Done once the client is listed with a nonzero address; until then each tick waits.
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
        // Both counters must be above zero: bytes received on the target and bytes sent on the
        // source.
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
        // The panel's own texts are read only while the connected view is shown; any other view
        // keeps the step waiting.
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
                // The first page comes from the statistics button and each later one from the
                // right arrow; the press happens once per step.
                if (!face->PressButton(index == 0 ? "bbBasicStatistics" : "bbStatsRight"))
                    return Fail("the statistics button is not available");
            }
            kit::Control* page = main.Find("pnlStats" + name);
            waitingFor_ = "the statistics page " + name;
            // Waits until the face reports this page's index and the page's panel is visible.
            if (face->CurrentView() != TBasicView::Statistics || face->CurrentStatisticsPage() != index ||
                !page || !page->Visible())
                return Outcome::Wait;
            // A page shows its figures from the next statistics tick on.
            waitingFor_ = "the figures of the statistics page " + name;
            for (kit::Control* child : page->Children())
                if (dynamic_cast<kit::Label*>(child) && child->Caption() == u"?") return Outcome::Wait;
            const Outcome shown = Show("statistics page " + name + ": " + LabelTexts(*page), &main);
            // After the last page, NAT at index 4, the close button is pressed; the disconnect
            // step later needs the connected panel.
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
        // view is captured by value; its strings are string literals, so they outlive the step.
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
            // The DHCP view must show the client's lease; the NAT view only needs at least one
            // row.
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
            // The view is closed here; the "-closed" step after it waits until it has gone.
            form->PostClose();
            return shown;
        }});
        // The step name gets "-closed" appended, as in "nat-mappings-closed".
        steps_.push_back({std::string(view.step) + "-closed", 5000, [this, view] {
            if (VisibleForm(view.form)) return Outcome::Wait;
            return Outcome::Done;
        }});
    }

    AddClientsSteps();

    // The port-mapping list; the reconnect notice in front of it is a question.
    steps_.push_back({"port-mappings", 15000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            kit::MenuItem* item = MainMenuItem("miPortMappings");
            if (!item || !item->Enabled()) return Fail("miPortMappings is not available");
            Launch([item] { item->Click(); });
        }
        // Any question before the list is answered by the question hook; this step only waits for
        // the list window.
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
            // Add opens the edit window, so its click goes through Launch.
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
        // The fields are set on each tick that reaches this point: local port 8080, TCP or
        // whatever item 0 is, to the client's address and port 80.
        name->SetText(u"Web");
        localPort->SetText(u"8080");
        protocol->SetCurrentIndex(0);
        address->SetText(platform::Widen(net::FormatIPv4(lease_)));
        remotePort->SetText(u"80");
        // A disabled Save means the form refuses the values; its error label, if any, says why.
        if (!save->Enabled()) {
            auto* error = form->FindAs<kit::Label>("lblError");
            return Fail("Save refuses the mapping: " + (error ? Utf8(error->Caption()) : std::string("?")));
        }
        const Outcome shown = Show("new port mapping: Web, local port 8080, " +
                                       Utf8(protocol->ItemText(protocol->CurrentIndex())) + " to " +
                                       net::FormatIPv4(lease_) + ":80",
                                   form);
        // Save is clicked after Show, so the picture shows the filled form.
        save->Click();
        return shown;
    }});

    steps_.push_back({"port-mapping-added", 10000, [this] {
        // While the edit window is still shown, the save has not finished.
        if (VisibleForm("PortMappingEditForm")) return Outcome::Wait;
        kit::Form* form = VisibleForm("PortMapForm");
        if (!form) return Fail("the port-mapping list closed");
        auto* list = form->FindAs<kit::ListView>("lvMappings");
        const std::string rows = list ? Rows(*list) : std::string();
        const std::string wanted = net::FormatIPv4(lease_) + ":80";
        // Both "Web" and the address with ":80" must appear in the joined rows before the step is
        // done.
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
        // Only the first row named Web is selected and removed.
        for (int row = 0; row < list->RowCount(); ++row) {
            if (list->Cell(row, 0) != u"Web") continue;
            list->SetSelected(row);
            if (!remove->Click()) return Fail("Remove is not available");
            break;
        }
        // The list is checked right after Remove; a row still named Web fails the step instead of
        // waiting.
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

    // Disconnect and close end the tour, as they end the session script.
    AddDisconnectStep();
    AddCloseStep();
}
