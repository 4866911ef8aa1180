/*
 * Wraps a Qt tree widget as a single-column, header-less, single-selection tree whose nodes are
 * the widget's own items, with a null node standing for the top level. Text lives in column 0, and
 * an integer rides on each node under a private data role. Qt's selection-changed and activation
 * signals are forwarded to the onChange and onClick callbacks when those are set.
 */
#include "kit/TreeView.h"

#include <QHeaderView>

#include "kit/Text.h"

namespace kit {
namespace {
// The per-node integer is stored in column 0 under this role, apart from the display text.
constexpr int kDataRole = Qt::UserRole + 1;
}

TreeView::TreeView(Control* parent, const std::string& name) : ControlWidget<QTreeWidget>(parent) {
    SetName(name);
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    SetColor(clWindow);
    // Connecting with `this` as context ties both connections to the widget's lifetime, so the
    // lambdas never run on a destroyed tree.
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (onChange) onChange(*this);
    });
    QObject::connect(this, &QTreeWidget::itemActivated, this, [this] {
        if (onClick) onClick(*this);
    });
}

TreeView::Node TreeView::Add(Node parent, const std::u16string& text) {
    // Owned by the tree (or by the parent node).
    Node node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, ToQString(text));
    return node;
}

void TreeView::Delete(Node node) {
    if (!node) return;
    // Deleting a Qt tree item detaches it and deletes all of its children, so every handle below
    // it becomes invalid too.
    delete node;
}

void TreeView::Clear() { clear(); }

std::u16string TreeView::NodeText(Node node) const {
    return node ? FromQString(node->text(0)) : std::u16string();
}

void TreeView::SetNodeText(Node node, const std::u16string& text) {
    if (node) node->setText(0, ToQString(text));
}

intptr_t TreeView::NodeData(Node node) const {
    // A node that never had data set yields an invalid variant, which converts to 0.
    return node ? static_cast<intptr_t>(node->data(0, kDataRole).value<qint64>()) : 0;
}

void TreeView::SetNodeData(Node node, intptr_t data) {
    if (node) node->setData(0, kDataRole, QVariant::fromValue<qint64>(data));
}

TreeView::Node TreeView::NodeParent(Node node) const { return node ? node->parent() : nullptr; }

std::vector<TreeView::Node> TreeView::NodeChildren(Node node) const {
    std::vector<Node> out;
    if (node) {
        // Null lists the top-level items; otherwise the direct children, in display order.
        for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i));
    } else {
        for (int i = 0; i < topLevelItemCount(); ++i) out.push_back(topLevelItem(i));
    }
    return out;
}

bool TreeView::Expanded(Node node) const { return node && node->isExpanded(); }

void TreeView::SetExpanded(Node node, bool expanded) {
    if (node) node->setExpanded(expanded);
}

// The current node is not always a selected one (focus alone makes the first one current).
TreeView::Node TreeView::Selected() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.front();
}

void TreeView::SetSelected(Node node) {
    // A null node clears the selection first, because setting a null current item alone would
    // leave the old selection in place.
    if (!node) clearSelection();
    setCurrentItem(node);
}

}  // namespace kit
