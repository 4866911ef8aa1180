/*
 * Shows a window with the Wi-Fi network's name and a QR picture of its join text, and lays both
 * out again whenever the container panel is resized. ShowJoinCode first checks that the TCP/IP
 * session's target is a Wi-Fi interface and shows a one-button note if it is not. Otherwise it
 * reads the network name from the options, builds the join text and runs the form modally, owning
 * it through a unique_ptr for that single run.
 */
#include "ui/JoinCodeForm.h"

#include <algorithm>

#include "core/Questions.h"
#include "core/Translator.h"
#include "interfaces/Interface.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/QrPicture.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/ViewParts.h"
#include "wifi/JoinCode.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;

}  // namespace

TJoinCodeForm::TJoinCodeForm(const std::string& networkName, const std::string& joinText) {
    form_ = std::make_unique<kit::Form>("JoinCodeForm", u"Join code");
    form_->SetMenu(NewDialogMenu({u"Close"}, {{"miClose", 0}}, "joincode_menu_MainMenu"));
    miClose = form_->GetMenu()->Item(0);
    miClose->onClick = [this](kit::MenuItem&) { MenuFeedback(); form_->PostClose(); };

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(72, 56, 240, 180);
    pnlContainer->SetColor(kWhite);
    kit::Panel* bottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    kit::Panel* top = NewDialogStrip(pnlContainer, "ImgTop", true);
    lblJoinName = new kit::Label(pnlContainer, "lblJoinName", platform::FromUtf8(networkName));
    // These bounds are only a starting point; Layout replaces them for both the label and the
    // picture.
    lblJoinName->SetBounds(4, 22, 232, 18);
    lblJoinName->SetFontHeight(14);
    qrJoin = new kit::QrPicture(pnlContainer, "qrJoin");
    qrJoin->SetBounds(4, 42, 232, 116);
    qrJoin->SetText(joinText);
    FinishDialogContainer(*form_, pnlContainer, "joincode", top, bottom);
    // The name is the network's own, not a translated caption.
    lblJoinName->SetCaption(platform::FromUtf8(networkName));
    // Layout is also called once directly below, so the first arrangement does not depend on a
    // resize event arriving.
    pnlContainer->onResize = [this](kit::Control&) { Layout(); };
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
    Layout();
}

TJoinCodeForm::~TJoinCodeForm() = default;

void TJoinCodeForm::Layout() {
    // Portrait: the name above the picture; landscape: beside it. The picture takes the
    // largest square that fits between the strips.
    const int w = pnlContainer->ClientWidth(), h = pnlContainer->ClientHeight();
    // Each strip is taken as one ninth of the client height, at least 1, with a 2 px gap; for h =
    // 180 this gives strip 20, top 22 and bottom 158.
    const int strip = std::max(1, h / 9);
    const int top = strip + 2, bottom = h - strip - 2;
    if (w > h) {
        // Landscape: the side is the room between the strips, capped at two thirds of the width.
        // For 320 x 180, side = min(136, 213) = 136, the picture starts at x 180 and the label is
        // 172 wide.
        const int side = std::max(1, std::min(bottom - top, w * 2 / 3));
        qrJoin->SetBounds(w - side - 4, top, side, side);
        lblJoinName->SetBounds(4, top, std::max(1, w - side - 12), 18);
    } else {
        lblJoinName->SetBounds(4, top, std::max(1, w - 8), 18);
        // Portrait: the picture sits 20 px lower to make room for the 18 px label. For 240 x 320,
        // strip 35, top 37 and bottom 283 give side = min(232, 226) = 226 at x = 7.
        const int side = std::max(1, std::min(w - 8, bottom - top - 20));
        qrJoin->SetBounds((w - side) / 2, top + 20, side, side);
    }
}

void TJoinCodeForm::ShowModal() { form_->ShowModal(); }

void ShowJoinCode(platform::HWND owner) {
    TZLVNTCPIP* tcpip = TCPIP();
    // A missing session, a missing target or any interface type other than Wi-Fi all lead to the
    // note.
    if (!tcpip || !tcpip->Target || tcpip->Target->Type != InterfaceType::Wifi) {
        ShowQuestion(owner, Translate("joincode.not_wifi"), Translate("common.ok"), {}, true,
                     Translate("joincode.caption"));
        return;
    }
    std::string name;
    // Missing options leave the name empty, but the picture is still shown.
    if (TZLVNOptions* options = Options())
        if (TZLVNOption* option = options->GetOption(OptWifiNetworkName)) name = option->AsString;
    auto window = std::make_unique<TJoinCodeForm>(name, ConfiguredWifiJoinText());
    window->ShowModal();
    window->Form().Hide();
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
