/*
 * Builds and drives the basic face inside the window the host provides. It takes its panels and
 * buttons from the host's form, moves them under pnlBasic, and switches between three views by
 * showing one panel and hiding the others: the profile slots, the connected status, and the
 * statistics pages. UpdateStatus is called for each status report. It writes texts through a cache
 * that skips unchanged ones, applies the state table when the state changes, redraws the battery
 * gauge and, at a battery limit, asks the session to stop. The warning for that stop arrives later
 * as a message to the face's own hidden window. Init must succeed before anything else does work,
 * because built_ guards every other entry point.
 */
#include "ui/UIBasic.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "core/Questions.h"
#include "core/Translator.h"
#include "drivers/NatDriver.h"
#include "interfaces/Interface.h"
#include "kit/BitBtn.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "monitor/Battery.h"
#include "monitor/Feedback.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/BasicStatistics.h"
#include "ui/ClientsForm.h"
#include "ui/DisplayScaling.h"
#include "ui/SessionHeader.h"
#include "ui/SessionStops.h"
#include "ui/Skin.h"
#include "ui/SkinBitBtn.h"
#include "ui/SkinBitmap.h"
#include "ui/ViewParts.h"

namespace {

// The program-wide face, plus the host that SetBasicHost copies in. The host gives the form, its
// container, the lookup of command items and the builder of the statistics pages.
std::unique_ptr<TZLVNUIBasic> gUIBasic;
TZLVNBasicHost gHost;

// Posted to the face itself: the battery warning after the stop it explains.
constexpr platform::UINT kBatteryWarningMessage = platform::WM_USER + 71;

// Command numbers of the main window's face items.
constexpr int kCmdConnect = 0;
constexpr int kCmdConnection = 6;
constexpr int kCmdStatus = 7;
constexpr int kCmdOverview = 8;
constexpr int kCmdStatsSource = 10;
constexpr int kCmdStatsTarget = 11;
constexpr int kCmdDisconnect = 14;
constexpr int kCmdOptions = 15;

// Indexed by slot minus one, for slots 1 to 5.
const TZLVNOptionDef* const kSlotProfile[5] = {&OptBasicProfile1, &OptBasicProfile2,
                                               &OptBasicProfile3, &OptBasicProfile4,
                                               &OptBasicProfile5};
const TZLVNOptionDef* const kSlotButton[5] = {&OptBasicProfile1Button, &OptBasicProfile2Button,
                                              &OptBasicProfile3Button, &OptBasicProfile4Button,
                                              &OptBasicProfile5Button};

// Page order matters elsewhere. Page 0 carries the traffic graph, page 1 (battery) uses its own
// column rule, and page 5 holds the clients list.
const char* const kPageNames[TZLVNUIBasic::kStatisticsPages] = {
    "pnlStatsOverview", "pnlStatsBattery", "pnlStatsSource", "pnlStatsTarget", "pnlStatsNAT", "pnlStatsClients"};
// The first four are the vertical gauge and the last four the horizontal one. UpdateBatteryGauge
// picks the group that starts at 0 or at 4.
const char* const kBatteryImages[8] = {
    "battery\\vertical\\empty",   "battery\\vertical\\green",   "battery\\vertical\\orange",
    "battery\\vertical\\red",     "battery\\horizontal\\empty", "battery\\horizontal\\green",
    "battery\\horizontal\\orange", "battery\\horizontal\\red"};

std::u16string KindName(TZLVNInterface* iface) { return iface ? TypeCaption(iface->Type) : std::u16string(); }

void Show(kit::Control* control, bool visible) {
    if (control) control->SetVisible(visible);
}

}  // namespace

void SetBasicHost(const TZLVNBasicHost& host) { gHost = host; }
const TZLVNBasicHost& BasicHost() { return gHost; }

TZLVNUIBasic::TZLVNUIBasic() {
    Name = "UI::Basic";
    DisplayName = "UI::Basic";
    TextCache.Clear();
    // Registers every option row declared under this object's name, so GetOption can find the slot
    // options later.
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
}

TZLVNUIBasic::~TZLVNUIBasic() {
    // Handlers go first, while the controls they sit on may still exist.
    RemoveHandlers();
    DestroySessionStops();
    // Only bitmaps that were actually obtained are released, under the names they were obtained
    // with.
    if (TZLVNSkin* skin = Skin())
        for (size_t i = 0; i < BatteryImages.size(); ++i)
            if (BatteryImages[i]) skin->ReleaseBitmap(batteryImageNames_[i]);
    BatteryImages.fill(nullptr);
    batteryImagesTried_.fill(false);
    Gauge.Reset();
    TextCache.Clear();
    // Destroying the hidden window means a battery warning posted earlier no longer reaches this
    // object.
    if (window_ != 0 && platform::IsInstalled())
        if (platform::MessageLoop* loop = platform::Sys().loop) loop->DestroyWindowHandle(window_);
}

kit::MenuItem* TZLVNUIBasic::Item(int number) const {
    return gHost.CommandItem ? gHost.CommandItem(number) : nullptr;
}

kit::Control* TZLVNUIBasic::FindControl(const std::string& name) const {
    return gHost.Form ? gHost.Form->Find(name) : nullptr;
}

kit::Label* TZLVNUIBasic::FindLabel(const std::string& name) const {
    // Labels collected at build time are found in the map. Any other name falls back to a search
    // of the host's form.
    if (auto it = labels_.find(name); it != labels_.end()) return it->second;
    return dynamic_cast<kit::Label*>(FindControl(name));
}

std::string TZLVNUIBasic::SlotProfile(int slot) const {
    TZLVNOptions* options = Options();
    // A slot outside 1 to 5, or having no options, reads as empty, which every caller treats as a
    // slot with no profile.
    if (!options || slot < 1 || slot > 5) return {};
    return options->GetOption(*kSlotProfile[slot - 1])->AsString;
}

// Resets the view state, then builds the face. Any early return leaves built_ false, so every
// other entry point does nothing.
void TZLVNUIBasic::Init() {
    TZLVNObject::Init();
    LastState = StatusIdle;
    Gauge.Reset();
    StatisticsPage = -1;
    kit::Form* form = gHost.Form;
    if (!form || !gHost.Container) {
        LogInfo(u"No main window: the basic face is not built", 0);
        return;
    }
    auto panel = [this](const char* name) { return dynamic_cast<kit::Panel*>(FindControl(name)); };
    auto button = [this](const std::string& name) { return dynamic_cast<kit::BitBtn*>(FindControl(name)); };
    pnlBasic = panel("pnlBasic");
    pnlBasicMain = panel("pnlBasicMain");
    pnlBasicConnected = panel("pnlBasicConnected");
    pnlBasicBattery = panel("pnlBasicBattery");
    pnlStats = panel("pnlStats");
    for (int i = 0; i < 5; ++i) bbBasicProf[i] = button("bbBasicProf" + std::to_string(i + 1));
    bbBasicQuit = button("bbBasicQuit");
    bbBasicStatistics = button("bbBasicStatistics");
    bbBasicDisconnect = button("bbBasicDisconnect");
    bbStatsClose = button("bbStatsClose");
    bbStatsLeft = button("bbStatsLeft");
    bbStatsRight = button("bbStatsRight");
    bbStatsUp = button("bbStatsUp");
    bbStatsDown = button("bbStatsDown");
    // The buttons are optional, and each use checks for null. The five panels are required,
    // because the code below dereferences them.
    if (!pnlBasic || !pnlBasicMain || !pnlBasicConnected || !pnlBasicBattery || !pnlStats) {
        LogInfo(u"The main window lacks the controls of the basic face", 0);
        return;
    }

    // Scaled once each, parent trees before the panels moved into them.
    ScaleControlTree(gHost.Container);
    for (kit::Control* c : {static_cast<kit::Control*>(pnlBasic), static_cast<kit::Control*>(pnlBasicMain),
                            static_cast<kit::Control*>(pnlBasicConnected), static_cast<kit::Control*>(pnlStats)})
        ScaleControlTree(c);
    // Init can run again in the same window, so everything collected by an earlier build is
    // dropped before it is collected again.
    labels_.clear();
    StatsPages.fill(nullptr);
    lvStatsClients = nullptr;
    clientRowsShown_.clear();
    for (auto& labels : pageLabels_) labels.clear();
    pendingPageTexts_.clear();
    // Only the connected panel's labels are collected here. The statistics pages add theirs when
    // BuildStatisticsPages runs.
    for (kit::Control* child : pnlBasicConnected->Children())
        if (auto* label = dynamic_cast<kit::Label*>(child)) labels_[label->Name()] = label;

    // The face covers whatever else the window's container shows.
    if (TZLVNSkin* skin = Skin()) {
        skin->SetSection("dialog");
        if (kit::Control* top = pnlBasic->Find("ImgTop")) skin->NewBackgroundPaint(top, "top");
        if (kit::Control* bottom = pnlBasic->Find("ImgBottom")) skin->NewBackgroundPaint(bottom, "bottom");
    }
    pnlBasic->SetParent(gHost.Container);
    pnlBasic->SetAlign(kit::Align::Client);
    pnlBasic->SetVisible(true);
    pnlBasic->BringToFront();

    pnlBasicMain->SetParent(pnlBasic);
    pnlBasicMain->SetAlign(kit::Align::Client);
    pnlBasicMain->SetVisible(true);
    RefreshProfileSlots();
    AttachButtonSet(bbBasicQuit, "quit");

    pnlBasicConnected->SetParent(pnlBasic);
    pnlBasicConnected->SetAlign(kit::Align::Client);
    pnlBasicConnected->SetVisible(false);
    pnlStats->SetParent(pnlBasic);
    pnlStats->SetAlign(kit::Align::Client);
    pnlStats->SetVisible(false);
    const std::pair<kit::BitBtn*, const char*> sets[] = {
        {bbBasicStatistics, "statistics"}, {bbBasicDisconnect, "stop"}, {bbStatsClose, "back"},
        {bbStatsLeft, "left"}, {bbStatsRight, "right"}, {bbStatsUp, "up"}, {bbStatsDown, "down"}};
    for (const auto& [b, set] : sets) AttachButtonSet(b, set);
    InstallHandlers();

    // A hidden window of the message loop receives only the battery warning message. Every other
    // message is left to default handling.
    if (platform::IsInstalled())
        if (platform::MessageLoop* loop = platform::Sys().loop)
            window_ = loop->CreateWindowHandle(
                [this](platform::UINT msg, platform::WPARAM wParam,
                       platform::LPARAM) -> std::optional<platform::LRESULT> {
                    if (msg != kBatteryWarningMessage) return std::nullopt;
                    ShowBatteryWarning(static_cast<int>(wParam));
                    return 0;
                },
                u"", u"");
    // Set last, after the handlers are installed. builtIn_ remembers the form, so RemoveHandlers
    // can tell whether these controls still exist.
    built_ = true;
    builtIn_ = form;
    ShowMainPanel();
}

// Lazy: the first successful call sets StatsPages, and later calls return at once. It fails while
// the face is not built or while any of the six pages is missing.
bool TZLVNUIBasic::BuildStatisticsPages() {
    if (StatsPages[0]) return true;
    if (!built_) return false;
    std::array<kit::Panel*, kStatisticsPages> pages{};
    auto find = [&] {
        for (int i = 0; i < kStatisticsPages; ++i) pages[i] = dynamic_cast<kit::Panel*>(FindControl(kPageNames[i]));
        return std::count(pages.begin(), pages.end(), nullptr) == 0;
    };
    // A face built again in the same window finds the pages already there.
    if (!find() && gHost.BuildStatisticsPages) {
        gHost.BuildStatisticsPages();
        find();
    }
    // After a failure StatsPages stays empty, so SetPageText keeps holding texts for a later try.
    if (std::count(pages.begin(), pages.end(), nullptr) > 0) {
        LogInfo(u"The main window lacks the statistics pages of the basic face", 0);
        return false;
    }
    StatsPages = pages;
    TrafficGraph.Attach(StatsPages[0]);
    // The clients list is optional. Without it the client rows are never shown.
    lvStatsClients = dynamic_cast<kit::ListView*>(StatsPages[5]->Find("lvStatsClients"));
    // Columns first, so that they are scaled with the page.
    if (lvStatsClients) AddClientColumns(*lvStatsClients);
    // Each page is scaled once, then moved into pnlStats and hidden until ShowStatisticsPage shows
    // it.
    for (kit::Panel* page : StatsPages) {
        ScaleControlTree(page);
        page->SetParent(pnlStats);
        page->SetVisible(false);
    }

    if (lvStatsClients) {
        StretchColumnsOnResize(*lvStatsClients, {0, 1, 2});
        ShowClientRows(*lvStatsClients, clientRowsShown_, clientRows_);
    }

    // The page labels by their (scaled) design column, for LayoutStatisticsPanel.
    for (int i = 0; i < kStatisticsPages; ++i) {
        for (kit::Control* child : StatsPages[i]->Children()) {
            auto* label = dynamic_cast<kit::Label*>(child);
            if (!label) continue;
            labels_[label->Name()] = label;
            Column column = Column::Fixed;
            // Columns are read from the scaled design position. At x 88, a label 148 wide is
            // Address and any other width is Inbound. At x 4, a label 232 wide is Full. On page 1,
            // only a label at x 4 that is 232 wide is Full, and all others are Fixed.
            if (i != 1) {
                if (label->Left() == ScaleX(4))
                    column = label->Width() == ScaleX(232) ? Column::Full : Column::RowName;
                else if (label->Left() == ScaleX(88))
                    column = label->Width() == ScaleX(148) ? Column::Address : Column::Inbound;
                else if (label->Left() == ScaleX(164))
                    column = Column::Outbound;
            } else if (label->Left() == ScaleX(4) && label->Width() == ScaleX(232)) {
                column = Column::Full;
            }
            pageLabels_[i].push_back({label, column});
        }
    }
    // What the reports said while the pages did not exist.
    std::unordered_map<std::string, std::u16string> pending;
    // The swap empties pendingPageTexts_ before the texts are written, so it holds nothing once
    // the pages exist.
    pending.swap(pendingPageTexts_);
    for (const auto& [name, text] : pending) SetCachedText(FindLabel(name), text);
    return true;
}

void TZLVNUIBasic::SetPageText(const std::string& name, const std::u16string& text) {
    // Before the pages exist, only the last text for each label name is kept.
    if (!StatsPages[0]) {
        pendingPageTexts_[name] = text;
        return;
    }
    SetCachedText(FindLabel(name), text);
}

// A slot's button shows its configured picture set, or "unknown" when none is set. The button is
// enabled only when the slot names a profile, and the slot's menu item is shown and enabled to
// match.
void TZLVNUIBasic::RefreshProfileSlots() {
    TZLVNOptions* options = Options();
    for (int slot = 1; slot <= 5; ++slot) {
        kit::BitBtn* b = bbBasicProf[slot - 1];
        if (!b) continue;
        const std::string key = SlotProfile(slot);
        std::string set = options ? options->GetOption(*kSlotButton[slot - 1])->AsString : std::string();
        AttachButtonSet(b, set.empty() ? "unknown" : set);
        b->SetEnabled(!key.empty());
        if (kit::MenuItem* item = Item(slot)) {
            item->SetVisible(b->Enabled());
            item->SetEnabled(b->Enabled());
        }
    }
    RefreshProfileCaptions();
}

void TZLVNUIBasic::RefreshProfileCaptions() {
    TZLVNOptions* options = Options();
    for (int slot = 1; slot <= 5; ++slot) {
        kit::MenuItem* item = Item(slot);
        if (!item) continue;
        const std::string key = SlotProfile(slot);
        std::u16string caption;
        // The caption is the profile's display name. When no profile is found or its name is
        // empty, it falls back to the key.
        if (TZLVNProfile* profile = options && !key.empty() ? options->FindProfile(key) : nullptr)
            caption = profile->GetDisplayName();
        item->SetCaption(caption.empty() ? platform::Widen(key) : caption);
    }
}

void TZLVNUIBasic::AttachButtonSet(kit::BitBtn* button, const std::string& set) {
    TZLVNSkin* skin = Skin();
    if (!button || !skin) return;
    // A set attached earlier (the slot's profile kind changed) goes first, with the
    // vibration hook it chained in.
    const QObjectList children = button->children();
    // The child list was copied first, because deleting a helper changes the button's children
    // while they are walked.
    for (QObject* child : children)
        if (auto* helper = dynamic_cast<TZLVNSkinBitBtn*>(child)) delete helper;
    button->onMouseDown = nullptr;
    skin->SetSection("buttons");
    // A picture set the skin does not have keeps the slot recognisable as a profile.
    if (!skin->NewBitBtn(button, set) && set != "unknown") skin->NewBitBtn(button, "unknown");
}

// Buttons give button feedback and menu items give menu feedback before acting. Every handler
// captures this, so RemoveHandlers must clear them before the face goes away.
void TZLVNUIBasic::InstallHandlers() {
    for (int slot = 1; slot <= 5; ++slot) {
        if (kit::BitBtn* b = bbBasicProf[slot - 1])
            b->onClick = [this, slot](kit::Control&) {
                if (TZLVNFeedback* feedback = Feedback()) feedback->ButtonFeedback();
                ConnectSlot(slot);
            };
        if (kit::MenuItem* item = Item(slot))
            item->onClick = [this, slot](kit::MenuItem&) {
                MenuFeedback();
                ConnectSlot(slot);
            };
    }
    // Quit posts a close request rather than closing inside the click.
    if (bbBasicQuit)
        bbBasicQuit->onClick = [](kit::Control&) {
            if (gHost.Form) gHost.Form->PostClose();
        };
    // The disconnect item switches to the connected view before it asks for the stop.
    if (kit::MenuItem* item = Item(kCmdDisconnect))
        item->onClick = [this](kit::MenuItem&) {
            MenuFeedback();
            ShowConnectedPanel();
            if (TZLVNTCPIP* tcpip = TCPIP()) tcpip->Disconnect();
        };
    if (bbBasicDisconnect)
        bbBasicDisconnect->onClick = [](kit::Control&) {
            if (TZLVNTCPIP* tcpip = TCPIP()) tcpip->Disconnect();
        };
    if (bbBasicStatistics) bbBasicStatistics->onClick = [this](kit::Control&) { ShowStatisticsPage(0); };
    if (kit::MenuItem* item = Item(kCmdStatus))
        item->onClick = [this](kit::MenuItem&) {
            MenuFeedback();
            ShowConnectedPanel();
        };
    // Items kCmdOverview to kCmdOverview+4 reach pages 0 to 4. The clients page is reached only by
    // stepping.
    for (int page = 0; page < 5; ++page)
        if (kit::MenuItem* item = Item(kCmdOverview + page))
            item->onClick = [this, page](kit::MenuItem&) {
                MenuFeedback();
                ShowStatisticsPage(page);
            };
    if (bbStatsClose) bbStatsClose->onClick = [this](kit::Control&) { ShowConnectedPanel(); };
    // Left and up both step back, and right and down both step forward.
    for (kit::BitBtn* b : {bbStatsLeft, bbStatsUp})
        if (b) b->onClick = [this](kit::Control&) { StepPage(-1); };
    for (kit::BitBtn* b : {bbStatsRight, bbStatsDown})
        if (b) b->onClick = [this](kit::Control&) { StepPage(1); };
    pnlBasicMain->onResize = [this](kit::Control&) { LayoutMainPanel(); };
    pnlBasicConnected->onResize = [this](kit::Control&) { LayoutConnectedPanel(); };
    pnlStats->onResize = [this](kit::Control&) { LayoutStatisticsPanel(); };
    // The gauge picture is stretched over the whole battery panel.
    pnlBasicBattery->onPaint = [this](kit::Control& panel, QPainter& painter) {
        if (Gauge.HasPicture()) painter.drawImage(QRect(0, 0, panel.Width(), panel.Height()), Gauge.Picture());
    };
}

// built_ is cleared first, so a second call returns at once.
void TZLVNUIBasic::RemoveHandlers() {
    if (!built_) return;
    built_ = false;
    // A window that went first took its controls and items with it.
    if (!gHost.Form || gHost.Form != builtIn_) return;
    // The slot items 1 to 5, the status item, the page items 8 to 12 and the disconnect item:
    // every item InstallHandlers set.
    for (int number : {1, 2, 3, 4, 5, kCmdStatus, 8, 9, 10, 11, 12, kCmdDisconnect})
        if (kit::MenuItem* item = Item(number)) item->onClick = nullptr;
    for (kit::BitBtn* b : bbBasicProf)
        if (b) b->onClick = nullptr;
    for (kit::BitBtn* b : {bbBasicQuit, bbBasicDisconnect, bbBasicStatistics, bbStatsClose, bbStatsLeft,
                           bbStatsRight, bbStatsUp, bbStatsDown})
        if (b) b->onClick = nullptr;
    for (kit::Panel* p : {pnlBasicMain, pnlBasicConnected, pnlStats}) p->onResize = nullptr;
    pnlBasicBattery->onPaint = nullptr;
    TrafficGraph.Attach(nullptr);
}

// Nothing happens for an empty slot or when the battery check refuses.
void TZLVNUIBasic::ConnectSlot(int slot) {
    const std::string key = SlotProfile(slot);
    if (key.empty() || !CheckBatteryBeforeConnect()) return;
    if (TZLVNTCPIP* tcpip = TCPIP()) tcpip->Connect(key);
}

// Without a battery monitor a connect is always allowed. The battery options are reloaded, so the
// current limits apply. Any result but bcrOK shows a warning and refuses.
bool TZLVNUIBasic::CheckBatteryBeforeConnect() {
    TZLVNBattery* battery = Battery();
    if (!battery) return true;
    battery->ReloadBatteryOptions();
    uint32_t percent = 0;
    int32_t temperature = 0;
    const BatteryCheckResult status = battery->CheckBattery(&percent, &temperature);
    if (status == bcrOK) return true;
    ShowQuestion(gHost.Form ? gHost.Form->Handle() : 0,
                 Translate(status == bcrShutdownCharge ? "battery.connect_power_low"
                                                       : "battery.connect_temperature_high"),
                 Translate("common.continue"), {}, true, Translate("battery.battery"));
    return false;
}

// Hides the other two views, swaps the Connection item for Connect, and enables the slots again.
void TZLVNUIBasic::ShowMainPanel() {
    if (!built_) return;
    Show(pnlBasicConnected, false);
    Show(pnlStats, false);
    pnlBasicMain->SetVisible(true);
    pnlBasicMain->BringToFront();
    if (kit::MenuItem* item = Item(kCmdConnection)) item->SetVisible(false);
    if (kit::MenuItem* item = Item(kCmdConnect)) item->SetVisible(true);
    LayoutMainPanel();
    EnableProfileButtons();
}

// Focus goes to the first enabled slot, or to Quit when no slot has a profile.
void TZLVNUIBasic::EnableProfileButtons() {
    kit::BitBtn* focus = nullptr;
    for (int slot = 1; slot <= 5; ++slot) {
        kit::BitBtn* b = bbBasicProf[slot - 1];
        if (!b) continue;
        b->SetEnabled(!SlotProfile(slot).empty());
        if (kit::MenuItem* item = Item(slot)) item->SetEnabled(b->Enabled());
        if (!focus && b->Enabled()) focus = b;
    }
    if (bbBasicQuit) bbBasicQuit->SetEnabled(true);
    if (kit::MenuItem* item = Item(kCmdDisconnect)) item->SetEnabled(true);
    RefreshProfileCaptions();
    if (!focus) focus = bbBasicQuit;
    if (focus) focus->SetFocus();
}

void TZLVNUIBasic::DisableProfileButtons() {
    for (kit::BitBtn* b : bbBasicProf)
        if (b) b->SetEnabled(false);
    if (bbBasicQuit) bbBasicQuit->SetEnabled(false);
    for (int slot = 1; slot <= 5; ++slot)
        if (kit::MenuItem* item = Item(slot)) item->SetEnabled(false);
}

// While this view shows, the slots and Quit are disabled. Of the items from status to the last
// page, only the status item is checked.
void TZLVNUIBasic::ShowConnectedPanel() {
    if (!built_) return;
    DisableProfileButtons();
    Show(pnlBasicMain, false);
    Show(pnlStats, false);
    pnlBasicConnected->SetVisible(true);
    pnlBasicConnected->BringToFront();
    if (bbBasicDisconnect) bbBasicDisconnect->SetFocus();
    if (kit::MenuItem* item = Item(kCmdConnect)) item->SetVisible(false);
    if (kit::MenuItem* item = Item(kCmdConnection)) item->SetVisible(true);
    for (int number = kCmdStatus; number <= kCmdOverview + 4; ++number)
        if (kit::MenuItem* item = Item(number)) item->SetChecked(number == kCmdStatus);
    // Laid out first, so that the first gauge already has the orientation it is shown in.
    LayoutConnectedPanel();
    // The first gauge is drawn at 0 percent only when none is drawn yet. The next report sets the
    // real charge.
    if (!Gauge.HasPicture() && UpdateBatteryGauge(0)) pnlBasicBattery->Invalidate();
}

void TZLVNUIBasic::ShowStatisticsPage(int page) {
    // A page out of range, or pages that cannot be built, leave the view as it is.
    if (!built_ || page < 0 || page >= kStatisticsPages || !BuildStatisticsPages()) return;
    StatisticsPage = page;
    Show(pnlBasicMain, false);
    Show(pnlBasicConnected, false);
    pnlStats->SetVisible(true);
    pnlStats->BringToFront();
    if (bbStatsClose) bbStatsClose->SetFocus();
    for (int number = kCmdStatus; number <= kCmdOverview + 4; ++number)
        if (kit::MenuItem* item = Item(number)) item->SetChecked(number == kCmdOverview + page);
    LayoutStatisticsPanel();
}

// Steps wrap around. From no page, either direction goes to page 0. Back from page 0 goes to page
// 5, forward from page 5 goes to page 0, and back from page 2 goes to page 1.
void TZLVNUIBasic::StepPage(int direction) {
    constexpr int last = kStatisticsPages - 1;
    int page = StatisticsPage;
    if (direction < 0)
        page = page < 0 ? 0 : (page == 0 ? last : page - 1);
    else
        page = (page < 0 || page == last) ? 0 : page + 1;
    ShowStatisticsPage(page);
}

bool TZLVNUIBasic::UpdateBatteryGauge(uint32_t percent) {
    if (!pnlBasicConnected || !pnlBasicBattery) return false;
    // The gauge stands vertical when more than 12 pixels are left to its right. For example, a
    // width of 240 with the gauge at 200 and 20 wide leaves 20, so it stands vertical.
    const bool vertical =
        pnlBasicConnected->ClientWidth() - pnlBasicBattery->Left() - pnlBasicBattery->Width() > 12;
    const size_t first = vertical ? 0 : 4;
    // Each orientation's pictures are unpacked when a gauge first stands that way.
    if (TZLVNSkin* skin = Skin(); skin && !batteryImagesTried_[first]) {
        for (size_t i = first; i < first + 4; ++i) {
            batteryImagesTried_[i] = true;
            batteryImageNames_[i] = kBatteryImages[i];
            BatteryImages[i] = skin->GetBitmap(batteryImageNames_[i]);
        }
    }
    const TBatteryGaugeImages images{BatteryImages[first], BatteryImages[first + 1],
                                     BatteryImages[first + 2], BatteryImages[first + 3]};
    // The skin's own pictures say whether they are the doubled ones; a high-resolution
    // screen whose skin lacks them still gets a gauge that fits its pictures.
    int scale = 1;
    // The scale comes from the empty picture's long side. A vertical empty picture of height 2 ×
    // kLongSide gives 2, and the result is never below 1.
    if (images.Empty)
        scale = std::max(1, static_cast<int>(std::lround(
                                (vertical ? images.Empty->Height : images.Empty->Width) /
                                static_cast<double>(TBatteryGauge::kLongSide))));
    else if (TZLVNSkin* skin = Skin(); skin && skin->IsHighDPI())
        scale = 2;
    // The caller repaints the battery panel only when this returns true.
    return Gauge.Update(vertical, percent, images, scale);
}

// Walks the item's submenus with a stack. It collects every item that has a click handler, is not
// a separator and has no submenu. The starting item itself is never included.
std::vector<kit::MenuItem*> TZLVNUIBasic::CommandItemsBelow(int number) const {
    std::vector<kit::MenuItem*> items;
    kit::MenuItem* top = Item(number);
    if (!top) return items;
    std::vector<kit::MenuItem*> open{top};
    while (!open.empty()) {
        kit::MenuItem* item = open.back();
        open.pop_back();
        for (const auto& child : item->Items()) {
            if (child->HasSubmenu())
                open.push_back(child.get());
            else if (!child->IsSeparator() && child->onClick)
                items.push_back(child.get());
        }
    }
    return items;
}

// Called only when the state changed, and after the status texts are written.
void TZLVNUIBasic::ApplyStateTable(uint8_t state) {
    kit::BitBtn* const buttons[] = {bbBasicStatistics, bbBasicDisconnect, bbStatsClose, bbStatsLeft,
                                    bbStatsRight, bbStatsUp, bbStatsDown};
    auto setButtons = [&](bool enabled) {
        for (kit::BitBtn* b : buttons)
            if (b) b->SetEnabled(enabled);
    };
    auto setItems = [&](int number, bool enabled) {
        for (kit::MenuItem* item : CommandItemsBelow(number)) item->SetEnabled(enabled);
    };
    switch (state) {
    // While connecting, the statistics and stop buttons and the items under Connection and Options
    // are disabled, and the connected view is shown.
    case StatusConnecting:
        setButtons(false);
        setItems(kCmdConnection, false);
        setItems(kCmdOptions, false);
        ShowConnectedPanel();
        break;
    case StatusConnected:
        setButtons(true);
        setItems(kCmdConnection, true);
        setItems(kCmdOptions, true);
        if (bbBasicDisconnect) bbBasicDisconnect->SetFocus();
        break;
    case StatusDisconnecting:
        setButtons(false);
        setItems(kCmdConnection, false);
        setItems(kCmdOptions, false);
        break;
    // Idle returns to the slot view. The items under Options are enabled again.
    case StatusIdle:
        setItems(kCmdOptions, true);
        ShowMainPanel();
        // The warning of a battery stop follows the stop, outside the report.
        if (batteryStopStatus_ != 0) {
            // Posting lets the warning dialog appear after this report returns. Clearing the
            // status allows the next session's battery stop.
            PostToSelf(kBatteryWarningMessage, static_cast<platform::WPARAM>(batteryStopStatus_));
            batteryStopStatus_ = 0;
        }
        break;
    default: break;
    }
}

// TextCache.Set returns false for an unchanged text, and then nothing is written or recorded.
void TZLVNUIBasic::SetCachedText(kit::Control* label, const std::u16string& text) {
    if (!label || !TextCache.Set(label, text)) return;
    label->SetCaption(text);
    if (auto* l = dynamic_cast<kit::Label*>(label)) FitText(l);
    WrittenInLastUpdateForTesting.push_back(label->Name());
}

// The label's full font height is remembered the first time. Each fit starts again from it, so a
// shorter text grows back. The height shrinks one step at a time until the text fits or it reaches
// 60 percent: a full height of 20 stops at 12.
void TZLVNUIBasic::FitText(kit::Label* label) {
    auto [it, added] = fontHeights_.try_emplace(label, label->FontHeight());
    const int full = it->second;
    const int least = std::max(1, full * 6 / 10);
    int height = full;
    const QString text = label->text();
    for (;;) {
        if (height != label->FontHeight()) label->SetFontHeight(height);
        if (height <= least || label->fontMetrics().horizontalAdvance(text) <= label->width()) break;
        --height;
    }
}

void TZLVNUIBasic::SetCachedText(kit::MenuItem* item, const std::u16string& text) {
    if (!item || !TextCache.Set(item, text)) return;
    item->SetCaption(text);
    WrittenInLastUpdateForTesting.push_back(item->Name);
}

void TZLVNUIBasic::UpdateStatus(uint8_t state, const std::u16string& statusText,
                                const std::u16string& profileText, TZLVNInterface* source,
                                const std::u16string& sourceStatusText,
                                const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
                                const std::u16string& targetStatusText,
                                const TZLVNTCPIPStatistics& targetStats) {
    if (!built_) return;
    // Cleared for each report, so it lists only this report's writes.
    WrittenInLastUpdateForTesting.clear();
    // Without a battery monitor nothing is known and nothing stops.
    TBasicStatisticsInput input;
    input.Source = &sourceStats;
    input.Target = &targetStats;
    BatteryCheckResult battery = bcrOK;
    // With no monitor the result stays bcrOK, and the charge and temperature keep their starting
    // values.
    if (TZLVNBattery* monitor = Battery())
        battery = monitor->CheckBattery(&input.Percent, &input.Temperature, &input.Power);

    const bool changed = state != LastState;
    // A new state empties the cache, so every text is written again.
    if (changed) ClearTextCache();
    SetCachedText(FindLabel("lblBasicProfile"), profileText);
    SetCachedText(FindLabel("lblBasicStatus"), SessionHeaderText(state, statusText, source));
    SetCachedText(FindLabel("lblBasicSource"), KindName(source));
    SetCachedText(FindLabel("lblBasicSourceStatus"), sourceStatusText);
    SetCachedText(FindLabel("lblBasicTarget"), KindName(target));
    SetCachedText(FindLabel("lblBasicTargetStatus"), targetStatusText);
    if (changed) ApplyStateTable(state);
    LastState = state;

    const std::u16string sourceKind = KindName(source);
    const std::u16string targetKind = KindName(target);
    SetPageText("lblStatsOverviewSource", sourceKind);
    SetPageText("lblStatsSourceCaption", sourceKind);
    SetCachedText(Item(kCmdStatsSource), sourceKind);
    SetPageText("lblStatsOverviewTarget", targetKind);
    SetPageText("lblStatsTargetCaption", targetKind);
    SetCachedText(Item(kCmdStatsTarget), targetKind);
    // The NAT totals are read on every report, for the statistics texts.
    input.NAT = GetNATTotals();
    for (const auto& [name, text] : StatisticsTexts(input)) SetPageText(name, text);

    if (UpdateBatteryGauge(input.Percent)) pnlBasicBattery->Invalidate();
    if (gHost.Form) gHost.Form->Update();

    // Only a Connected session is stopped. BatteryStop ignores repeats until the stop is done.
    if (battery != bcrOK && state == StatusConnected)
        BatteryStop(battery, input.Percent, input.Temperature);
    TrafficGraph.Report(state, sourceStats, targetStats);
    // The session's own stops and its client list, beside the battery stop.
    SessionStops()->OnReport(state, sourceStats);
    if (lvStatsClients) ShowClientRows(*lvStatsClients, clientRowsShown_, clientRows_);
}

// The status kept here is shown as the warning once the state reaches Idle.
void TZLVNUIBasic::BatteryStop(int status, uint32_t percent, int32_t temperature) {
    // One stop per session: the reports until it runs ask again.
    if (batteryStopStatus_ != 0) return;
    batteryStopStatus_ = status;
    LogInfo(status == bcrShutdownCharge
                ? u"Battery charge " + PercentText(percent) + u" is at or below the limit: sharing stops"
                : u"Battery temperature " + TemperatureCelsiusText(temperature) +
                      u" is at or above the limit: sharing stops",
            0);
    // Never inside the report: it may come from inside the session's own start or stop.
    if (TZLVNTCPIP* tcpip = TCPIP()) tcpip->RequestDisconnect();
}

void TZLVNUIBasic::ShowBatteryWarning(int status) {
    ShowQuestion(gHost.Form ? gHost.Form->Handle() : 0,
                 Translate(status == bcrShutdownCharge ? "battery.disconnect_power_low"
                                                       : "battery.disconnect_temperature_high"),
                 Translate("common.continue"), {}, true, Translate("battery.battery"));
}

// Without the hidden window or an installed platform, the message is dropped.
void TZLVNUIBasic::PostToSelf(platform::UINT msg, platform::WPARAM wParam) {
    if (window_ == 0 || !platform::IsInstalled()) return;
    if (platform::MessageLoop* loop = platform::Sys().loop) loop->PostMessage(window_, msg, wParam, 0);
}

bool TZLVNUIBasic::PressProfileButton(int slot) {
    if (slot < 1 || slot > 5) return false;
    return PressButton("bbBasicProf" + std::to_string(slot));
}

// A missing or disabled button is not pressed. Click runs the same handler a tap would.
bool TZLVNUIBasic::PressButton(const std::string& name) {
    auto* b = dynamic_cast<kit::BitBtn*>(FindControl(name));
    if (!b || !b->Enabled()) return false;
    b->Click();
    return true;
}

// Statistics is checked first, then Connected, then Main, so the first visible panel in that order
// names the view.
TBasicView TZLVNUIBasic::CurrentView() const {
    if (!built_) return TBasicView::None;
    if (pnlStats->Visible()) return TBasicView::Statistics;
    if (pnlBasicConnected->Visible()) return TBasicView::Connected;
    if (pnlBasicMain->Visible()) return TBasicView::Main;
    return TBasicView::None;
}

TBasicConnectionTexts TZLVNUIBasic::ConnectionTexts() const {
    return {LabelText("lblBasicProfile"),      LabelText("lblBasicStatus"),
            LabelText("lblBasicSource"),       LabelText("lblBasicSourceStatus"),
            LabelText("lblBasicTarget"),       LabelText("lblBasicTargetStatus")};
}

std::u16string TZLVNUIBasic::LabelText(const std::string& name) const {
    kit::Label* label = FindLabel(name);
    return label ? label->Caption() : std::u16string();
}

TZLVNUIBasic* UIBasic() { return gUIBasic.get(); }

void CreateUIBasic() {
    if (!gUIBasic) gUIBasic = std::make_unique<TZLVNUIBasic>();
}

void DestroyUIBasic() { gUIBasic.reset(); }

// Registers the face under its name, with the functions that create and destroy the program-wide
// instance.
const TZLVNObjectInfo UIBasicInfo{"UI::Basic", "UI::Basic", CreateUIBasic, DestroyUIBasic};
