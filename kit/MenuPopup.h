#pragma once
// One open level of a menu on the phone screen. Rows are sized from the screen's DPI
// (as the soft-key bar is) in one font at every level; a level never leaves the phone
// screen above the soft-key bar: it is moved inside, an over-long caption is elided and
// a level taller than the screen scrolls. Tapping a submenu row opens the next level
// beside it. Exec runs a nested event loop; messages and timers keep being dispatched.
#include <QWidget>
#include <memory>
#include <vector>

namespace kit {

class MenuItem;

class MenuPopup : public QWidget {
public:
    enum class Anchor {
        TopLeft,     // the level's top-left corner at the point (flipped up or left to fit)
        AboveLeft,   // its bottom-left corner at the point (the left soft key)
        AboveRight,  // its bottom-right corner at the point (the right soft key)
    };
    struct Result {
        MenuItem* chosen = nullptr;  // the command picked; the caller runs it
        int softKey = -1;            // 0 or 1: that soft key (F1, F2 or a tap) ended the menu
    };

    // Shows the visible entries of `items` at a global point and returns once a command
    // is picked or the menu is dismissed. `softKeyBar`, when given, is the bar whose keys
    // end the menu with Result::softKey.
    static Result Exec(const std::vector<std::unique_ptr<MenuItem>>& items, const QPoint& point,
                       Anchor anchor, QWidget* softKeyBar = nullptr);

    // Whether a menu of `items` shows anything: a visible entry that is not a separator.
    // Disabled entries count, so a menu whose commands are all off still shows them.
    static bool ShowsAnything(const std::vector<std::unique_ptr<MenuItem>>& items);

    // The innermost open level, nullptr when no menu is open.
    static MenuPopup* Current();

    ~MenuPopup() override;

    // The entries shown, in order, separators included.
    const std::vector<MenuItem*>& Rows() const { return rows_; }
    // The highlighted row, -1 for none.
    int CurrentRow() const { return current_; }
    // Where a row is drawn, in the level's coordinates; empty while scrolled out of view.
    QRect RowRect(int row) const;
    bool Scrolls() const { return scrolls_; }
    // The height of a one-line row, and the text as drawn: whole, on as many lines as the
    // row needs when the screen is too narrow for it on one.
    int RowHeight() const { return rowHeight_; }
    QString ShownText(int row) const;
    // A tap on a row: opens its submenu or picks its command (disabled rows do nothing).
    void Activate(int row);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct Session;
    static std::vector<Session*>& Sessions();  // menus open now, innermost last
    MenuPopup(Session& session, MenuPopup* parentLevel,
              const std::vector<std::unique_ptr<MenuItem>>& items);

    void Layout();
    void PlaceAt(const QPoint& point, Anchor anchor);
    void PlaceBeside(const MenuPopup& parentLevel, int parentRow);
    bool Selectable(int row) const;
    void Select(int row);
    void Step(int direction);
    void ScrollBy(int rows);
    void EnsureVisible(int row);
    int RowAt(const QPoint& pos) const;
    int LastVisibleRow() const;
    QRect ViewRect() const;
    void Tap(const QPoint& pos);
    void OpenSubmenu(int row);
    void CloseLevel();
    // The first of this level and the levels above it under a global point.
    MenuPopup* LevelAt(const QPoint& globalPos);

    Session& session_;
    MenuPopup* parentLevel_;
    std::vector<MenuItem*> rows_;
    std::vector<int> tops_;     // unscrolled top of each row
    std::vector<int> heights_;  // height of each row
    int contentHeight_ = 0;
    int rowHeight_ = 0;
    int separatorHeight_ = 0;
    int frame_ = 1;
    int checkWidth_ = 0;
    int arrowWidth_ = 0;
    int stripHeight_ = 0;
    int textWidth_ = 0;
    bool scrolls_ = false;
    int first_ = 0;  // first row in view while scrolling
    int current_ = -1;
    bool closing_ = false;
};

}  // namespace kit
