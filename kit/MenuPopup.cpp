/*
 * Shows a menu as a chain of popup levels run in one blocking session. Exec opens the root level,
 * runs a local event loop and returns either the chosen item or the soft key that ended the menu.
 * Each level lists its items' visible entries inside the screen area above the soft-key bar,
 * scrolls when taller than that area, and opens a submenu as a new level beside itself. Session
 * keeps the open levels, and Finish hides them and leaves the loop.
 */
#include "kit/MenuPopup.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "kit/Menu.h"
#include "kit/Screen.h"
#include "kit/Text.h"

namespace kit {

struct MenuPopup::Session {
    QEventLoop loop;
    Result result;
    std::vector<std::unique_ptr<MenuPopup>> levels;   // open, root first
    std::vector<std::unique_ptr<MenuPopup>> retired;  // closed while the menu runs
    QPointer<QWidget> bar;
    QRect area;  // the phone screen above the soft-key bar, global
    bool done = false;

    void Finish(const Result& r) {
        if (done) return;
        done = true;
        result = r;
        // Each level is marked closing before it is hidden, so its hideEvent takes the hiding as
        // the menu's own.
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            (*it)->closing_ = true;
            (*it)->hide();
        }
        loop.quit();
    }
};

std::vector<MenuPopup::Session*>& MenuPopup::Sessions() {
    // Sessions of nested Exec calls, innermost last; Exec pushes its own on entry and pops it on
    // every way out.
    static std::vector<Session*> sessions;
    return sessions;
}

namespace {

const QColor kHighlight(0x30, 0x60, 0xa0);
const QColor kBorder(0x40, 0x40, 0x40);
const QColor kGrey(0x90, 0x90, 0x90);

// Fills a triangle around centre that spans 2×half across its pointing direction and half along
// it; any direction other than right or up draws a downward one.
void Triangle(QPainter& p, const QPointF& centre, double half, Qt::ArrowType direction,
              const QColor& colour) {
    QPolygonF t;
    switch (direction) {
    case Qt::RightArrow:
        t << centre + QPointF(-half / 2, -half) << centre + QPointF(half / 2, 0)
          << centre + QPointF(-half / 2, half);
        break;
    case Qt::UpArrow:
        t << centre + QPointF(-half, half / 2) << centre + QPointF(0, -half / 2)
          << centre + QPointF(half, half / 2);
        break;
    default:
        t << centre + QPointF(-half, -half / 2) << centre + QPointF(0, half / 2)
          << centre + QPointF(half, -half / 2);
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(t);
}

}  // namespace

// Disabled items count here, so a submenu holding only disabled items still opens.
bool MenuPopup::ShowsAnything(const std::vector<std::unique_ptr<MenuItem>>& items) {
    return std::any_of(items.begin(), items.end(), [](const std::unique_ptr<MenuItem>& item) {
        return item->Visible() && !item->IsSeparator();
    });
}

// nullptr when no menu is open or the newest session has already finished.
MenuPopup* MenuPopup::Current() {
    if (Sessions().empty()) return nullptr;
    Session* s = Sessions().back();
    return s->done || s->levels.empty() ? nullptr : s->levels.back().get();
}

MenuPopup::Result MenuPopup::Exec(const std::vector<std::unique_ptr<MenuItem>>& items,
                                  const QPoint& point, Anchor anchor, QWidget* softKeyBar) {
    if (!ShowsAnything(items)) return {};
    Session session;
    session.bar = softKeyBar;
    const platform::ScreenMetrics m = PhoneScreenMetrics();
    // The bar is kept below the screen's height, so the area keeps at least one row: a 240×320
    // screen with a 30-pixel bar gives a 240×290 area at the screen's origin.
    const int barHeight = std::clamp(m.menuBarHeight, 0, std::max(0, m.height - 1));
    session.area = QRect(PhoneScreenOrigin(),
                         QSize(std::max(1, m.width), std::max(1, m.height - barHeight)));
    // A bar that goes away (its form closed meanwhile) ends its menu.
    if (softKeyBar)
        QObject::connect(softKeyBar, &QObject::destroyed, &session.loop,
                         [&session] { session.Finish({}); });
    Sessions().push_back(&session);
    struct Pop {
        ~Pop() { Sessions().pop_back(); }
    } pop;
    session.levels.push_back(std::unique_ptr<MenuPopup>(new MenuPopup(session, nullptr, items)));
    MenuPopup& root = *session.levels.back();
    root.PlaceAt(point, anchor);
    // With no current row, Step(1) highlights the first selectable row.
    root.Step(1);
    root.show();
    // Finish may already have run during show, and a quit before exec would not end a loop started
    // afterwards.
    if (!session.done) session.loop.exec();
    // The levels die with the session; marking them closing keeps any hide during teardown from
    // reaching Finish.
    for (auto& level : session.levels) level->closing_ = true;
    return session.result;
}

MenuPopup::MenuPopup(Session& session, MenuPopup* parentLevel,
                     const std::vector<std::unique_ptr<MenuItem>>& items)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      session_(session),
      parentLevel_(parentLevel) {
    setObjectName(QStringLiteral("MenuPopup"));
    // The session's unique_ptrs own the levels, so closing must not delete the widget.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    // Only visible items become rows, so row numbers index rows_ and not the item list.
    for (const auto& item : items)
        if (item->Visible()) rows_.push_back(item.get());
    Layout();
}

MenuPopup::~MenuPopup() { closing_ = true; }

// Sizes the level from its rows. The width comes from the widest caption plus the frame, check and
// arrow columns, never less than ScaleToScreen(96) and never more than the area. Each row is as
// tall as its caption needs when wrapped to the text column, at least rowHeight_. tops_ and
// heights_ hold each row's offset and height in content coordinates.
void MenuPopup::Layout() {
    // One font at every level, sized like the soft-key bar's.
    QFont f = QApplication::font();
    f.setPixelSize(ScaleToScreen(13));
    f.setBold(false);
    setFont(f);
    const QFontMetrics fm(f);
    rowHeight_ = std::max(ScaleToScreen(22), fm.height() + ScaleToScreen(6));
    separatorHeight_ = std::max(3, ScaleToScreen(7));
    frame_ = std::max(1, ScaleToScreen(1));
    checkWidth_ = ScaleToScreen(18);
    arrowWidth_ = ScaleToScreen(16);
    stripHeight_ = ScaleToScreen(14);

    int widest = 0;
    for (MenuItem* item : rows_) {
        if (item->IsSeparator()) continue;
        // Rounded up, or a caption that fits would be wrapped.
        const qreal advance = QFontMetricsF(f).horizontalAdvance(ToQString(item->Caption()));
        // The extra pixel adds slack: an advance of 80.2 gives 82.
        widest = std::max(widest, static_cast<int>(std::ceil(advance)) + 1);
    }
    const QRect& area = session_.area;
    int w = 2 * frame_ + checkWidth_ + widest + arrowWidth_;
    // With frame 1, check 18, arrow 16 and widest 50 the sum is 86, raised to 96 (unscaled); the
    // text column then gets 96 − 2 − 18 − 16 = 60.
    w = std::min(std::max(w, ScaleToScreen(96)), area.width());
    textWidth_ = std::max(0, w - 2 * frame_ - checkWidth_ - arrowWidth_);
    // A caption wider than the screen allows (long words of some languages) takes a
    // second line rather than losing its end.
    tops_.clear();
    heights_.clear();
    int y = 0;
    for (MenuItem* item : rows_) {
        tops_.push_back(y);
        int rowHeight = separatorHeight_;
        if (!item->IsSeparator()) {
            const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, textWidth_), 1 << 16),
                                               Qt::TextWordWrap, ToQString(item->Caption()));
            rowHeight = std::max(rowHeight_, text.height() + ScaleToScreen(6));
        }
        heights_.push_back(rowHeight);
        y += rowHeight;
    }
    contentHeight_ = y;
    int h = 2 * frame_ + contentHeight_;
    // A level taller than the area is cut to it and scrolls, with an arrow strip of stripHeight_
    // at its top and at its bottom.
    scrolls_ = h > area.height();
    if (scrolls_) h = area.height();
    resize(w, h);
}

QRect MenuPopup::ViewRect() const {
    const int strip = scrolls_ ? stripHeight_ : 0;
    return QRect(frame_, frame_ + strip, width() - 2 * frame_,
                 std::max(0, height() - 2 * frame_ - 2 * strip));
}

// Empty for a row above first_ or one that would not fit wholly in the view, so rows are never
// drawn cut off.
QRect MenuPopup::RowRect(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const QRect view = ViewRect();
    const int h = heights_[row];
    // When scrolling, rows shift by first_'s content offset: with tops 0, 22 and 44 and first_ 1,
    // row 2 sits 22 pixels below the view's top.
    const int top = view.top() + tops_[row] - (scrolls_ ? tops_[first_] : 0);
    if (row < first_ || top + h > view.bottom() + 1) return {};
    return QRect(view.left(), top, view.width(), h);
}

int MenuPopup::LastVisibleRow() const {
    int last = -1;
    for (int row = first_; row < static_cast<int>(rows_.size()) && !RowRect(row).isEmpty(); ++row)
        last = row;
    return last;
}

int MenuPopup::RowAt(const QPoint& pos) const {
    for (int row = first_; row < static_cast<int>(rows_.size()); ++row) {
        const QRect r = RowRect(row);
        if (r.isEmpty()) break;
        if (r.contains(pos)) return row;
    }
    return -1;
}

// Layout already gave wrapped captions their height, so the text is elided only when one word
// alone is wider than the column.
QString MenuPopup::ShownText(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    // A word longer than the whole line is the one thing still cut.
    const QString caption = ToQString(rows_[row]->Caption());
    const QFontMetrics fm(font());
    const QRect needed = fm.boundingRect(QRect(0, 0, std::max(1, textWidth_), 1 << 16),
                                         Qt::TextWordWrap, caption);
    return needed.width() <= textWidth_ ? caption : fm.elidedText(caption, Qt::ElideRight, textWidth_);
}

// A submenu item whose submenu shows nothing can't be chosen either.
bool MenuPopup::Selectable(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    const MenuItem* item = rows_[row];
    if (item->IsSeparator() || !item->Enabled()) return false;
    return !item->HasSubmenu() || ShowsAnything(item->Items());
}

void MenuPopup::Select(int row) {
    if (row == current_) return;
    current_ = row;
    if (row >= 0) EnsureVisible(row);
    update();
}

// Moves the highlight to the next selectable row, wrapping at both ends and trying each row at
// most once; with nothing selectable the highlight stays where it was.
void MenuPopup::Step(int direction) {
    const int n = static_cast<int>(rows_.size());
    if (n == 0) return;
    int row = current_;
    for (int i = 0; i < n; ++i) {
        // With no current row, down starts at 0 and up at n − 1; otherwise adding n keeps the
        // modulo non-negative: from row 0 upward in 5 rows, (0 − 1 + 5) % 5 = 4.
        row = row < 0 ? (direction > 0 ? 0 : n - 1) : (row + direction + n) % n;
        if (Selectable(row)) {
            Select(row);
            return;
        }
    }
}

void MenuPopup::ScrollBy(int rows) {
    if (!scrolls_) return;
    const int n = static_cast<int>(rows_.size());
    // The last first row that still fills the view.
    int maxFirst = n - 1;
    while (maxFirst > 0 && contentHeight_ - tops_[maxFirst - 1] <= ViewRect().height()) --maxFirst;
    // first_ goes no further than the last first row whose rest of the content still fills the
    // view: with ten 22-pixel rows and a 100-pixel view, that row is 6, since rows 6 to 9 take 88
    // pixels and rows 5 to 9 would take 110.
    const int next = std::clamp(first_ + rows, 0, std::max(0, maxFirst));
    if (next == first_) return;
    first_ = next;
    update();
}

// Scrolls up to a row above the view, or down one row at a time until the row fits.
void MenuPopup::EnsureVisible(int row) {
    if (!scrolls_) return;
    if (row < first_) first_ = row;
    while (RowRect(row).isEmpty() && first_ < row) ++first_;
}

// TopLeft opens at point and flips left or up where it would run past the area. The Above anchors
// put the level's bottom left or bottom right corner at point. The result is clamped into the
// area, against its left or top edge when the level is larger than the area.
void MenuPopup::PlaceAt(const QPoint& point, Anchor anchor) {
    const QRect& a = session_.area;
    int x = point.x(), y = point.y();
    switch (anchor) {
    case Anchor::TopLeft:
        if (x + width() > a.right() + 1) x -= width();
        if (y + height() > a.bottom() + 1) y -= height();
        break;
    case Anchor::AboveLeft:
        y -= height();
        break;
    case Anchor::AboveRight:
        x -= width();
        y -= height();
        break;
    }
    move(std::clamp(x, a.left(), std::max(a.left(), a.right() + 1 - width())),
         std::clamp(y, a.top(), std::max(a.top(), a.bottom() + 1 - height())));
}

void MenuPopup::PlaceBeside(const MenuPopup& parentLevel, int parentRow) {
    const QRect& a = session_.area;
    const QRect pg = parentLevel.geometry();
    const int overlap = ScaleToScreen(6);
    // Right of the parent, else left of it, else against the screen edge on the side
    // with more room, so that as much of the parent as possible stays in view.
    int x = pg.right() + 1 - overlap;
    if (x + width() > a.right() + 1) {
        x = pg.left() - width() + overlap;
        // If neither side fits, take the edge with more room. With an area of 0–239, a parent at
        // 60–219 and a child 100 wide, there are 20 pixels on the right and 60 on the left, so the
        // child sits at x 0.
        if (x < a.left())
            x = a.right() - pg.right() > pg.left() - a.left() ? a.right() + 1 - width() : a.left();
    }
    const QRect row = parentLevel.RowRect(parentRow);
    // Lines the child's first row up with the parent row that opened it.
    const int y = pg.top() + (row.isEmpty() ? 0 : row.top()) - frame_;
    move(std::clamp(x, a.left(), std::max(a.left(), a.right() + 1 - width())),
         std::clamp(y, a.top(), std::max(a.top(), a.bottom() + 1 - height())));
}

// Ends the whole session with the item; the item's command runs only once Exec's caller receives
// it.
void MenuPopup::Activate(int row) {
    if (session_.done || !Selectable(row)) return;
    Select(row);
    if (rows_[row]->HasSubmenu()) {
        OpenSubmenu(row);
        return;
    }
    session_.Finish({rows_[row], -1});
}

void MenuPopup::OpenSubmenu(int row) {
    // Only one submenu per level is open: close whatever is open below this level.
    while (session_.levels.back().get() != this) session_.levels.back()->CloseLevel();
    session_.levels.push_back(
        std::unique_ptr<MenuPopup>(new MenuPopup(session_, this, rows_[row]->Items())));
    MenuPopup& level = *session_.levels.back();
    level.PlaceBeside(*this, row);
    level.Step(1);
    level.show();
}

// The root level ends the menu with no item; any other level hides itself together with every
// level above it.
void MenuPopup::CloseLevel() {
    if (!parentLevel_) {
        session_.Finish({});
        return;
    }
    auto& levels = session_.levels;
    // Closed levels live on until the menu ends: this may run inside one of their handlers.
    while (!levels.empty()) {
        std::unique_ptr<MenuPopup> level = std::move(levels.back());
        levels.pop_back();
        level->closing_ = true;
        level->hide();
        const bool self = level.get() == this;
        session_.retired.push_back(std::move(level));
        if (self) break;
    }
}

MenuPopup* MenuPopup::LevelAt(const QPoint& globalPos) {
    for (MenuPopup* level = this; level; level = level->parentLevel_)
        if (level->geometry().contains(globalPos)) return level;
    return nullptr;
}

// Draws only rows that fit wholly. A scrolling level's arrows are black when there is more to
// scroll that way and grey when there is not.
void MenuPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBorder);
    p.fillRect(rect().adjusted(frame_, frame_, -frame_, -frame_), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = first_; row < static_cast<int>(rows_.size()); ++row) {
        const QRect r = RowRect(row);
        if (r.isEmpty()) break;
        const MenuItem* item = rows_[row];
        if (item->IsSeparator()) {
            p.setPen(QPen(kGrey, std::max(1, ScaleToScreen(1))));
            const int y = r.center().y();
            p.drawLine(r.left() + ScaleToScreen(4), y, r.right() - ScaleToScreen(4), y);
            continue;
        }
        const bool selectable = Selectable(row);
        const bool current = row == current_ && selectable;
        if (current) p.fillRect(r, kHighlight);
        const QColor ink = current ? Qt::white : selectable ? Qt::black : kGrey;
        if (item->Checked()) {
            // The tick sits in a square 55% of the smaller of the check column and the row height.
            const double side = std::min(checkWidth_, rowHeight_) * 0.55;
            const QPointF o(r.left() + (checkWidth_ - side) / 2.0, r.center().y() - side / 2.0);
            QPainterPath mark;
            mark.moveTo(o + QPointF(0.05 * side, 0.55 * side));
            mark.lineTo(o + QPointF(0.38 * side, 0.88 * side));
            mark.lineTo(o + QPointF(0.95 * side, 0.12 * side));
            p.setPen(QPen(ink, std::max(1.5, side / 6.0), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(mark);
        }
        p.setPen(ink);
        p.drawText(QRect(r.left() + checkWidth_, r.top(), textWidth_, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, ShownText(row));
        if (item->HasSubmenu()) {
            const QPointF centre(r.right() + 1 - arrowWidth_ / 2.0, r.center().y() + 0.5);
            Triangle(p, centre, ScaleToScreen(4), Qt::RightArrow, ink);
        }
    }
    if (scrolls_) {
        const QRect view = ViewRect();
        const double half = ScaleToScreen(5);
        const double x = width() / 2.0;
        Triangle(p, QPointF(x, frame_ + stripHeight_ / 2.0), half, Qt::UpArrow,
                 first_ > 0 ? Qt::black : kGrey);
        const bool more = LastVisibleRow() < static_cast<int>(rows_.size()) - 1;
        Triangle(p, QPointF(x, view.bottom() + 1 + stripHeight_ / 2.0), half, Qt::DownArrow,
                 more ? Qt::black : kGrey);
    }
}

// Left closes only a submenu level, Escape and Back close the current level (at the root that ends
// the menu), and F1 or F2 end the menu and hand that soft key back to Exec's caller.
void MenuPopup::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
        Step(-1);
        break;
    case Qt::Key_Down:
        Step(1);
        break;
    case Qt::Key_Right:
        if (current_ >= 0 && rows_[current_]->HasSubmenu()) Activate(current_);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        Activate(current_);
        break;
    case Qt::Key_Left:
        if (parentLevel_) CloseLevel();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        CloseLevel();
        break;
    case Qt::Key_F1:
    case Qt::Key_F2:
        session_.Finish({nullptr, e->key() == Qt::Key_F1 ? 0 : 1});
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

// A press on an ancestor level closes the levels above it and taps that ancestor; any other press
// ends the menu, reporting which half of the bar was pressed if it landed there.
void MenuPopup::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (rect().contains(pos)) {
        Tap(pos);
        return;
    }
    // A popup sees every tap while it is open, also those beside it.
    const QPoint global = e->globalPosition().toPoint();
    if (MenuPopup* level = parentLevel_ ? parentLevel_->LevelAt(global) : nullptr) {
        while (session_.levels.back().get() != level) session_.levels.back()->CloseLevel();
        level->Tap(level->mapFromGlobal(global));
        return;
    }
    int key = -1;
    if (QWidget* bar = session_.bar) {
        const QPoint inBar = bar->mapFromGlobal(global);
        if (bar->rect().contains(inBar)) key = inBar.x() < bar->width() / 2 ? 0 : 1;
    }
    session_.Finish({nullptr, key});
}

// A tap on the top strip scrolls up one row and a tap on the bottom strip scrolls down one; a tap
// on no row gives -1, which Activate rejects.
void MenuPopup::Tap(const QPoint& pos) {
    if (scrolls_ && pos.y() < ViewRect().top()) {
        ScrollBy(-1);
        return;
    }
    if (scrolls_ && pos.y() > ViewRect().bottom()) {
        ScrollBy(1);
        return;
    }
    Activate(RowAt(pos));
}

// Rows act on the press: a release belongs to the tap that opened this level.
void MenuPopup::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

// Over a separator, a gap or a disabled row the highlight stays where it was.
void MenuPopup::mouseMoveEvent(QMouseEvent* e) {
    const int row = RowAt(e->position().toPoint());
    if (Selectable(row)) Select(row);
}

void MenuPopup::wheelEvent(QWheelEvent* e) {
    // Each wheel event scrolls one row, however far the wheel turned.
    ScrollBy(e->angleDelta().y() > 0 ? -1 : 1);
    e->accept();
}

void MenuPopup::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Hidden by somebody else (the window system closing popups): the menu ends.
    if (!closing_) session_.Finish({});
}

}  // namespace kit
