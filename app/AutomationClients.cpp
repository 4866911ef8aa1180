// The tour's clients steps: the clients view opened from the menu with the joined client,
// the client blocked (it loses its lease and stays listed as blocked) and unblocked (it
// leases again), then the join code of the Wi-Fi target.
#include <string>

#include "app/Automation.h"
#include "app/AutomationHelpers.h"
#include "core/Translator.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/QrPicture.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"

using namespace automation;
namespace net = platform::sim::net;

namespace {

// The row of the named client, -1 when it is not listed.
int RowOf(kit::ListView& list, const std::string& name) {
    // Compares column 0 exactly after conversion to UTF-8; when several rows match, the first one
    // wins.
    for (int row = 0; row < list.RowCount(); ++row)
        if (Utf8(list.Cell(row, 0)) == name) return row;
    return -1;
}

}  // namespace

// Adds six steps: open the clients view, block, unblock (which also closes the view), wait for it
// to close, then the join code opened and shown, and a wait for it to close.
void TAutomation::AddClientsSteps() {
    steps_.push_back({"clients", 15000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            kit::MenuItem* item = MainMenuItem("miStatsClients");
            if (!item || !item->Enabled()) return Fail("miStatsClients is not available");
            // The click opens a window, so it runs through Launch and this tick only starts it.
            Launch([item] { item->Click(); });
        }
        kit::Form* form = VisibleForm("ClientsForm");
        waitingFor_ = "ClientsForm with " + clientName_;
        if (!form) return Outcome::Wait;
        auto* list = form->FindAs<kit::ListView>("lvClients");
        if (!list) return Fail("ClientsForm has no list");
        const int row = RowOf(*list, clientName_);
        // Waits until the client's row is listed and its fifth column no longer reads "0 B".
        if (row < 0 || list->Cell(row, 4) == u"0 B") return Outcome::Wait;
        return Show("clients (" + std::to_string(list->RowCount()) + "): " + Rows(*list), form);
    }});

    // Block, then Unblock, from the view's menu with the client's row selected.
    for (const bool block : {true, false}) {
        steps_.push_back({block ? "client-blocked" : "client-unblocked", 15000, [this, block] {
            // The view must stay open across both steps; it is looked up again on every tick, so a
            // closed view fails the step.
            kit::Form* form = VisibleForm("ClientsForm");
            auto* list = form ? form->FindAs<kit::ListView>("lvClients") : nullptr;
            if (!list) return Fail("the clients view closed");
            const int row = RowOf(*list, clientName_);
            if (row < 0) return Fail(clientName_ + " is no longer listed");
            if (!stepBegun_) {
                stepBegun_ = true;
                kit::MenuItem* item = form->GetMenu() ? form->GetMenu()->Find(block ? "miBlock" : "miUnblock") : nullptr;
                if (!item) return Fail("the clients view has no Block or Unblock");
                // The client's row is selected just before the click; the click runs directly, not
                // through Launch, and a false result fails the step.
                list->SetSelected(row);
                if (!item->Click()) return Fail("Block or Unblock is not available");
            }
            uint32_t address = 0;
            // The network's own client list gives the lease; the address stays 0 when the client
            // has none or is not listed.
            for (const net::ClientState& c : phone_.Net().Network().Clients())
                if (c.name == clientName_) address = c.address;
            const bool shownBlocked = list->Cell(row, 1) == Translate("clients.blocked");
            waitingFor_ = block ? clientName_ + " without a lease, listed as blocked"
                                : clientName_ + " with a lease again";
            // Blocked needs no address and the blocked text in column 1; unblocked needs an
            // address and not that text. The step waits until the network and the list agree.
            if (block ? (address != 0 || !shownBlocked) : (address == 0 || shownBlocked)) return Outcome::Wait;
            // Kept for the port-mapping steps, which point the new mapping at the client's current
            // address.
            if (!block) lease_ = address;
            const Outcome shown = Show(std::string(block ? "blocked: " : "unblocked: ") + clientName_ + " " +
                                           (block ? "has no lease" : "leased " + net::FormatIPv4(address)) +
                                           "; " + Rows(*list),
                                       form);
            // The unblock step closes the view itself; clients-closed then waits until it has
            // gone.
            if (!block) form->PostClose();
            return shown;
        }});
    }
    // The next step opens a window from the main menu only after this view has left the screen.
    steps_.push_back({"clients-closed", 5000, [] {
        return VisibleForm("ClientsForm") ? Outcome::Wait : Outcome::Done;
    }});

    steps_.push_back({"join-code", 15000, [this] {
        if (!stepBegun_) {
            stepBegun_ = true;
            kit::MenuItem* item = MainMenuItem("miJoinCode");
            if (!item || !item->Enabled()) return Fail("miJoinCode is not available");
            Launch([item] { item->Click(); });
        }
        kit::Form* form = VisibleForm("JoinCodeForm");
        waitingFor_ = "the join code";
        if (!form) return Outcome::Wait;
        auto* name = form->FindAs<kit::Label>("lblJoinName");
        auto* code = form->FindAs<kit::QrPicture>("qrJoin");
        // Both the name label and the QR picture must be present, or the step fails at once.
        if (!name || !code) return Fail("the join code window lacks its parts");
        // The key is on the picture only.
        const Outcome shown = Show("join code of " + Utf8(name->Caption()) + ", " +
                                       std::to_string(code->ModuleSize()) + " pixels per module",
                                   form);
        // Closed right after the picture; join-code-closed waits until the window has gone.
        form->PostClose();
        return shown;
    }});
    steps_.push_back({"join-code-closed", 5000, [] {
        return VisibleForm("JoinCodeForm") ? Outcome::Wait : Outcome::Done;
    }});
}
