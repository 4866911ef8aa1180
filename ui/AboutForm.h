#pragma once
// The About window: product logo, name with version and build, notice and web address,
// and the maker's logo in the orientation that fits the screen. GUI thread only.
#include <memory>
#include <string>

#include "platform/Types.h"

namespace kit {
class Form;
class Label;
class Panel;
}  // namespace kit

class TAboutForm {
public:
    TAboutForm();
    ~TAboutForm();
    TAboutForm(const TAboutForm&) = delete;
    TAboutForm& operator=(const TAboutForm&) = delete;

    // Places the maker's logo (horizontal under the texts on a narrow screen, vertical at
    // the right edge on a wide one) and centres the rest in the width left.
    void LayoutAbout();
    void ShowModal();

    kit::Form& Form() { return *form_; }
    kit::Panel* pnlContainer = nullptr;
    kit::Label* lblApp = nullptr;
    kit::Label* lblCopy = nullptr;
    kit::Label* lblUrl = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* pnlLogo = nullptr;
    kit::Panel* pnlQNH = nullptr;
    kit::Panel* pnlQNV = nullptr;

private:
    std::unique_ptr<kit::Form> form_;
};

// "Zelvanet 1.30 (build 825)"; a BETA version shows the build after a blank instead.
std::u16string AboutAppLine(const std::u16string& name, const std::u16string& version,
                            const std::u16string& build);

// Builds the About window, shows it modally, brings `owner` back to the front and frees it.
void ShowAbout(platform::HWND owner);
