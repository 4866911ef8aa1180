/*
 * Builds the widget tree of the one-screen face and the six statistics pages, naming every control
 * so the rest of the program can look it up by name. NewPanel, NewButton and NewLabel create a
 * control under a parent and set its bounds, colour and visibility. Style picks a label's font,
 * alignment and height. Row and Headers lay labels out on a fixed grid of a row-name column and
 * two value columns. NewPage and InterfacePage build a hidden 240x148 page with a centred caption,
 * and CreateStatisticsPages fills the pages in the order it returns them.
 */
#include "app/BasicControls.h"

#include <string>
#include <vector>

#include "kit/BitBtn.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Panel.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr kit::Color kGaugeGreen = 0x00FF00;
constexpr kit::Color kValueGreen = 0x008000;

// Each panel starts at the parent's top-left corner with only its size set. Callers that need a
// position call SetBounds again, as the battery gauge does.
kit::Panel* NewPanel(kit::Control* parent, const std::string& name, int width, int height,
                     bool visible = true) {
    auto* panel = new kit::Panel(parent, name);
    panel->SetBounds(0, 0, width, height);
    panel->SetColor(kWhite);
    panel->SetVisible(visible);
    return panel;
}

// Many callers pass 0,0 as the position, so only the size carries meaning until the face lays the
// buttons out.
kit::BitBtn* NewButton(kit::Control* parent, const std::string& name, int left, int top, int width,
                       int height, bool visible = true) {
    auto* button = new kit::BitBtn(parent, name);
    button->SetBounds(left, top, width, height);
    button->SetVisible(visible);
    return button;
}

enum class Style { Caption, Title, Status, RowName, Header, Value, Note };

// Height is 17 for every style except Caption and Title. Those use an 18-point bold font and need
// 21. For example, a Header at x=88 with width 72 spans 88..160, is bold and right-aligned, and is
// 17 high.
kit::Label* NewLabel(kit::Control* parent, const std::string& name, Style style, int left, int top,
                     int width, const std::u16string& caption = {}) {
    auto* label = new kit::Label(parent, name, caption);
    int height = 17;
    switch (style) {
    case Style::Caption:
        label->SetFontBold(true);
        label->SetFontHeight(18);
        label->SetTextAlign(kit::TextAlign::Center);
        height = 21;
        break;
    case Style::Title:
        label->SetFontBold(true);
        label->SetFontHeight(18);
        height = 21;
        break;
    case Style::Status:
        label->SetFontHeight(14);
        break;
    case Style::RowName:
        label->SetFontBold(true);
        label->SetFontHeight(14);
        break;
    case Style::Header:
        label->SetFontBold(true);
        label->SetFontHeight(14);
        label->SetTextAlign(kit::TextAlign::Right);
        break;
    case Style::Value:
        label->SetFontHeight(14);
        label->SetTextColor(kValueGreen);
        label->SetTextAlign(kit::TextAlign::Right);
        // A Value label always starts as "?", replacing any caption passed in, until real data is
        // written into it.
        label->SetCaption(u"?");
        break;
    case Style::Note:
        label->SetFontHeight(14);
        label->SetTextAlign(kit::TextAlign::Center);
        break;
    }
    label->SetBounds(left, top, width, height);
    return label;
}

// The grid fits the 240-wide page. Row names span 4..80, inbound values span 88..160 and outbound
// values span 164..236, leaving 8 and 4 pixel gaps between columns.
constexpr int kInX = 88;
constexpr int kOutX = 164;
constexpr int kColumnWidth = 72;
constexpr int kRowNameWidth = 76;

// One grid row: an optional row name and the inbound and outbound values.
void Row(kit::Control* page, int y, const std::string& rowName, const std::u16string& caption,
         const std::string& in, const std::string& out, int nameWidth = kRowNameWidth) {
    // An empty name skips its label, so the overview's "total" rows carry values under the row
    // above without a row name.
    if (!rowName.empty()) NewLabel(page, rowName, Style::RowName, 4, y, nameWidth, caption);
    if (!in.empty()) NewLabel(page, in, Style::Value, kInX, y, kColumnWidth);
    if (!out.empty()) NewLabel(page, out, Style::Value, kOutX, y, kColumnWidth);
}

// Header names are the prefix plus "Inbound"/"Outbound", so each page gets distinct names even
// though the captions are the same.
void Headers(kit::Control* page, int y, const std::string& prefix) {
    NewLabel(page, prefix + "Inbound", Style::Header, kInX, y, kColumnWidth, u"Inbound");
    NewLabel(page, prefix + "Outbound", Style::Header, kOutX, y, kColumnWidth, u"Outbound");
}

kit::Panel* NewPage(kit::Form& form, const std::string& name, const std::u16string& caption) {
    // Pages are 240x148 and hidden until the face shows one. The caption label spans 4..236 at the
    // top.
    kit::Panel* page = NewPanel(&form, "pnlStats" + name, 240, 148, false);
    NewLabel(page, "lblStats" + name + "Caption", Style::Caption, 4, 4, 232, caption);
    return page;
}

// The prefix "lblStats"+kind matches NewPage's caption name, so every label of the Source and
// Target pages shares one stem.
kit::Panel* InterfacePage(kit::Form& form, const std::string& kind, const std::u16string& caption) {
    const std::string p = "lblStats" + kind;
    kit::Panel* page = NewPage(form, kind, caption);
    NewLabel(page, p + "Address", Style::RowName, 4, 26, kRowNameWidth, u"Address");
    // The IP and hardware address values sit on two lines, at 26 and 43, and each runs 148 wide
    // (88..236) to fit a long address.
    NewLabel(page, p + "AddressIP", Style::Value, kInX, 26, 148);
    NewLabel(page, p + "AddressHW", Style::Value, kInX, 43, 148);
    Headers(page, 60, p);
    // The four data rows are 17 apart, one label height. The last one, at 128, ends at 145, inside
    // the 148-high page.
    Row(page, 77, p + "Speed", u"Speed", p + "InSpeed", p + "OutSpeed");
    Row(page, 94, p + "Total", u"Total", p + "InTotal", p + "OutTotal");
    Row(page, 111, p + "Discards", u"Discards", p + "InDiscards", p + "OutDiscards");
    Row(page, 128, p + "Errors", u"Errors", p + "InErrors", p + "OutErrors");
    return page;
}

}  // namespace

void CreateBasicControls(kit::Form& form) {
    // The top and bottom 20-pixel strips are aligned to the edges of the 240x200 basic panel.
    kit::Panel* basic = NewPanel(&form, "pnlBasic", 240, 200);
    kit::Panel* top = NewPanel(basic, "ImgTop", 240, 20);
    top->SetAlign(kit::Align::Top);
    kit::Panel* bottom = NewPanel(basic, "ImgBottom", 240, 20);
    bottom->SetAlign(kit::Align::Bottom);

    kit::Panel* main = NewPanel(&form, "pnlBasicMain", 240, 160);
    // Makes bbBasicProf1 to bbBasicProf5, one button per profile slot.
    for (int slot = 1; slot <= 5; ++slot)
        NewButton(main, "bbBasicProf" + std::to_string(slot), 0, 0, 32, 32);
    NewButton(main, "bbBasicQuit", 0, 0, 32, 32);

    kit::Panel* connected = NewPanel(&form, "pnlBasicConnected", 240, 160, false);
    NewLabel(connected, "lblBasicProfile", Style::Caption, 4, 4, 160);
    auto* status = NewLabel(connected, "lblBasicStatus", Style::Status, 4, 25, 160);
    // Status style is left-aligned by default, so this one label is centred afterwards.
    status->SetTextAlign(kit::TextAlign::Center);
    NewLabel(connected, "lblBasicSource", Style::Title, 4, 54, 160);
    NewLabel(connected, "lblBasicSourceStatus", Style::Status, 4, 75, 160);
    NewLabel(connected, "lblBasicTarget", Style::Title, 4, 101, 160);
    NewLabel(connected, "lblBasicTargetStatus", Style::Status, 4, 122, 160);
    NewButton(connected, "bbBasicStatistics", 176, 4, 55, 55);
    NewButton(connected, "bbBasicDisconnect", 176, 97, 55, 55);
    kit::Panel* battery = NewPanel(connected, "pnlBasicBattery", 55, 28);
    // The gauge is created 55x28 at the origin and then moved to 176,64. That fills the gap
    // between the statistics button (4..59) and the disconnect button (97..152).
    battery->SetBounds(176, 64, 55, 28);
    battery->SetColor(kGaugeGreen);

    kit::Panel* stats = NewPanel(&form, "pnlStats", 240, 200, false);
    NewButton(stats, "bbStatsClose", 0, 0, 55, 55);
    // The four arrow buttons start hidden, unlike the close button.
    NewButton(stats, "bbStatsLeft", 0, 0, 42, 55, false);
    NewButton(stats, "bbStatsRight", 0, 0, 42, 55, false);
    NewButton(stats, "bbStatsUp", 0, 0, 55, 42, false);
    NewButton(stats, "bbStatsDown", 0, 0, 55, 42, false);
}

std::vector<kit::Control*> CreateStatisticsPages(kit::Form& form) {
    kit::Panel* overview = NewPage(form, "Overview", u"Overview");
    const std::string o = "lblStatsOverview";
    Headers(overview, 31, o);
    Row(overview, 48, o + "Source", u"Source", o + "InSourceSec", o + "OutSourceSec");
    // The per-second values sit on the named row, and the totals sit on the unnamed row 17 below
    // it.
    Row(overview, 65, {}, {}, o + "InSourceTotal", o + "OutSourceTotal");
    Row(overview, 86, o + "Target", u"Target", o + "InTargetSec", o + "OutTargetSec");
    Row(overview, 103, {}, {}, o + "InTargetTotal", o + "OutTargetTotal");
    Row(overview, 128, o + "Battery", u"Battery", o + "BatteryPercent", o + "BatteryTemperature");

    kit::Panel* batteryPage = NewPage(form, "Battery", u"Battery");
    const std::string b = "lblStatsBattery";
    struct BatteryRow {
        int y;
        const char* name;
        const char16_t* caption;
        const char* value;
    };
    // Rows 48 and 80 leave a wider gap after Temperature. Names span 4..112 and values span
    // 128..236.
    for (const BatteryRow& r : {BatteryRow{31, "Level", u"Level", "LevelPercent"},
                                BatteryRow{48, "Temperature", u"Temperature", "TemperatureDisplay"},
                                BatteryRow{80, "State", u"State", "StateDisplay"},
                                BatteryRow{111, "Voltage", u"Voltage", "VoltageDisplay"},
                                BatteryRow{128, "Current", u"Current", "CurrentDisplay"}}) {
        NewLabel(batteryPage, b + r.name, Style::RowName, 4, r.y, 108, r.caption);
        NewLabel(batteryPage, b + r.value, Style::Value, 128, r.y, 108);
    }

    kit::Panel* source = InterfacePage(form, "Source", u"Source");
    kit::Panel* target = InterfacePage(form, "Target", u"Target");

    kit::Panel* nat = NewPage(form, "NAT", u"NAT");
    const std::string n = "lblStatsNAT";
    Headers(nat, 31, n);
    Row(nat, 48, n + "Mappings", u"Mappings", n + "InMappings", n + "OutMappings");
    Row(nat, 65, n + "Bytes", u"Bytes", n + "InBytes", n + "OutBytes");
    Row(nat, 82, n + "Packets", u"Packets", n + "InPackets", n + "OutPackets");
    Row(nat, 99, n + "Dropped", u"- Dropped", n + "InDropped", n + "OutDropped");
    // The note runs the full caption width at the bottom of the NAT page and is centred.
    NewLabel(nat, n + "Note", Style::Note, 4, 128, 232, u"These stats may be lagged significantly.");

    // The face gives the list its columns and rows.
    kit::Panel* clients = NewPage(form, "Clients", u"Clients");
    auto* list = new kit::ListView(clients, "lvStatsClients");
    // The list fills the page below the caption (26+122=148). Anchoring all four sides makes it
    // follow the page's size.
    list->SetBounds(0, 26, 240, 122);
    list->SetAnchors(true, true, true, true);
    list->SetFontHeight(12);
    list->SetColor(kit::clWindow);
    // The order is overview, battery, source, target, NAT, clients, and callers rely on it.
    return {overview, batteryPage, source, target, nat, clients};
}
