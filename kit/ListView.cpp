/*
 * A report view over a flat QTreeWidget with no root decoration. AddColumn grows the column count
 * and sets the header's caption, alignment and pixel width. AddRow copies each column's header
 * alignment onto the new row. Cells, captions and widths are read and written by row and column,
 * and out-of-range requests are ignored or read as empty. A per-row number is stored under a
 * private role of column 0. Selection changes reach onChange and activations reach onClick.
 */
#include "kit/ListView.h"

#include <QHeaderView>

#include "kit/Text.h"

namespace kit {
namespace {
Qt::Alignment ToQt(TextAlign a) {
    return (a == TextAlign::Center  ? Qt::AlignHCenter
            : a == TextAlign::Right ? Qt::AlignRight
                                    : Qt::AlignLeft) |
           Qt::AlignVCenter;
}
// Custom role for the per-row number on column 0; roles from Qt::UserRole up are free for
// application use.
constexpr int kDataRole = Qt::UserRole + 1;
}  // namespace

ListView::ListView(Control* parent, const std::string& name) : ControlWidget<QTreeWidget>(parent) {
    SetName(name);
    // Starts with no columns, so each AddColumn returns the count before it was called: the first
    // returns 0.
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // Without stretching, every column keeps the pixel width AddColumn or SetColumnWidth gave it.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (onChange) onChange(*this);
    });
    QObject::connect(this, &QTreeWidget::itemActivated, this, [this] {
        if (onClick) onClick(*this);
    });
}

int ListView::AddColumn(const std::u16string& caption, int width, TextAlign align) {
    const int column = columnCount();
    setColumnCount(column + 1);
    QTreeWidgetItem* h = headerItem();
    h->setText(column, ToQString(caption));
    h->setTextAlignment(column, ToQt(align));
    header()->resizeSection(column, width);
    return column;
}

int ListView::ColumnWidth(int column) const {
    if (column < 0 || column >= columnCount()) return 0;
    return header()->sectionSize(column);
}

void ListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= columnCount()) return;
    header()->resizeSection(column, std::max(0, width));
}

std::u16string ListView::ColumnCaption(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return FromQString(headerItem()->text(column));
}

void ListView::SetColumnCaption(int column, const std::u16string& caption) {
    if (column < 0 || column >= columnCount()) return;
    headerItem()->setText(column, ToQString(caption));
}

int ListView::AddRow(const std::u16string& firstCell) {
    auto* item = new QTreeWidgetItem(this);  // owned by the view
    QTreeWidgetItem* h = headerItem();
    // Alignment is stored per item, so a new row takes each column's alignment from the header; a
    // column added later keeps the default alignment in rows that already exist.
    for (int c = 0; c < columnCount(); ++c) item->setTextAlignment(c, Qt::Alignment(h->textAlignment(c)));
    // With no columns the first cell has nowhere to go and is dropped, but the row is still added.
    if (columnCount() > 0) item->setText(0, ToQString(firstCell));
    return topLevelItemCount() - 1;
}

void ListView::DeleteRow(int row) {
    if (row < 0 || row >= topLevelItemCount()) return;
    delete takeTopLevelItem(row);
}

void ListView::Clear() { clear(); }

std::u16string ListView::Cell(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount()) return {};
    return FromQString(item->text(column));
}

void ListView::SetCell(int row, int column, const std::u16string& text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount()) return;
    item->setText(column, ToQString(text));
}

intptr_t ListView::RowData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // Stored as qint64 so a full intptr_t fits on 64-bit platforms; a row without data, or one out
    // of range, reads 0.
    return item ? item->data(0, kDataRole).value<qint64>() : 0;
}

void ListView::SetRowData(int row, intptr_t data) {
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(0, kDataRole, QVariant::fromValue<qint64>(data));
}

// Qt makes row 0 current (not selected) when the list takes focus; a command that acts
// on "the selected row" must never act on that one.
int ListView::Selected() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.front());
}

void ListView::SetSelected(int row) {
    // A negative or out-of-range row clears the selection and the current item; any other row
    // becomes current, which in single selection mode also selects it.
    QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
    if (!item) clearSelection();
    setCurrentItem(item);
}

}  // namespace kit
