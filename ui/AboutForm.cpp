/*
 * Builds and runs the About window. The constructor makes a one-item Close menu, which is
 * translated when a language set is loaded, and lets Return, Enter and Escape press that item. It
 * lays out panels and labels in unscaled units, then translates, scales and skins them before
 * filling in the product texts. LayoutAbout picks the horizontal or vertical maker's logo from the
 * container width and runs again on each resize.
 */
#include "ui/AboutForm.h"

#include "core/Translator.h"
#include "core/ProductInfo.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "monitor/Feedback.h"
#include "ui/DisplayScaling.h"
#include "ui/Languages.h"
#include "ui/Skin.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr kit::Color kPictureGreen = 0x008000;

kit::Label* NewLine(kit::Control* parent, const char* name, int top) {
    auto* label = new kit::Label(parent, name);
    label->SetBounds(0, top, 240, 17);
    label->SetFontHeight(14);
    label->SetTextAlign(kit::TextAlign::Center);
    return label;
}

kit::Panel* NewPicture(kit::Control* parent, const char* name, int left, int top, int width,
                       int height) {
    auto* panel = new kit::Panel(parent, name);
    panel->SetBounds(left, top, width, height);
    panel->SetColor(kPictureGreen);
    return panel;
}

}  // namespace

// "App", "2.0 BETA", "17" gives "App 2.0 BETA 17", while version "2.0" gives "App 2.0 (build 17)";
// the BETA match is case-sensitive.
std::u16string AboutAppLine(const std::u16string& name, const std::u16string& version,
                            const std::u16string& build) {
    std::u16string line = name + u" " + version;
    if (version.find(u"BETA") != std::u16string::npos) line += u" " + build;
    else line += u" (build " + build + u")";
    return line;
}

TAboutForm::TAboutForm() {
    form_ = std::make_unique<kit::Form>("AboutForm", u"About");
    const std::vector<std::u16string> menuTemplate{u"Close"};
    const std::vector<TLangMenu> names{{"miClose", 0}};
    std::unique_ptr<kit::Menu> menu =
        Languages() ? Languages()->NewTranslatedMenu(menuTemplate, names, "about_menu_MainMenu")
                    : kit::Menu::FromTemplate(menuTemplate);
    // Names are set after either path has created the menu, so the key handler's lookup of
    // "miClose" finds the item both ways.
    menu->Name = "MainMenu";
    if (kit::MenuItem* close = menu->Item(0)) {
        close->Name = "miClose";
        close->onClick = [this](kit::MenuItem&) {
            if (TZLVNFeedback* feedback = Feedback()) feedback->MenuFeedback();
            form_->PostClose();
        };
    }
    form_->SetMenu(std::move(menu));
    // Return and Escape both close: the only soft key is Close, and there is no answer
    // that Escape could get wrong.
    form_->onKeyPress = [this](int key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        // Keys go through Click to get the soft key's feedback and close; only these three keys
        // are reported as handled.
        if (kit::MenuItem* close = form_->GetMenu()->Find("miClose")) close->Click();
        return true;
    };

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(24, 24, 320, 248);
    pnlContainer->SetColor(kWhite);
    lblApp = NewLine(pnlContainer, "lblApp", 96);
    lblCopy = NewLine(pnlContainer, "lblCopy", 116);
    lblUrl = NewLine(pnlContainer, "lblUrl", 136);
    ImgBottom = NewPicture(pnlContainer, "ImgBottom", 0, 0, 320, 20);
    ImgBottom->SetAlign(kit::Align::Bottom);
    ImgTop = NewPicture(pnlContainer, "ImgTop", 0, 0, 320, 20);
    ImgTop->SetAlign(kit::Align::Top);
    pnlLogo = NewPicture(pnlContainer, "pnlLogo", 0, 20, 230, 62);
    pnlQNH = NewPicture(pnlContainer, "pnlQNH", 0, 176, 140, 35);
    pnlQNH->SetVisible(false);
    pnlQNV = NewPicture(pnlContainer, "pnlQNV", 256, 56, 25, 140);
    pnlQNV->SetVisible(false);

    // Without a language set, the form keeps its caption "About".
    if (TZLVNLanguages* languages = Languages()) {
        languages->TranslateForm("about", {pnlContainer});
        form_->SetCaption(Translate("caption"));
    }

    pnlContainer->SetAlign(kit::Align::Client);
    ScaleControlTree(pnlContainer);

    // SetSection chooses which skin section the following paints read from, so the top and bottom
    // bars use "dialog" and the logos use "about".
    if (TZLVNSkin* skin = Skin()) {
        skin->SetSection("dialog");
        skin->NewBackgroundPaint(ImgTop, "top");
        skin->NewBackgroundPaint(ImgBottom, "bottom");
        skin->SetSection("about");
        skin->NewBackgroundPaint(pnlLogo, "logo");
        skin->NewBackgroundPaint(pnlQNH, "qn-logo-horizontal");
        skin->NewBackgroundPaint(pnlQNV, "qn-logo-vertical");
    }

    // Set after TranslateForm, so these product texts are what the labels end up showing.
    lblApp->SetCaption(AboutAppLine(product::kName, product::kVersion, product::kBuild));
    lblCopy->SetCaption(product::kNotice);
    lblUrl->SetCaption(product::kWebAddress);

    LayoutAbout();
    pnlContainer->onResize = [this](kit::Control&) { LayoutAbout(); };
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::LayoutAbout() {
    // Where ScaleX(n) is n: at width 240 the horizontal logo shows, the content width is 240 and
    // the product logo's left is (240 - 230) / 2 = 5; at width 320 the 25-wide vertical logo
    // shows, the content width is 320 - 25 - 10 = 285 and the left is 27.
    const int width = pnlContainer->ClientWidth();
    const int height = pnlContainer->ClientHeight();
    pnlQNH->SetLeft((ScaleX(240) - pnlQNH->Width()) / 2);
    pnlQNV->SetBounds(width - pnlQNV->Width(), (height - pnlQNV->Height()) / 2, pnlQNV->Width(),
                      pnlQNV->Height());
    pnlQNH->SetVisible(width <= ScaleX(240));
    pnlQNV->SetVisible(!pnlQNH->Visible());
    const int contentWidth =
        pnlQNV->Visible() ? width - pnlQNV->Width() - ScaleX(10) : ScaleX(240);
    pnlLogo->SetLeft((contentWidth - pnlLogo->Width()) / 2);
    // Labels keep left 0 and centre their text, so giving them the content width centres the texts
    // in the space beside the vertical logo.
    for (kit::Label* label : {lblApp, lblCopy, lblUrl}) label->SetWidth(contentWidth);
}

void TAboutForm::ShowModal() { form_->ShowModal(); }

void ShowAbout(platform::HWND owner) {
    // The form goes with `about` on every path, an error while showing included.
    auto about = std::make_unique<TAboutForm>();
    about->ShowModal();
    // Hidden before the owner, if it is a visible form, is brought back to the foreground.
    about->Form().Hide();
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
