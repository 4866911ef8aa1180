#pragma once
// A report list view: rows of cells under column headers. Column widths are pixels;
// display scaling scales them with the rest of the form.
#include <QTreeWidget>
#include <functional>

#include "kit/ControlWidget.h"
#include "kit/Label.h"

namespace kit {

class ListView : public ControlWidget<QTreeWidget> {
public:
    explicit ListView(Control* parent, const std::string& name = {});

    int AddColumn(const std::u16string& caption, int width, TextAlign align = TextAlign::Left);
    int ColumnCount() const { return columnCount(); }
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    std::u16string ColumnCaption(int column) const;
    void SetColumnCaption(int column, const std::u16string& caption);

    // Rows; cells of a new row are empty. Out-of-range rows and columns are ignored
    // (and read as empty).
    int AddRow(const std::u16string& firstCell = {});
    void DeleteRow(int row);
    void Clear();
    int RowCount() const { return topLevelItemCount(); }
    std::u16string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::u16string& text);
    // A number kept with the row (e.g. an index into the caller's records).
    intptr_t RowData(int row) const;
    void SetRowData(int row, intptr_t data);

    int Selected() const;  // -1 when no row is selected
    void SetSelected(int row);

    std::function<void(Control&)> onChange;  // selection changed
    std::function<void(Control&)> onClick;   // row activated (tap, Enter)
};

}  // namespace kit
