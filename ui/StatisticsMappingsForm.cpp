/*
 * Shows the NAT translation table in a modal list, with a menu to refresh it, refresh it on a
 * timer and filter it. The constructor builds the menu, the timer and the four-column list,
 * translates their texts and fills the list once. RefreshNATMappings walks the current mappings
 * and keeps the TCP and UDP rows that the menu's checks allow. It formats each kept row as text,
 * passes the rows to UpdateListRows along with shown_, and then fits the columns. ShowNATMappings
 * creates the form, runs it modally, and afterwards hands the foreground back to the owner.
 */
#include "ui/StatisticsMappingsForm.h"

#include <cstring>

#include "core/Translator.h"
#include "drivers/DriverRecords.h"
#include "drivers/NatDriver.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/Timer.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;

// Builds the digits least significant first by inserting at the front; the do-while makes 0 give
// "0".
std::u16string Decimal(unsigned value) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

std::u16string ProtocolName(uint8_t protocol) {
    switch (protocol) {
        case 1: return u"ICMP";
        case 2: return u"IGMP";
        case 6: return u"TCP";
        case 17: return u"UDP";
        case 41: return u"6in4";
        case 47: return u"PPTP";
        case 50: return u"IPSEC ESP";
        case 51: return u"IPSEC AH";
        default: return u"?";
    }
}

// Both values are read in memory order, with the port's first byte as its high byte. For example,
// port bytes 0x1F 0x90 print as 8080.
std::u16string EndpointText(uint32_t address, uint16_t port) {
    uint8_t a[4];
    uint8_t p[2];
    std::memcpy(a, &address, 4);
    std::memcpy(p, &port, 2);
    std::u16string text;
    text.reserve(21);
    for (int i = 0; i < 4; ++i) {
        if (i) text.push_back(u'.');
        text += Decimal(a[i]);
    }
    text.push_back(u':');
    text += Decimal(static_cast<unsigned>(p[0]) << 8 | p[1]);
    return text;
}

TStatisticsMappingsForm::TStatisticsMappingsForm() {
    form_ = std::make_unique<kit::Form>("StatisticsMappingsForm", u"Mappings");
    form_->SetMenu(NewDialogMenu(
        {u"Action", u"(", u"Refresh", u"Auto refresh", u"Show", u"(", u"TCP", u"UDP",
         u"Originating on device", u")", u")", u"Close"},
        {{"miAction", 0}, {"miRefresh", 1}, {"miAutoRefresh", 2}, {"miShow", 3}, {"miTCP", 4},
         {"miUDP", 5}, {"miDevice", 6}, {"miClose", 7}},
        "statsnatmappings_menu_MainMenu"));
    // The indices are the numbers paired with the item names in the call above.
    kit::Menu* menu = form_->GetMenu();
    miAction = menu->Item(0);
    miRefresh = menu->Item(1);
    miAutoRefresh = menu->Item(2);
    miShow = menu->Item(3);
    miTCP = menu->Item(4);
    miUDP = menu->Item(5);
    miDevice = menu->Item(6);
    miClose = menu->Item(7);

    // Owned by the form and disabled until Auto refresh is checked.
    RefreshTimer = new kit::Timer(form_.get(), kRefreshIntervalMs);
    RefreshTimer->SetEnabled(false);
    RefreshTimer->onTimer = [this](kit::Timer&) { RefreshNATMappings(); };

    miRefresh->onClick = [this](kit::MenuItem&) {
        MenuFeedback();
        RefreshNATMappings();
    };
    miAutoRefresh->onClick = [this](kit::MenuItem&) {
        MenuFeedback();
        // The check is toggled first and the timer then follows it, so the timer state matches the
        // item.
        miAutoRefresh->SetChecked(!miAutoRefresh->Checked());
        RefreshTimer->SetEnabled(miAutoRefresh->Checked());
    };
    // The three filter items share one handler: flip the item's own check, then rebuild the list
    // under the new filter.
    for (kit::MenuItem* filter : {miTCP, miUDP, miDevice}) {
        filter->onClick = [this](kit::MenuItem& item) {
            MenuFeedback();
            item.SetChecked(!item.Checked());
            RefreshNATMappings();
        };
    }
    miClose->onClick = [this](kit::MenuItem&) {
        MenuFeedback();
        // Both menu entries are disabled before the posted close, so neither can be chosen again
        // while it is pending.
        miAction->SetEnabled(false);
        miClose->SetEnabled(false);
        form_->PostClose();
    };

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(16, 64, 240, 180);
    pnlContainer->SetColor(kWhite);
    ImgBottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    ImgTop = NewDialogStrip(pnlContainer, "ImgTop", true);
    lvMappings = new kit::ListView(pnlContainer, "lvMappings");
    lvMappings->SetBounds(0, 20, 240, 140);
    lvMappings->SetAlign(kit::Align::Client);
    lvMappings->SetAnchors(true, true, true, true);
    lvMappings->SetFontHeight(12);
    lvMappings->SetColor(kit::clWindow);
    lvMappings->AddColumn(u"Local", 78);
    lvMappings->AddColumn(u"Remote", 78);
    lvMappings->AddColumn(u"Protocol", 38);
    lvMappings->AddColumn(u"Direction", 35);

    FinishDialogContainer(*form_, pnlContainer, "statsnatmappings", ImgTop, ImgBottom);
    TranslateColumns(*lvMappings, "statsnatmappings",
                     {"column_local", "column_remote", "column_protocol", "column_direction"});
    // An address and port cut in the middle cannot be read: those two columns take the
    // room their texts need, and the list scrolls sideways when they need more than it has.
    StretchColumnsOnResize(*lvMappings, {0, 1});
    inboundText_ = Translate("statsnatmappings.protocol_inbound");
    outboundText_ = Translate("statsnatmappings.protocol_outbound");
    miTCP->SetChecked(true);
    miUDP->SetChecked(true);
    miDevice->SetChecked(false);
    miAutoRefresh->SetChecked(false);
    // Each show raises the form above the others.
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
    RefreshNATMappings();
}

TStatisticsMappingsForm::~TStatisticsMappingsForm() {
    // Runs before form_ and its children are destroyed, so no tick can reach RefreshNATMappings
    // during teardown.
    if (RefreshTimer) RefreshTimer->SetEnabled(false);
}

void TStatisticsMappingsForm::RefreshNATMappings() {
    TWaitCursor wait;
    const bool tcp = miTCP->Checked();
    const bool udp = miUDP->Checked();
    const bool device = miDevice->Checked();
    std::vector<TListRow> rows;
    rows.reserve(shown_.size());
    WalkNATMappings([&](const TNATMapping& m) {
        // Protocols other than TCP and UDP are never shown, whatever is checked.
        bool show = (m.Protocol == kTcp && tcp) || (m.Protocol == kUdp && udp);
        // No translation: the phone's own connection.
        if (m.PrivateAddress == m.PublicAddress && m.PrivatePort == m.PublicPort)
            show = show && device;
        if (!show) return;
        rows.push_back({EndpointText(m.PrivateAddress, m.PrivatePort),
                        EndpointText(m.RemoteAddress, m.RemotePort), ProtocolName(m.Protocol),
                        m.Direction == 0   ? inboundText_
                        : m.Direction == 1 ? outboundText_
                                           : std::u16string(u"?")});
    });
    // shown_ is handed over with the new rows, and the list is updated from both.
    UpdateListRows(*lvMappings, shown_, rows);
    FitColumns(*lvMappings);
}

void TStatisticsMappingsForm::ShowModal() { form_->ShowModal(); }

// A fresh form is made on each call and destroyed on return, which also stops its timer.
void ShowNATMappings(platform::HWND owner) {
    auto window = std::make_unique<TStatisticsMappingsForm>();
    window->ShowModal();
    window->Form().Hide();
    // The foreground goes back to the owner only when the owner is a kit form that is still
    // visible.
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
