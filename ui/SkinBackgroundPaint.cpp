#include "ui/SkinBackgroundPaint.h"

#include <QPainter>

#include "kit/Panel.h"
#include "ui/Skin.h"

QImage SkinBitmapToImage(std::shared_ptr<const TSkinBitmap> bitmap) {
    if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0 ||
        bitmap->Pixels.size() < static_cast<size_t>(bitmap->Width) * bitmap->Height)
        return QImage();
    // The image reads the decoded pixels in place and keeps them alive until its last
    // copy goes: the skin may be destroyed before the last window that paints them.
    const uchar* pixels = reinterpret_cast<const uchar*>(bitmap->Pixels.data());
    const int width = bitmap->Width;
    const int height = bitmap->Height;
    auto* owner = new std::shared_ptr<const TSkinBitmap>(std::move(bitmap));
    return QImage(
        pixels, width, height, width * 4, QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const TSkinBitmap>*>(info); }, owner);
}

TZLVNSkinBackgroundPaint::TZLVNSkinBackgroundPaint(TZLVNSkin* skin, const std::string& name,
                                                   kit::Panel* control)
    : QObject(control),
      Skin_(skin),
      SkinAlive_(skin->LifeToken()),
      Bitmap_(skin->GetBitmap(name)),
      Name_(name),
      Control_(control) {
    if (Bitmap_) Image_ = SkinBitmapToImage(skin->SharedBitmap(name));
    control->onPaint = [this](kit::Control& sender, QPainter& painter) {
        if (Image_.isNull()) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, sender.Width(), sender.Height()), Image_);
    };
    control->Invalidate();
}

TZLVNSkinBackgroundPaint::~TZLVNSkinBackgroundPaint() {
    // The panel's widget is being destroyed: its paint hook goes with it.
    if (!SkinAlive_.expired()) Skin_->ReleaseBitmap(Name_);
}

TZLVNSkinBackgroundPaint* TZLVNSkin::NewBackgroundPaint(kit::Control* control,
                                                        std::string_view name) {
    auto* panel = dynamic_cast<kit::Panel*>(control);
    int index = FindEntry(name);
    if (!panel || index < 0 || index >= static_cast<int>(Entries.size())) return nullptr;
    // Owned by the panel's widget.
    return new TZLVNSkinBackgroundPaint(this, Entries[static_cast<size_t>(index)].Name, panel);
}
