#pragma once
// The DHCP lease view: the addresses the sharing service leased, with device name and
// hardware address, the exposed (DMZ) host above them, refresh and removal of a lease.
// Rows that did not change are left alone. GUI thread only.
#include <memory>
#include <vector>

#include "platform/Types.h"
#include "ui/DHCPLeases.h"
#include "ui/ViewParts.h"

namespace kit {
class Form;
class Label;
class ListView;
class MenuItem;
class Panel;
class PopupMenu;
}  // namespace kit

class TDHCPStatusForm {
public:
    TDHCPStatusForm();
    ~TDHCPStatusForm();
    TDHCPStatusForm(const TDHCPStatusForm&) = delete;
    TDHCPStatusForm& operator=(const TDHCPStatusForm&) = delete;

    void RefreshDHCPStatus();
    // Deletes the selected lease without asking.
    void RemoveLease();
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::PopupMenu& PopupMenu() { return *popup_; }
    kit::MenuItem* miAction = nullptr;
    kit::MenuItem* miRemove = nullptr;
    kit::MenuItem* miRefresh = nullptr;
    kit::MenuItem* miClose = nullptr;
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::Label* lblDMZ = nullptr;
    kit::ListView* lvDHCP = nullptr;

private:
    std::unique_ptr<kit::Form> form_;
    std::unique_ptr<kit::PopupMenu> popup_;
    TDHCPTexts texts_;
    std::vector<TListRow> shown_;
};

// Builds the lease view, shows it modally, brings `owner` back to the front and frees it.
void ShowDHCPStatus(platform::HWND owner);
