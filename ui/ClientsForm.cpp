/*
 * Builds the client list view: ClientRows turns the session's client entries into seven text cells
 * per row, and ShowClientRows writes them into a list view in place. TClientsForm wires a menu and
 * a right-click popup to Block, Unblock, Refresh and Close. It registers a session listener that
 * redraws the list, and the destructor removes it. Block and Unblock read the selected row's
 * hardware address back from its cell, change the block list and ask for a fresh client list.
 * ShowClients runs the form modally and then returns focus to its owner.
 */
#include "ui/ClientsForm.h"

#include <QCursor>
#include <cstdio>

#include "core/Translator.h"
#include "interfaces/StatusFormat.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/PopupMenu.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "sharing/ClientBlockList.h"
#include "sharing/ClientList.h"
#include "ui/SessionStops.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
// The hardware address is the row's key for Block and Unblock.
constexpr int kMacColumn = 2;

// Milliseconds to h:mm:ss with unbounded hours: 3723000 ms is 3723 s, shown as "1:02:03".
std::u16string Duration(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return platform::Widen(text);
}

std::u16string Address(platform::DWORD networkOrder) {
    // An address of 0 reads as none.
    return networkOrder ? platform::Widen(FormatIPv4(networkOrder)) : u"-";
}

}  // namespace

void ClientRows(const TClientList& clients, uint32_t now, std::vector<TListRow>& rows) {
    const std::vector<TClientEntry>& entries = clients.Entries();
    rows.resize(entries.size());
    // Translated once per call, and not at all when there are no rows.
    const std::u16string blocked = entries.empty() ? std::u16string() : Translate("clients.blocked");
    for (size_t i = 0; i < entries.size(); ++i) {
        const platform::ClientRow& row = entries[i].Row;
        TListRow& cells = rows[i];
        cells.resize(7);
        cells[0] = row.Name.empty() ? u"-" : platform::FromUtf8(row.Name);
        // A blocked client shows the blocked text where its address would be.
        cells[1] = row.Blocked ? blocked : Address(row.Address);
        TMacAddress mac{};
        std::copy(row.Mac.begin(), row.Mac.end(), mac.begin());
        cells[kMacColumn] = platform::Widen(FormatMac(mac));
        // The unsigned difference stays right across a wrap of the tick counter: now 5 and joined
        // 0xFFFFFFF0 give 21.
        cells[3] = Duration(now - row.JoinedTick);
        cells[4] = FormatBytes(static_cast<double>(row.BytesIn), false);
        cells[5] = FormatBytes(static_cast<double>(row.BytesOut), false);
        // The rate column sums both directions and is formatted as a rate.
        cells[6] = FormatBytes(entries[i].RateIn + entries[i].RateOut, true);
    }
}

void AddClientColumns(kit::ListView& view) {
    view.AddColumn(u"Name", 64);
    view.AddColumn(u"IP", 78);
    view.AddColumn(u"MAC", 108);
    view.AddColumn(u"Since", 52);
    view.AddColumn(u"In", 56);
    view.AddColumn(u"Out", 56);
    view.AddColumn(u"Rate", 60);
    // The English headers are replaced through these keys, which must stay in column order.
    TranslateColumns(view, "clients", {"name", "address", "mac", "since", "received", "sent", "rate"});
}

void ShowClientRows(kit::ListView& view, std::vector<TListRow>& shown, std::vector<TListRow>& rows) {
    ClientRows(SessionStops()->Clients(), platform::IsInstalled() ? platform::GetTickCount() : 0, rows);
    const size_t before = shown.size();
    UpdateListRows(view, shown, rows);
    // Names and addresses are read whole; measured again only when rows come or go.
    if (shown.size() != before) FitColumns(view);
}

TClientsForm::TClientsForm() {
    form_ = std::make_unique<kit::Form>("ClientsForm", u"Clients");
    form_->SetMenu(NewDialogMenu({u"Action", u"(", u"Block", u"Unblock", u"Refresh", u")", u"Close"},
                                 {{"miAction", 0}, {"miBlock", 1}, {"miUnblock", 2}, {"miRefresh", 3},
                                  {"miClose", 4}},
                                 "clients_menu_MainMenu"));
    kit::Menu* menu = form_->GetMenu();
    // Items are fetched by the indexes given to NewDialogMenu, so the two must stay in step.
    miBlock = menu->Item(1);
    miUnblock = menu->Item(2);
    miRefresh = menu->Item(3);
    miClose = menu->Item(4);
    miBlock->onClick = [this](kit::MenuItem&) { MenuFeedback(); BlockSelected(true); };
    miUnblock->onClick = [this](kit::MenuItem&) { MenuFeedback(); BlockSelected(false); };
    miRefresh->onClick = [this](kit::MenuItem&) { MenuFeedback(); RefreshClients(); };
    miClose->onClick = [this](kit::MenuItem&) { MenuFeedback(); form_->PostClose(); };

    std::unique_ptr<kit::Menu> popup = NewDialogMenu({u"Block", u"Unblock"}, {{"miPBlock", 0}, {"miPUnblock", 1}},
                                                     "clients_menu_PopupMenu");
    popup->Name = "PopupMenu";
    popup->Item(0)->onClick = [this](kit::MenuItem&) { MenuFeedback(); BlockSelected(true); };
    popup->Item(1)->onClick = [this](kit::MenuItem&) { MenuFeedback(); BlockSelected(false); };
    popup_ = std::make_unique<kit::PopupMenu>(std::move(popup));

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(72, 56, 240, 180);
    pnlContainer->SetColor(kWhite);
    kit::Panel* bottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    kit::Panel* top = NewDialogStrip(pnlContainer, "ImgTop", true);
    lvClients = new kit::ListView(pnlContainer, "lvClients");
    lvClients->SetBounds(0, 20, 240, 140);
    lvClients->SetAnchors(true, true, true, true);
    lvClients->SetFontHeight(12);
    lvClients->SetColor(kit::clWindow);
    lvClients->onMouseDown = [this](kit::Control&, int button, int, int) {
        // Only the right button opens the popup, at the cursor's screen position.
        if (button == Qt::RightButton) popup_->Popup(QCursor::pos(), form_.get());
    };
    AddClientColumns(*lvClients);
    FinishDialogContainer(*form_, pnlContainer, "clients", top, bottom);
    StretchColumnsOnResize(*lvClients, {0, 1, 2});
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
    // Registered after the list view exists, since the listener fills lvClients; the handle is
    // kept for the destructor.
    listener_ = SessionStops()->AddListener([this] { ShowClients(); });
    RefreshClients();
}

TClientsForm::~TClientsForm() {
    // Removing the listener keeps the session stops from calling into a destroyed form.
    if (TZLVNSessionStops* stops = SessionStops()) stops->RemoveListener(listener_);
}

void TClientsForm::ShowClients() { ShowClientRows(*lvClients, shown_, rows_); }

void TClientsForm::RefreshClients() { SessionStops()->RefreshClients(); }

bool TClientsForm::BlockSelected(bool blocked) {
    const int row = lvClients->Selected();
    if (row < 0) return false;
    TMacAddress mac{};
    // The address is parsed back from the MAC cell; a cell that does not parse changes nothing.
    if (!ParseMac(platform::Narrow(lvClients->Cell(row, kMacColumn)), &mac)) return false;
    const bool changed = SetClientBlocked(mac, blocked);
    // Asks for a new list whether or not the block state changed.
    RefreshClients();
    return changed;
}

void TClientsForm::ShowModal() { form_->ShowModal(); }

void ShowClients(platform::HWND owner) {
    auto window = std::make_unique<TClientsForm>();
    window->ShowModal();
    // Hidden before the form is freed at the end of this call; the owner is raised only when it is
    // a visible form.
    window->Form().Hide();
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
