#pragma once
// Stretches one skin picture over a panel whenever it paints. The helper belongs to the
// panel's widget (Qt parent) and so lives exactly as long as the panel; it holds one use
// of the picture until then.
#include <QImage>
#include <QObject>
#include <memory>
#include <string>

class TZLVNSkin;
struct TSkinBitmap;

namespace kit {
class Panel;
}

// An image over the picture's own pixels (no copy); it shares the picture's ownership.
QImage SkinBitmapToImage(std::shared_ptr<const TSkinBitmap> bitmap);

class TZLVNSkinBackgroundPaint : public QObject {
  public:
    // Takes one use of the picture `name` (a full entry name) from `skin`.
    TZLVNSkinBackgroundPaint(TZLVNSkin* skin, const std::string& name, kit::Panel* control);
    ~TZLVNSkinBackgroundPaint() override;

    const std::string& Name() const { return Name_; }
    kit::Panel* Control() const { return Control_; }
    // Whether a picture was decoded; without one the panel keeps its own background.
    bool HasPicture() const { return !Image_.isNull(); }

  private:
    TZLVNSkin* Skin_;
    std::weak_ptr<void> SkinAlive_;
    const TSkinBitmap* Bitmap_;
    std::string Name_;
    kit::Panel* Control_;
    // The picture to paint: it shares the decoded pixels with the skin, so painting
    // never reaches into the skin, which the shut-down destroys before the last windows go.
    QImage Image_;
};
