/*
 * Attaches skin pictures to a kit bitmap button. The constructor replaces the button's draw-state
 * handler with one that stretches the picture for that state over the whole button. It also wraps
 * the existing mouse-down handler so the shared feedback hook runs first. Picture fetches each
 * state's picture from the skin on first draw, and the destructor releases only the fetched ones,
 * unless the skin's life token has expired.
 */
#include "ui/SkinBitBtn.h"

#include <QPainter>

#include "kit/BitBtn.h"
#include "ui/Skin.h"
#include "ui/SkinBackgroundPaint.h"

// A function-local static shared by every button; while it is empty, presses give no feedback.
std::function<void()>& TZLVNSkinBitBtn::ButtonFeedback() {
    static std::function<void()> feedback;
    return feedback;
}

TZLVNSkinBitBtn::State TZLVNSkinBitBtn::PictureFor(int drawState) {
    switch (drawState) {
        case 1:
            return Disabled;
        case 2:
            return Down;
        case 3:
        case 4:
            return Selected;
        default:
            return Normal;
    }
}

TZLVNSkinBitBtn::TZLVNSkinBitBtn(TZLVNSkin* skin, const std::array<std::string, 4>& names,
                                 kit::BitBtn* button)
    : QObject(button), Skin_(skin), SkinAlive_(skin->LifeToken()), Names_(names), Button_(button) {
    button->onDrawState = [this](kit::BitBtn& sender, QPainter& painter, int state) {
        const QImage& image = Picture(PictureFor(state));
        // Without its picture the button keeps the kit's own drawing.
        if (image.isNull()) return false;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, sender.Width(), sender.Height()), image);
        return true;
    };
    // The earlier handler is captured by value, so a press still runs it, after the feedback.
    auto previous = button->onMouseDown;
    button->onMouseDown = [previous](kit::Control& sender, int mouseButton, int x, int y) {
        if (ButtonFeedback()) ButtonFeedback()();
        if (previous) previous(sender, mouseButton, x, y);
    };
    button->Invalidate();
}

TZLVNSkinBitBtn::~TZLVNSkinBitBtn() {
    // Once the skin's token has expired, nothing is released back to it.
    if (SkinAlive_.expired()) return;
    for (int i = 0; i < 4; ++i)
        if (Bitmaps_[i]) Skin_->ReleaseBitmap(Names_[i]);
}

// Unpacked on first use: most buttons are never pressed or disabled, and those of hidden
// panels are not drawn at all until shown.
const QImage& TZLVNSkinBitBtn::Picture(State state) {
    const int i = state;
    // Tried_ limits each state to one lookup, so a missing picture stays null rather than being
    // fetched on every paint.
    if (!Tried_[i] && !SkinAlive_.expired()) {
        Tried_[i] = true;
        Bitmaps_[i] = Skin_->GetBitmap(Names_[i]);
        if (Bitmaps_[i]) Images_[i] = SkinBitmapToImage(Skin_->SharedBitmap(Names_[i]));
    }
    return Images_[i];
}

TZLVNSkinBitBtn* TZLVNSkin::NewBitBtn(kit::BitBtn* button, std::string_view name) {
    std::array<std::string, 4> names;
    if (!button || !ResolveButtonSet(name, &names)) return nullptr;
    // Owned by the button's widget.
    return new TZLVNSkinBitBtn(this, names, button);
}
