/*
 * Builds the DHCP lease window in the constructor: a main menu and a right-click popup, both
 * sending Remove and Refresh to the same two methods, and a panel holding the DMZ label and a
 * three-column list that is filled once before the window is shown. RefreshDHCPStatus reloads the
 * leases and passes them, together with the rows kept in shown_, to UpdateListRows. RemoveLease
 * takes the IP from column 0 of the selected row, removes that lease and refreshes. ShowDHCPStatus
 * owns one window for the length of a single modal run.
 */
#include "ui/DHCPStatusForm.h"

#include <QCursor>

#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/PopupMenu.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;

}  // namespace

TDHCPStatusForm::TDHCPStatusForm() {
    form_ = std::make_unique<kit::Form>("DHCPStatusForm", u"DHCP Status");
    // The second list maps item names to indices 0..3, and the Item(0..3) lookups below read the
    // items back by those same indices.
    form_->SetMenu(NewDialogMenu({u"Action", u"(", u"Remove", u"Refresh", u")", u"Close"},
                                 {{"miAction", 0}, {"miRemove", 1}, {"miRefresh", 2}, {"miClose", 3}},
                                 "dhcpstatus_menu_MainMenu"));
    kit::Menu* menu = form_->GetMenu();
    miAction = menu->Item(0);
    miRemove = menu->Item(1);
    miRefresh = menu->Item(2);
    miClose = menu->Item(3);
    // Each handler calls MenuFeedback before its action; Close posts the close request instead of
    // closing from inside the click handler.
    miRemove->onClick = [this](kit::MenuItem&) { MenuFeedback(); RemoveLease(); };
    miRefresh->onClick = [this](kit::MenuItem&) { MenuFeedback(); RefreshDHCPStatus(); };
    miClose->onClick = [this](kit::MenuItem&) { MenuFeedback(); form_->PostClose(); };

    std::unique_ptr<kit::Menu> popup = NewDialogMenu(
        {u"Remove", u"Refresh"}, {{"miPRemove", 0}, {"miPRefresh", 1}}, "dhcpstatus_menu_PopupMenu");
    popup->Name = "PopupMenu";
    popup->Item(0)->onClick = [this](kit::MenuItem&) { MenuFeedback(); RemoveLease(); };
    popup->Item(1)->onClick = [this](kit::MenuItem&) { MenuFeedback(); RefreshDHCPStatus(); };
    // popup_ must exist before lvDHCP's mouse handler is installed, because that handler
    // dereferences it on a right click.
    popup_ = std::make_unique<kit::PopupMenu>(std::move(popup));

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(72, 56, 240, 180);
    pnlContainer->SetColor(kWhite);
    ImgBottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    ImgTop = NewDialogStrip(pnlContainer, "ImgTop", true);
    lblDMZ = new kit::Label(pnlContainer, "lblDMZ", u"DMZ IP:");
    lblDMZ->SetBounds(8, 24, 224, 14);
    lblDMZ->SetAnchors(true, true, true, false);
    lblDMZ->SetFontHeight(12);
    lvDHCP = new kit::ListView(pnlContainer, "lvDHCP");
    lvDHCP->SetBounds(0, 42, 240, 118);
    lvDHCP->SetAnchors(true, true, true, true);
    lvDHCP->SetFontHeight(12);
    lvDHCP->SetColor(kit::clWindow);
    // Column 0 holds the IP, which RemoveLease reads as the address to remove.
    lvDHCP->AddColumn(u"IP", 78);
    lvDHCP->AddColumn(u"Name", 78);
    lvDHCP->AddColumn(u"MAC", 118);
    lvDHCP->onMouseDown = [this](kit::Control&, int button, int, int) {
        // Only the right button opens the popup, and it opens at the current cursor position, not
        // at the coordinates passed to the handler.
        if (button == Qt::RightButton) popup_->Popup(QCursor::pos(), form_.get());
    };

    FinishDialogContainer(*form_, pnlContainer, "dhcpstatus", ImgTop, ImgBottom);
    StretchColumnsOnResize(*lvDHCP);
    texts_ = TDHCPTexts::Translated();
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
    // Filling the list here means the first ShowModal already shows current leases; texts_ has to
    // be set first because both the DMZ caption and the lease loading read it.
    RefreshDHCPStatus();
}

TDHCPStatusForm::~TDHCPStatusForm() = default;

void TDHCPStatusForm::RefreshDHCPStatus() {
    TWaitCursor wait;
    lblDMZ->SetCaption(DMZText(texts_));
    const TDHCPList leases = LoadDHCPLeases(texts_);
    std::vector<TListRow> rows;
    rows.reserve(leases.size());
    for (const TDHCPEntry& lease : leases)
        rows.push_back({lease.Address, lease.DeviceName, lease.HardwareAddress});
    // shown_ holds the rows from the previous refresh and is handed over together with the new
    // rows.
    UpdateListRows(*lvDHCP, shown_, rows);
}

void TDHCPStatusForm::RemoveLease() {
    const int row = lvDHCP->Selected();
    // With nothing selected the index is negative and nothing happens, not even a refresh.
    if (row < 0) return;
    const std::u16string address = lvDHCP->Cell(row, 0);
    // An empty IP cell skips the removal, but the list is still refreshed.
    if (!address.empty()) RemoveDHCPLease(address);
    RefreshDHCPStatus();
}

void TDHCPStatusForm::ShowModal() { form_->ShowModal(); }

void ShowDHCPStatus(platform::HWND owner) {
    auto window = std::make_unique<TDHCPStatusForm>();
    window->ShowModal();
    // The form is hidden before the unique_ptr frees it at the end of the function; the owner is
    // brought forward only when its handle maps to a visible kit form.
    window->Form().Hide();
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
