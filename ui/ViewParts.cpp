/*
 * Builds the parts the modal list dialogs share: green top or bottom strips, a soft-key menu
 * translated when a languages object exists, the step that translates, scales and skins a dialog
 * container, and helpers for list columns and rows. StretchColumnsOnResize captures the columns'
 * widths at the moment of the call as permanent minimums and installs a resize handler, which
 * FitColumns reruns after the rows change. So it must be called once the columns have their final
 * scaled widths. UpdateListRows keeps a caller-owned copy of what the view shows and rewrites only
 * the cells that differ, so the same copy must be passed on every call for that view.
 */
#include "ui/ViewParts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItem>
#include <algorithm>

#include "drivers/ProvisioningXml.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/Text.h"
#include "monitor/Feedback.h"
#include "ui/DisplayScaling.h"
#include "ui/Languages.h"
#include "ui/Skin.h"

namespace {
constexpr kit::Color kStripGreen = 0x008000;
}

kit::Panel* NewDialogStrip(kit::Control* parent, const char* name, bool top) {
    auto* panel = new kit::Panel(parent, name);
    panel->SetBounds(0, 0, 240, 20);
    panel->SetAlign(top ? kit::Align::Top : kit::Align::Bottom);
    panel->SetColor(kStripGreen);
    return panel;
}

std::unique_ptr<kit::Menu> NewDialogMenu(const std::vector<std::u16string>& menuTemplate,
                                         const std::vector<TLangMenu>& names,
                                         const std::string& prefix) {
    std::unique_ptr<kit::Menu> menu;
    if (TZLVNLanguages* languages = Languages()) {
        menu = languages->NewTranslatedMenu(menuTemplate, names, prefix);
    } else {
        // Without a languages object the menu comes straight from the template, and each listed
        // item whose index the menu has gets its name; indexes the menu lacks are skipped.
        menu = kit::Menu::FromTemplate(menuTemplate);
        for (const TLangMenu& n : names)
            if (kit::MenuItem* item = menu->Item(n.Index)) item->Name = n.Name;
    }
    // The name is set after either path, so the result is always called MainMenu.
    menu->Name = "MainMenu";
    return menu;
}

void FinishDialogContainer(kit::Form& form, kit::Panel* container, const std::string& prefix,
                           kit::Panel* top, kit::Panel* bottom) {
    // Only the translation and the caption depend on the languages object; alignment, scaling and
    // skin painting run either way.
    if (TZLVNLanguages* languages = Languages()) {
        languages->TranslateForm(prefix, {container});
        form.SetCaption(Translate(prefix + ".caption"));
    }
    container->SetAlign(kit::Align::Client);
    ScaleControlTree(container);
    if (TZLVNSkin* skin = Skin()) {
        // The section is selected first, so that the two paint names "top" and "bottom" are taken
        // within the dialog section.
        skin->SetSection("dialog");
        skin->NewBackgroundPaint(top, "top");
        skin->NewBackgroundPaint(bottom, "bottom");
    }
}

void TranslateColumns(kit::ListView& view, const std::string& prefix,
                      const std::vector<const char*>& keys) {
    if (!Languages()) return;
    // Stops at the shorter of the key list and the view's columns, so surplus keys are ignored and
    // surplus columns keep their captions.
    for (size_t c = 0; c < keys.size() && static_cast<int>(c) < view.ColumnCount(); ++c) {
        const std::u16string text = Translate(prefix + "." + keys[c], true);
        // A result equal to kTranslationError leaves the built-in caption in place.
        if (text != kTranslationError) view.SetColumnCaption(static_cast<int>(c), text);
    }
}

namespace {

// The width the column's widest text needs, header included, with the view's cell margins.
int ContentWidth(kit::ListView& view, int column) {
    const QFontMetrics cells(view.font());
    int widest = view.header()->sectionSizeHint(column);
    // The margin is twice the style's horizontal focus-frame margin plus 8; with a metric of 2
    // each cell's text advance gets 12 added, while the header's size hint is used as it is.
    const int margin = 2 * view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 8;
    // Only top-level items are measured.
    for (int r = 0; r < view.topLevelItemCount(); ++r)
        widest = std::max(widest, cells.horizontalAdvance(view.topLevelItem(r)->text(column)) + margin);
    return widest;
}

}  // namespace

void StretchColumnsOnResize(kit::ListView& view, std::vector<int> fitToContent) {
    std::vector<int> base;
    // These widths are captured once as the minimums; widths later set by the handler itself never
    // become new minimums.
    for (int c = 0; c < view.ColumnCount(); ++c) base.push_back(view.ColumnWidth(c));
    // base and fitToContent are captured by value, so the handler keeps working on every later
    // resize after this call returns.
    auto fit = [base, fitToContent](kit::Control& control) {
        auto& list = static_cast<kit::ListView&>(control);
        std::vector<int> least = base;
        // Column numbers out of range are ignored; a listed column never drops below its base
        // width.
        for (int c : fitToContent)
            if (c >= 0 && static_cast<size_t>(c) < least.size())
                least[static_cast<size_t>(c)] =
                    std::max(least[static_cast<size_t>(c)], ContentWidth(list, c));
        int total = 0;
        for (int w : least) total += w;
        // The room is the inner width: the frame on both sides is removed, and so is the vertical
        // scroll bar when it is visible.
        int room = list.Width() - 2 * list.frameWidth();
        if (list.verticalScrollBar()->isVisible()) room -= list.verticalScrollBar()->width();
        // When the minimums already need more than the room, extra is 0, the columns keep their
        // minimums and the list scrolls sideways.
        const int extra = std::max(0, room - total);
        int given = 0;
        for (size_t c = 0; c < least.size(); ++c) {
            // Each column gets a share of extra in proportion to its minimum, rounded down, and
            // the last column takes the remainder so the shares add up exactly. For example,
            // minimums 100 and 50 with 31 extra: the first gets 31*100/150 = 20 and the last gets
            // 11.
            int share = total > 0 ? extra * least[c] / total : 0;
            if (c + 1 == least.size()) share = extra - given;
            given += share;
            list.SetColumnWidth(static_cast<int>(c), least[c] + share);
        }
    };
    // Replaces any handler the view had before.
    view.onResize = fit;
    // Applied once straight away, so the columns fit without waiting for the first resize.
    fit(view);
}

void FitColumns(kit::ListView& view) {
    // Does nothing for a view that StretchColumnsOnResize never set up.
    if (view.onResize) view.onResize(view);
}

// The cursor is hidden in the destructor, so it is hidden even when an exception leaves the scope.
TWaitCursor::TWaitCursor() { ShowWaitCursor(); }
TWaitCursor::~TWaitCursor() { HideWaitCursor(); }

void UpdateListRows(kit::ListView& view, std::vector<TListRow>& shown,
                    const std::vector<TListRow>& rows) {
    // The view may have been changed behind our back (cleared, rows removed).
    if (static_cast<int>(shown.size()) != view.RowCount()) {
        // Clearing both the view and the copy makes every wanted row be added again further down.
        view.Clear();
        shown.clear();
    }
    // Painting is suspended only when the row count changes by more than 16 either way, for
    // example 10 shown and 30 wanted; small changes repaint as usual.
    const bool many = rows.size() > shown.size() + 16 || shown.size() > rows.size() + 16;
    if (many) view.setUpdatesEnabled(false);
    // Surplus rows are deleted from the end, so the kept rows keep their indexes.
    while (shown.size() > rows.size()) {
        view.DeleteRow(static_cast<int>(shown.size()) - 1);
        shown.pop_back();
    }
    const size_t kept = std::min(shown.size(), rows.size());
    for (size_t r = 0; r < kept; ++r) {
        TListRow& old = shown[r];
        const TListRow& now = rows[r];
        // A stored row shorter than the new one is padded with empty texts, so the new cells are
        // compared against empty; cells past the new row's length are left as they were.
        if (old.size() < now.size()) old.resize(now.size());
        for (size_t c = 0; c < now.size(); ++c) {
            if (old[c] == now[c]) continue;
            view.SetCell(static_cast<int>(r), static_cast<int>(c), now[c]);
            old[c] = now[c];
        }
    }
    if (rows.size() > kept) {
        // New rows go in as one batch: the view lays itself out once, not once per row.
        const int columns = view.ColumnCount();
        // Each new cell takes its column's header alignment.
        QTreeWidgetItem* header = view.headerItem();
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size() - kept));
        for (size_t r = kept; r < rows.size(); ++r) {
            auto* item = new QTreeWidgetItem();
            for (int c = 0; c < columns; ++c) {
                item->setTextAlignment(c, Qt::Alignment(header->textAlignment(c)));
                // Columns past a row's length stay empty. Cells past the column count are not
                // shown, but they are still stored in the copy.
                if (static_cast<size_t>(c) < rows[r].size())
                    item->setText(c, kit::ToQString(rows[r][static_cast<size_t>(c)]));
            }
            items.push_back(item);
            shown.push_back(rows[r]);
        }
        // The whole batch goes to the view in one call, and the view takes ownership of the items.
        view.addTopLevelItems(items);
    }
    // Updates are enabled again only if this call disabled them.
    if (many) view.setUpdatesEnabled(true);
}

void MenuFeedback() {
    // Nothing happens without a feedback object.
    if (TZLVNFeedback* feedback = Feedback()) feedback->MenuFeedback();
}
