#pragma once
// The clients view: every client of the running session with name, address, hardware
// address, time connected, bytes in and out and current rate, newest activity first,
// brought up to date in place with each statistics cycle; Block and Unblock act on the
// selected client. A blocked client stays in the list, shown as blocked.
// GUI thread only.
#include <memory>
#include <vector>

#include "platform/Types.h"
#include "ui/ViewParts.h"

namespace kit {
class Form;
class ListView;
class MenuItem;
class Panel;
class PopupMenu;
}  // namespace kit

class TClientList;

// The cells of one client row as the view shows them (also what the tour and the
// benchmark read).
void ClientRows(const TClientList& clients, uint32_t now, std::vector<TListRow>& rows);
// Gives `view` the client columns with their translated headers.
void AddClientColumns(kit::ListView& view);
// Shows the client list of the last statistics cycle in `view` in place; `shown` is what
// the view shows, `rows` a buffer kept between calls.
void ShowClientRows(kit::ListView& view, std::vector<TListRow>& shown, std::vector<TListRow>& rows);

class TClientsForm {
public:
    TClientsForm();
    ~TClientsForm();
    TClientsForm(const TClientsForm&) = delete;
    TClientsForm& operator=(const TClientsForm&) = delete;

    // Shows the list of the last statistics cycle.
    void ShowClients();
    // Asks the phone again now.
    void RefreshClients();
    // Blocks or unblocks the selected client; false when none is selected or nothing changed.
    bool BlockSelected(bool blocked);
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::ListView* lvClients = nullptr;
    kit::MenuItem* miBlock = nullptr;
    kit::MenuItem* miUnblock = nullptr;
    kit::MenuItem* miRefresh = nullptr;
    kit::MenuItem* miClose = nullptr;

private:
    std::unique_ptr<kit::Form> form_;
    std::unique_ptr<kit::PopupMenu> popup_;
    kit::Panel* pnlContainer = nullptr;
    std::vector<TListRow> shown_;
    std::vector<TListRow> rows_;
    int listener_ = 0;
};

// Builds the view, shows it modally, brings `owner` back to the front and frees it.
void ShowClients(platform::HWND owner);
