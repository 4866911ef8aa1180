#pragma once
// Paints an owner-drawn bitmap button from up to four skin pictures (normal, selected,
// down, disabled) and gives the button vibration when it is pressed. The helper belongs
// to the button's widget (Qt parent) and holds one use of each picture it has drawn
// while it lives.
#include <QImage>
#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <string>

class TZLVNSkin;
struct TSkinBitmap;

namespace kit {
class BitBtn;
}

class TZLVNSkinBitBtn : public QObject {
  public:
    enum State { Normal = 0, Selected = 1, Down = 2, Disabled = 3 };

    // `names` are full entry names in the order normal, selected, down, disabled.
    TZLVNSkinBitBtn(TZLVNSkin* skin, const std::array<std::string, 4>& names, kit::BitBtn* button);
    ~TZLVNSkinBitBtn() override;

    // The picture for a draw state of the kit (0 normal, 1 disabled, 2 pushed, 3 focused,
    // 4 default; anything else normal).
    static State PictureFor(int drawState);
    const std::string& NameOf(State state) const { return Names_[state]; }
    kit::BitBtn* Button() const { return Button_; }

    // The button vibration; the feedback object installs it. Runs on every mouse press.
    static std::function<void()>& ButtonFeedback();

  private:
    const QImage& Picture(State state);

    TZLVNSkin* Skin_;
    std::weak_ptr<void> SkinAlive_;
    std::array<const TSkinBitmap*, 4> Bitmaps_{};
    std::array<std::string, 4> Names_;
    std::array<QImage, 4> Images_;
    std::array<bool, 4> Tried_{};
    kit::BitBtn* Button_;
};
