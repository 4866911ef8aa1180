#pragma once
// A menu as a tree of items: the soft-key bar of a form shows its top-level items,
// popup menus show an item's submenu. Items are numbered in template order (see
// FromTemplate), which is how callers address them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Menu;

class MenuItem {
public:
    MenuItem(Menu* menu, MenuItem* parent, int index);

    int Index() const { return index_; }
    MenuItem* Parent() const { return parent_; }
    Menu* Owner() const { return menu_; }
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
    bool HasSubmenu() const { return !items_.empty(); }

    std::string Name;

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& caption);
    bool IsSeparator() const { return separator_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    // Runs the item's command (its own handler, else the menu's) when the item is
    // enabled and visible and is not a separator or a submenu. True when it ran.
    bool Click();

    std::function<void(MenuItem&)> onClick;

private:
    friend class Menu;
    void Changed();

    Menu* menu_;
    MenuItem* parent_;
    int index_;
    std::u16string caption_;
    bool separator_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

class Menu {
public:
    Menu();
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Builds a menu from captions: "(" opens the submenu of the item before it, ")"
    // closes it, "-" is a separator; a caption beginning with "+" is a checked item and
    // one beginning with "-" an unchecked one (the mark is dropped). Every entry except the brackets takes the next index from 0.
    // Brackets that do not match are ignored.
    static std::unique_ptr<Menu> FromTemplate(const std::vector<std::u16string>& captions);

    std::string Name;

    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return top_; }
    int Count() const { return static_cast<int>(all_.size()); }
    // nullptr for an index out of range.
    MenuItem* Item(int index) const;
    MenuItem* Find(const std::string& name) const;

    // Handler for items without their own onClick.
    std::function<void(MenuItem&)> onClick;
    // Called after any item changed (the soft-key bar redraws).
    std::function<void()> onChanged;

private:
    friend class MenuItem;
    std::vector<std::unique_ptr<MenuItem>> top_;
    std::vector<MenuItem*> all_;
};

}  // namespace kit
