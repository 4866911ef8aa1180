#pragma once
// What the modal list windows share: the green strips of the skin's "dialog" section,
// the translated soft-key menu, the container finished as every dialog finishes it, a
// scoped wait cursor, and list rows brought up to date in place. GUI thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/Lang.h"

namespace kit {
class Control;
class Form;
class ListView;
class Menu;
class Panel;
}  // namespace kit

// The short vibration of a menu or soft key, when the feedback object exists.
void MenuFeedback();

// A panel of the skin's "dialog" strip colour, aligned to the top or the bottom.
kit::Panel* NewDialogStrip(kit::Control* parent, const char* name, bool top);

// The menu through the languages object (a plain template menu without one).
std::unique_ptr<kit::Menu> NewDialogMenu(const std::vector<std::u16string>& menuTemplate,
                                         const std::vector<TLangMenu>& names,
                                         const std::string& prefix);

// Translates the container's controls with `prefix`, takes the caption from that
// section, makes the container fill the form, scales it and paints the strips.
void FinishDialogContainer(kit::Form& form, kit::Panel* container, const std::string& prefix,
                           kit::Panel* top, kit::Panel* bottom);

// Column i's header := the translation of prefix + "." + keys[i]; a header without a
// translation keeps its built-in text.
void TranslateColumns(kit::ListView& view, const std::string& prefix,
                      const std::vector<const char*>& keys);

// Keeps the list's columns at their present (scaled) widths as a minimum and shares any
// width the list has beyond them out in proportion, so a wide screen shows whole cells.
// The columns in `fitToContent` also grow to their widest cell or header, so that their
// texts are never cut (the list scrolls sideways instead); FitColumns applies that after
// the rows change.
void StretchColumnsOnResize(kit::ListView& view, std::vector<int> fitToContent = {});
void FitColumns(kit::ListView& view);

// The wait cursor for one scope.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// One list row's cells as last shown.
using TListRow = std::vector<std::u16string>;

// Makes `view` show `rows`: cells that differ from `shown` are rewritten, missing rows
// added, surplus rows removed from the end; rows that did not change are not touched, so
// the selection and the scroll position stay. `shown` becomes `rows`.
void UpdateListRows(kit::ListView& view, std::vector<TListRow>& shown,
                    const std::vector<TListRow>& rows);
