#pragma once
// The soft-key bar at the bottom of a phone form. It shows the first two visible
// top-level items of the form's menu: the first on the left key, the second on the
// right key. A key whose item has a submenu opens it as a popup above the bar (nothing
// when the submenu shows nothing); any other key runs the item's command. F1 and F2
// press the left and right key; while a key's menu is open they close it, and the other
// key is then pressed.
#include <QWidget>

namespace kit {

class Menu;
class MenuItem;

class MenuBar : public QWidget {
public:
    explicit MenuBar(QWidget* parent);

    void SetMenu(Menu* menu);  // not owned; nullptr shows an empty bar
    Menu* GetMenu() const { return menu_; }

    // The item on the left (0) or right (1) key, nullptr when the key is empty.
    MenuItem* KeyItem(int key) const;
    // Presses a key as a tap would: opens the submenu or runs the command.
    void PressKey(int key);
    // Whether pressing the key would do anything (the bar greys the others).
    bool KeyWorks(int key) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // One press; the other key when the menu was ended by it, else -1.
    int PressOnce(int key);

    Menu* menu_ = nullptr;
    int pressed_ = -1;
};

}  // namespace kit
