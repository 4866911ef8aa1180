#include "ui/SplashForm.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include "drivers/ProvisioningXml.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Panel.h"
#include "kit/Snapshot.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "ui/DisplayScaling.h"
#include "ui/Skin.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr kit::Color kPictureGreen = 0x008000;
// Constant source alpha of the screen copy over black.
constexpr int kBackdropAlpha = 96;

platform::ScreenMetrics Metrics() {
    if (platform::IsInstalled() && platform::Sys().system)
        return platform::Sys().system->GetScreenMetrics();
    return {};
}

// Where the phone's screen lies on the host: the main window covers it.
QPoint ScreenOrigin() {
    if (kit::Form* main = kit::MainForm()) return main->pos();
    return {0, 0};
}

// A screen that only this program draws on (the offscreen platform has no desktop) shows
// nothing while none of its windows but the splash is up.
bool ScreenIsBlank(const QWidget* splash) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) return false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != splash && widget->isVisible()) return false;
    return true;
}

// What the phone's screen shows now, darkened: the main window when it is up, else the
// host screen below the phone's place. The grabbed picture itself is darkened in place
// when it covers the screen; no second one is made. Null when there is nothing to show
// (all black).
QImage DarkenedScreen(int width, int height, const QWidget* splash) {
    QPixmap shot;
    if (kit::Form* main = kit::MainForm(); main && main->isVisible()) {
        shot = main->grab();
    } else if (QScreen* screen = QGuiApplication::primaryScreen();
               screen && !ScreenIsBlank(splash)) {
        const QPoint origin = ScreenOrigin();
        shot = screen->grabWindow(0, origin.x(), origin.y(), width, height);
    }
    if (shot.isNull()) return QImage();
    QImage image;
    if (shot.width() == width && shot.height() == height && shot.devicePixelRatio() == 1.0) {
        image = shot.toImage().convertToFormat(QImage::Format_RGB32);
        shot = QPixmap();  // the image is now the only holder of the pixels
    } else {
        // Black where nothing could be read.
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.drawPixmap(0, 0, shot);
    }
    // Black over the copy at the complement of its alpha: the copy at kBackdropAlpha
    // over black.
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0, 0, 0, 255 - kBackdropAlpha));
    return image;
}

}  // namespace

TSplashForm::TSplashForm() {
    form_ = std::make_unique<kit::Form>("SplashForm", u"Zelvanet", false);
    form_->setWindowFlag(Qt::FramelessWindowHint, true);
    form_->resize(200, 149);

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetColor(kWhite);
    pnlContainer->SetBounds(0, 0, 200, 149);
    pnlContainer->SetAlign(kit::Align::Client);
    pnlContainer->onPaint = [this](kit::Control& panel, QPainter& p) {
        if (!Startup || !shownOnce_) return;
        const QRect area(0, 0, panel.Width(), panel.Height());
        if (backdrop_.isNull()) p.fillRect(area, Qt::black);
        else p.drawImage(area, backdrop_, area);
    };

    pnlSplash = new kit::Panel(pnlContainer, "pnlSplash");
    pnlSplash->SetBounds(0, 0, 200, 150);
    pnlSplash->SetColor(kPictureGreen);

    lblStatus = new kit::Label(pnlSplash, "lblStatus");
    lblStatus->SetBounds(4, 127, 192, 17);
    lblStatus->SetTextAlign(kit::TextAlign::Center);
    lblStatus->SetColor(kWhite);

    form_->onShow = [this](kit::Control&) { OnShow(); };
    form_->onClose = [this](kit::Form&, bool& accept) {
        accept = true;
        backdrop_ = QImage();
    };
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::SetStatus(const std::u16string& text) {
    lblStatus->SetCaption(text);
    lblStatus->Invalidate();
    lblStatus->Update();
    if (platform::IsInstalled() && platform::Sys().loop) platform::Sys().loop->ProcessPaintMessages();
}

std::u16string TSplashForm::Status() const { return lblStatus->Caption(); }

void TSplashForm::Show() {
    form_->Show();
    // The window must be mapped before its lines can paint without the message loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TSplashForm::Hide() {
    // Start-up and shut-down usually finish before the message loop could write the
    // form's picture on show; the last line shown is the one worth keeping anyway.
    if (form_->isVisible()) {
        if (const QString dir = kit::SnapshotDir(); !dir.isEmpty())
            form_->WriteSnapshot(QDir(dir).filePath(Startup ? QStringLiteral("SplashForm.png")
                                                            : QStringLiteral("SplashForm-shutdown.png")));
    }
    form_->Hide();
    backdrop_ = QImage();
}

void TSplashForm::BringToFront() { form_->BringToFront(); }

void TSplashForm::OnShow() {
    if (shownOnce_) return;  // the layout is made for the first show only
    shownOnce_ = true;
    if (Startup) ShowStartupForm();
    else ShowShutdownForm();
}

void TSplashForm::ShowStartupForm() {
    ShowWaitCursor();
    const platform::ScreenMetrics m = Metrics();
    const int w = std::max(1, m.width);
    const int h = std::max(1, m.height - m.menuBarHeight);
    const QPoint origin = ScreenOrigin();
    form_->setGeometry(origin.x(), origin.y(), w, h);
    form_->Relayout();

    pnlSplash->SetBounds((form_->ClientWidth() - ScaleX(200)) / 2,
                         (form_->ClientHeight() - ScaleY(150)) / 2, ScaleX(200), ScaleY(150));
    ScaleControlTree(lblStatus);
    lblStatus->SetBounds(ScaleX(4), lblStatus->Top(), pnlSplash->ClientWidth() - 2 * ScaleX(4),
                         lblStatus->Height());

    try {
        backdrop_ = DarkenedScreen(w, h, form_.get());
    } catch (...) {
        HideWaitCursor();
        throw;
    }
    HideWaitCursor();

    SetStatus({});
    if (TZLVNSkin* skin = Skin()) {
        skin->SetSection("splash");
        skin->NewBackgroundPaint(pnlSplash, "startup");
    }
}

void TSplashForm::ShowShutdownForm() {
    pnlSplash->SetAlign(kit::Align::Client);
    pnlContainer->SetBorder(true);
    const platform::ScreenMetrics m = Metrics();
    const int w = ScaleX(200);
    const int h = ScaleY(150);
    const QPoint origin = ScreenOrigin();
    form_->setGeometry(origin.x() + (m.width - w) / 2, origin.y() + (m.height - h) / 2, w, h);
    form_->Relayout();
    ScaleControlTree(lblStatus);
    lblStatus->SetBounds(ScaleX(4), lblStatus->Top(), form_->ClientWidth() - 2 * ScaleX(4),
                         lblStatus->Height());
    SetStatus({});
    if (TZLVNSkin* skin = Skin()) {
        skin->SetSection("splash");
        skin->NewBackgroundPaint(pnlSplash, "shutdown");
    }
}
