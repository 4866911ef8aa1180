#pragma once
// A top-level window. A phone form covers the simulated phone's screen (size from the
// installed SystemInfo) with the soft-key bar at its bottom; its client area, where the
// children live, is the screen less the bar. Every form has a window handle on the Qt
// message loop: a posted WM_CLOSE closes it, other messages go to onMessage first.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ControlWidget.h"
#include "platform/MessageLoop.h"

class QEventLoop;
class QPainter;
class QString;

namespace kit {

class Menu;
class MenuBar;

class Form : public ControlWidget<QWidget> {
public:
    // `phoneScreen` false makes a free-size window without soft-key bar (splash).
    Form(const std::string& name, const std::u16string& caption, bool phoneScreen = true);
    ~Form() override;

    platform::HWND Handle() const { return handle_; }
    // The live form with this handle, or nullptr.
    static Form* FromHandle(platform::HWND handle);
    // Live forms in creation order.
    static const std::vector<Form*>& All();

    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;

    // The form owns its menu; the soft-key bar shows it.
    void SetMenu(std::unique_ptr<Menu> menu);
    Menu* GetMenu() const { return menu_.get(); }
    MenuBar* Bar() const { return bar_; }

    int ClientHeight() const override;
    // Re-reads the screen metrics and takes the phone screen's place and size (phone
    // forms only).
    void FitToScreen();
    // Places a free form on the phone screen (coordinates count from its top-left).
    void PlaceOnScreen(int left, int top, int width, int height);
    // A free form without frame and title bar.
    void SetBorderless(bool borderless);

    void Show();
    void Hide();
    // A close request, handled now: onClose may refuse it.
    void Close();
    // A close request queued on the message loop (WM_CLOSE to the form's handle).
    void PostClose();
    // Brings the window to the front and makes it the active window.
    void BringToFront();

    // Shows the form modal to the whole application and returns once it closed (or was
    // hidden: nobody could answer it then); the result is ModalResult. Other windows'
    // messages and timers run meanwhile.
    int ShowModal();
    bool IsModal() const { return modalLoop_ != nullptr; }
    int ModalResult() const { return modalResult_; }
    // A non-zero result closes a modal form, as a close request.
    void SetModalResult(int result);

    // Renders the whole window (soft-key bar included) into a PNG file.
    bool WriteSnapshot(const QString& path);

    std::function<void(Form&, bool& accept)> onClose;
    std::function<std::optional<platform::LRESULT>(platform::UINT, platform::WPARAM,
                                                   platform::LPARAM)>
        onMessage;
    std::function<void(Control&, QPainter&)> onPaint;
    // A key (Qt key code) that the focused control left alone: true when handled. Lets a
    // dialog take Return and Escape as its soft keys while edit boxes and lists keep theirs.
    std::function<bool(int key)> onKeyPress;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend void StartupFinished(Form& mainForm);
    std::optional<platform::LRESULT> WindowProc(platform::UINT msg, platform::WPARAM wParam,
                                                platform::LPARAM lParam);
    void PlaceBar();

    platform::HWND handle_ = 0;
    bool phoneScreen_;
    std::unique_ptr<Menu> menu_;
    MenuBar* bar_ = nullptr;  // Qt child
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
    bool closeAfterShow_ = false;
};

// The application's main form: its close ends the message loop.
Form* MainForm();
void SetMainForm(Form* form);

// The active window's handle (the form last brought to the front when no window is
// active), 0 when there is none; and bringing a form to the front by handle.
platform::HWND GetForegroundWindow();
bool SetForegroundWindow(platform::HWND window);

}  // namespace kit
