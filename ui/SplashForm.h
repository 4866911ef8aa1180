#pragma once
// The splash window: a picture and one progress line while start-up creates and
// initialises the engine objects (the start-up form: a darkened copy of the screen with
// the picture in the middle), and again while shut-down takes them down (the shut-down
// form: a small framed window in the middle of the screen). GUI thread only.
#include <QImage>
#include <memory>
#include <string>

namespace kit {
class Form;
class Label;
class Panel;
}  // namespace kit

class TSplashForm {
public:
    // Created hidden, in its start-up form.
    TSplashForm();
    ~TSplashForm();
    TSplashForm(const TSplashForm&) = delete;
    TSplashForm& operator=(const TSplashForm&) = delete;

    // Sets the progress line and paints it at once, while the caller's work goes on.
    void SetStatus(const std::u16string& text);
    std::u16string Status() const;

    void Show();
    void Hide();
    void BringToFront();

    // True after creation; the shut-down sets it false before showing the window.
    bool Startup = true;

    kit::Form& Form() { return *form_; }
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* pnlSplash = nullptr;
    kit::Label* lblStatus = nullptr;
    // The darkened screen behind the start-up form; null when the screen showed nothing,
    // and the form is black there.
    const QImage& Backdrop() const { return backdrop_; }

private:
    void OnShow();
    void ShowStartupForm();
    void ShowShutdownForm();

    std::unique_ptr<kit::Form> form_;
    QImage backdrop_;
    bool shownOnce_ = false;
};
