#pragma once
// The port-mapping list: one row per mapping of the sharing service, with add, edit and
// remove. Every change goes to the registry at once; the service takes it up when
// sharing next starts. GUI thread only.
#include <memory>
#include <vector>

#include "platform/Types.h"
#include "ui/PortMappings.h"
#include "ui/ViewParts.h"

namespace kit {
class Form;
class ListView;
class Panel;
class PopupMenu;
}  // namespace kit

class TPortMapForm {
public:
    TPortMapForm();
    ~TPortMapForm();
    TPortMapForm(const TPortMapForm&) = delete;
    TPortMapForm& operator=(const TPortMapForm&) = delete;

    void RefreshMappingList();
    // Open the edit window modally and store what it saved.
    void AddMapping();
    void EditMapping();
    // Deletes the selected mapping without asking.
    void RemoveMapping();
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::PopupMenu& PopupMenu() { return *popup_; }
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::ListView* lvMappings = nullptr;
    // The mappings of the last refresh; row i shows element i.
    TPortMappings Mappings;

private:
    // Stores what the edit window saved; a refusal is said, never swallowed.
    void SaveFromEditor(const class TPortMappingEditForm& editor);

    std::unique_ptr<kit::Form> form_;
    std::unique_ptr<kit::PopupMenu> popup_;
    std::vector<TListRow> shown_;
};

// Builds the port-mapping window, shows it modally, brings `owner` back to the front and
// frees it.
void ShowPortMappings(platform::HWND owner);
