#pragma once
// A tree of text nodes. Nodes are addressed by handles that stay valid until the node
// (or an ancestor) is deleted; 0 is "no node" (the root when a parent is asked for).
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "kit/ControlWidget.h"

namespace kit {

class TreeView : public ControlWidget<QTreeWidget> {
public:
    using Node = QTreeWidgetItem*;

    explicit TreeView(Control* parent, const std::string& name = {});

    // Appends a node below `parent` (0: top level).
    Node Add(Node parent, const std::u16string& text);
    void Delete(Node node);
    void Clear();

    std::u16string NodeText(Node node) const;
    void SetNodeText(Node node, const std::u16string& text);
    intptr_t NodeData(Node node) const;
    void SetNodeData(Node node, intptr_t data);
    Node NodeParent(Node node) const;
    std::vector<Node> NodeChildren(Node node) const;  // 0: the top-level nodes
    bool Expanded(Node node) const;
    void SetExpanded(Node node, bool expanded);

    Node Selected() const;
    void SetSelected(Node node);

    std::function<void(Control&)> onChange;  // selection changed
    std::function<void(Control&)> onClick;   // node activated (tap, Enter)
};

}  // namespace kit
