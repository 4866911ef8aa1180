/*
 * Implements top-level forms, kept in a global list for handle lookups, with the main form and the
 * form last brought to the front held beside that list. Each form gets a window handle from the Qt
 * message loop, and messages to that handle reach WindowProc. A phone form also gets a soft-key
 * bar driven by F1 and F2 and is sized to the phone screen. ShowModal runs a nested event loop,
 * which close, hide, SetModalResult and destruction all end, and closing the main form quits the
 * application.
 */
#include "kit/Form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "kit/Menu.h"
#include "kit/MenuBar.h"
#include "kit/QtMessageLoop.h"
#include "kit/Screen.h"
#include "kit/Snapshot.h"
#include "kit/Text.h"

namespace kit {
namespace {

std::vector<Form*> gForms;
Form* gMainForm = nullptr;
platform::HWND gLastFront = 0;

}  // namespace

Form::Form(const std::string& name, const std::u16string& caption, bool phoneScreen)
    : ControlWidget<QWidget>(nullptr), phoneScreen_(phoneScreen) {
    SetName(name);
    setWindowTitle(ToQString(caption));
    // Closing a window does not quit Qt by itself; only the main form's closeEvent ends the loop.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetColor(clBtnFace);
    if (QtMessageLoop* loop = QtMessageLoop::Instance()) {
        // Without a message loop the handle stays 0, and PostClose falls back to a timer.
        handle_ = loop->CreateWindowHandle(
            [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
                return WindowProc(m, w, l);
            },
            u"Form", caption);
    }
    if (phoneScreen_) {
        bar_ = new MenuBar(this);
        // F1 and F2 press the bar's left and right soft keys.
        auto* left = new QShortcut(QKeySequence(Qt::Key_F1), this);
        QObject::connect(left, &QShortcut::activated, bar_, [this] { bar_->PressKey(0); });
        auto* right = new QShortcut(QKeySequence(Qt::Key_F2), this);
        QObject::connect(right, &QShortcut::activated, bar_, [this] { bar_->PressKey(1); });
        FitToScreen();
    }
    gForms.push_back(this);
}

// NotifyDestroy runs here while the Form part is still whole, so the later call from the
// ControlWidget destructor does nothing.
Form::~Form() {
    NotifyDestroy();
    gForms.erase(std::remove(gForms.begin(), gForms.end(), this), gForms.end());
    if (gMainForm == this) gMainForm = nullptr;
    if (gLastFront == handle_) gLastFront = 0;
    // This lets a ShowModal still waiting on this form return, and ShowModal sees through its
    // QPointer that the form is gone.
    if (modalLoop_) modalLoop_->exit(0);
    if (QtMessageLoop* loop = QtMessageLoop::Instance(); loop && handle_)
        loop->DestroyWindowHandle(handle_);
    // The bar shows our menu; it must not outlive it even for a moment.
    if (bar_) bar_->SetMenu(nullptr);
}

Form* Form::FromHandle(platform::HWND handle) {
    if (handle == 0) return nullptr;
    for (Form* f : gForms)
        if (f->handle_ == handle) return f;
    return nullptr;
}

std::u16string Form::Caption() const {
    return FromQString(windowTitle());
}

void Form::SetCaption(const std::u16string& caption) {
    setWindowTitle(ToQString(caption));
    if (QtMessageLoop* loop = QtMessageLoop::Instance(); loop && handle_)
        loop->SetWindowTitle(handle_, caption);
}

// The change hook holds a QPointer to the bar, so it does nothing once the bar is gone.
void Form::SetMenu(std::unique_ptr<Menu> menu) {
    menu_ = std::move(menu);
    if (menu_) {
        QPointer<MenuBar> bar(bar_);
        menu_->onChanged = [bar] {
            if (bar) bar->update();
        };
    }
    if (bar_) bar_->SetMenu(menu_.get());
}

// Example: a height of 320 with a 26-pixel bar leaves 294, and the result never drops below 0.
int Form::ClientHeight() const {
    return bar_ ? std::max(0, Height() - bar_->height()) : Height();
}

void Form::FitToScreen() {
    if (!phoneScreen_) return;
    const platform::ScreenMetrics m = PhoneScreenMetrics();
    // The bar height is clamped to the screen height, and the form is at least 1×1. The fixed size
    // keeps the user from resizing the form.
    const int barHeight = std::clamp(m.menuBarHeight, 0, std::max(0, m.height));
    bar_->setFixedHeight(barHeight);
    setFixedSize(std::max(1, m.width), std::max(1, m.height));
    move(PhoneScreenOrigin());
    PlaceBar();
    Relayout();
}

void Form::PlaceOnScreen(int left, int top, int width, int height) {
    if (phoneScreen_) return;
    setGeometry(QRect(PhoneScreenOrigin() + QPoint(left, top), QSize(std::max(1, width),
                                                                    std::max(1, height))));
    Relayout();
}

void Form::SetBorderless(bool borderless) {
    const bool shown = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, borderless);
    if (shown) show();  // changing window flags hides the window
}

const std::vector<Form*>& Form::All() { return gForms; }

// The bar spans the full width at the bottom, outside the client area, and is raised so children
// never cover it.
void Form::PlaceBar() {
    if (!bar_) return;
    bar_->setGeometry(0, Height() - bar_->height(), Width(), bar_->height());
    bar_->raise();
}

void Form::resizeEvent(QResizeEvent* e) {
    // Placing the bar first means it is in position before the children are laid out and onResize
    // runs.
    PlaceBar();
    ControlWidget<QWidget>::resizeEvent(e);
}

void Form::keyPressEvent(QKeyEvent* e) {
    if (onKeyPress && onKeyPress(e->key())) {
        e->accept();
        return;
    }
    ControlWidget<QWidget>::keyPressEvent(e);
}

void Form::Show() {
    show();
    PlaceBar();
}

void Form::Hide() { hide(); }

void Form::Close() { close(); }

void Form::PostClose() {
    if (QtMessageLoop* loop = QtMessageLoop::Instance(); loop && handle_) {
        loop->PostMessage(handle_, platform::WM_CLOSE, 0, 0);
        return;
    }
    // Using the form as the context drops the call if the form is deleted first.
    QTimer::singleShot(0, this, [this] { close(); });
}

void Form::BringToFront() {
    if (isHidden()) Show();
    // The offscreen platform has no stacking order and only complains about it.
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise) raise();
    activateWindow();
    // This is recorded for GetForegroundWindow to use when no window is active.
    gLastFront = handle_;
}

std::optional<platform::LRESULT> Form::WindowProc(platform::UINT msg, platform::WPARAM wParam,
                                                  platform::LPARAM lParam) {
    // A value returned by onMessage wins, even for WM_CLOSE; nullopt means the message was not
    // handled.
    if (onMessage) {
        if (auto result = onMessage(msg, wParam, lParam)) return result;
    }
    if (msg == platform::WM_CLOSE) {
        close();
        return 0;
    }
    return std::nullopt;
}

int Form::ShowModal() {
    // A second call while already modal returns the current result without starting a nested loop.
    if (modalLoop_) return modalResult_;
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    QPointer<Form> self(this);
    Show();
    BringToFront();
    // If showing did not leave the form visible, no loop runs and the result comes back at once.
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    // The form may be deleted inside the loop, and then its members must not be touched.
    if (!self) return 0;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void Form::SetModalResult(int result) {
    modalResult_ = result;
    // A result of 0 is only stored.
    if (result != 0 && modalLoop_) close();
}

bool Form::WriteSnapshot(const QString& path) {
    if (phoneScreen_) PlaceBar();
    const QPixmap pixmap = grab();
    return !pixmap.isNull() && pixmap.save(path, "PNG");
}

void Form::closeEvent(QCloseEvent* e) {
    bool accept = true;
    // onClose may set accept to false to keep the window open.
    if (onClose) onClose(*this, accept);
    if (!accept) {
        e->ignore();
        return;
    }
    e->accept();
    if (modalLoop_) modalLoop_->exit(0);
    if (gMainForm == this) {
        if (QtMessageLoop* loop = QtMessageLoop::Instance()) loop->Quit(0);
        else QCoreApplication::exit(0);
    }
}

void Form::showEvent(QShowEvent* e) {
    ControlWidget<QWidget>::showEvent(e);
    if (e->spontaneous()) return;
    PlaceBar();
    const QString dir = SnapshotDir();
    if (!dir.isEmpty()) {
        // After the layout and the show handlers of this round.
        QTimer::singleShot(0, this, [this, dir] { kit::WriteSnapshot(*this, dir); });
    }
    // Once this flag is set, the next non-spontaneous show queues a single close.
    if (closeAfterShow_) {
        closeAfterShow_ = false;
        PostClose();
    }
}

void Form::hideEvent(QHideEvent* e) {
    ControlWidget<QWidget>::hideEvent(e);
    if (!e->spontaneous() && modalLoop_) modalLoop_->exit(0);
}

void Form::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With clNone the parent shows through, and onPaint then draws on top.
    if (GetColor() != clNone) p.fillRect(rect(), ToQColor(GetColor()));
    if (onPaint) onPaint(*this, p);
}

Form* MainForm() { return gMainForm; }
void SetMainForm(Form* form) { gMainForm = form; }

// FromHandle does not find a destroyed form, and a hidden one is passed over.
platform::HWND GetForegroundWindow() {
    if (auto* f = dynamic_cast<Form*>(QApplication::activeWindow())) return f->Handle();
    if (Form* f = Form::FromHandle(gLastFront); f && f->isVisible()) return f->Handle();
    return 0;
}

bool SetForegroundWindow(platform::HWND window) {
    Form* f = Form::FromHandle(window);
    if (!f) return false;
    f->BringToFront();
    return true;
}

}  // namespace kit
