#pragma once
// The one-screen, finger-sized face of the program inside the main window: the main panel
// (five profile buttons and quit), the connection panel (profile, status, source and
// target, battery gauge, statistics and disconnect) and the six statistics pages.
//
// It does not poll: every session status report arrives in UpdateStatus, which writes the
// labels that changed, composes the gauge when the charge changed, sets the enabled states
// of buttons and menu items and changes the view when the session state changes. It also
// watches the battery on every report and stops a running session when the battery monitor
// says so; that stop is posted and runs after the report has returned.
//
// The main window (app/) builds the controls by name and offers them, its container and its
// command menu through SetBasicHost before this object initialises. GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Object.h"
#include "platform/Types.h"
#include "ui/BasicTextCache.h"
#include "ui/BatteryGauge.h"
#include "ui/TrafficGraph.h"
#include "ui/ViewParts.h"

namespace kit {
class BitBtn;
class Control;
class Form;
class ListView;
class Label;
class MenuItem;
class Panel;
}  // namespace kit

class TZLVNInterface;
struct TZLVNTCPIPStatistics;

// What the face needs of the main window, which lives above this layer.
struct TZLVNBasicHost {
    kit::Form* Form = nullptr;        // holds the face's controls (found by name)
    kit::Panel* Container = nullptr;  // the window's client panel the face fills
    // The menu items of the face by command number (0 "Connect" … 15 "Options").
    std::function<kit::MenuItem*(int number)> CommandItem;
    // Creates the six statistics pages (named pnlStatsOverview … pnlStatsClients) in Form,
    // translated; called once, when the statistics are first shown.
    std::function<void()> BuildStatisticsPages;
};
// Set by the main window when it is built, cleared (empty host) when it goes.
void SetBasicHost(const TZLVNBasicHost& host);
const TZLVNBasicHost& BasicHost();

// The sharing states of a status report.
enum TZLVNBasicStatus : uint8_t {
    StatusConnecting = 0,
    StatusConnected = 1,
    StatusDisconnecting = 2,
    StatusIdle = 3,
};

// The view shown (for automation and tests).
enum class TBasicView { None, Main, Connected, Statistics };

// The texts of the connection panel's labels as shown.
struct TBasicConnectionTexts {
    std::u16string Profile;
    std::u16string Status;
    std::u16string Source;
    std::u16string SourceStatus;
    std::u16string Target;
    std::u16string TargetStatus;
};

class TZLVNUIBasic : public TZLVNObject {
public:
    // Names the object and declares the ten slot options.
    TZLVNUIBasic();
    // Releases the battery pictures, the gauge and the text cache, and takes the face's
    // handlers off the controls and menu items.
    ~TZLVNUIBasic() override;

    // Builds the views in the main window (SetBasicHost must have run) and shows the main
    // panel. Without a host the face stays unbuilt and UpdateStatus does nothing.
    void Init() override;

    // The session's status report (see TZLVNTCPIP::ReportSessionStatus).
    void UpdateStatus(uint8_t state, const std::u16string& statusText,
                      const std::u16string& profileText, TZLVNInterface* source,
                      const std::u16string& sourceStatusText,
                      const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
                      const std::u16string& targetStatusText,
                      const TZLVNTCPIPStatistics& targetStats);

    void ShowMainPanel();
    void ShowConnectedPanel();
    // 0 overview, 1 battery, 2 source, 3 target, 4 NAT, 5 clients. Builds the pages on first use.
    static constexpr int kStatisticsPages = 6;
    void ShowStatisticsPage(int page);
    // Builds the statistics pages in the host window unless they exist, and gives them
    // the texts the reports brought meanwhile; false when they cannot be had.
    bool BuildStatisticsPages();
    void EnableProfileButtons();
    void DisableProfileButtons();
    void LayoutMainPanel();
    void LayoutConnectedPanel();
    void LayoutStatisticsPanel();
    // True when a new gauge picture was composed.
    bool UpdateBatteryGauge(uint32_t percent);
    // Warns and answers false when the battery monitor refuses a start.
    bool CheckBatteryBeforeConnect();
    // Starts the profile of slot 1..5 as its button does (battery check first).
    void ConnectSlot(int slot);
    // Pictures, enabled states and "Connect" captions of the five slots from the options
    // again (after a wizard changed them).
    void RefreshProfileSlots();
    // The "Connect" items' captions: the shown name of each slot's profile, or its key while
    // the profile has none (the names need the interface list, linked after start-up).
    void RefreshProfileCaptions();

    // Writes `text` to a label or menu item unless it already shows it.
    void SetCachedText(kit::Control* label, const std::u16string& text);
    void SetCachedText(kit::MenuItem* item, const std::u16string& text);
    // A statistics page label's text, kept for the pages until they are built.
    void SetPageText(const std::string& name, const std::u16string& text);
    void ClearTextCache() { TextCache.Clear(); }

    // ---- For automation (the guided tour) and tests ----
    // Taps the profile button of slot 1..5 (as a finger would: vibration, battery check,
    // start). False when there is no such button or it is disabled.
    bool PressProfileButton(int slot);
    // Taps a button of the face by control name ("bbBasicDisconnect", "bbStatsRight", …).
    bool PressButton(const std::string& name);
    TBasicView CurrentView() const;
    // The page shown or last shown: 0..5, -1 before the first.
    int CurrentStatisticsPage() const { return StatisticsPage; }
    TBasicConnectionTexts ConnectionTexts() const;
    // Any label of the face by control name; empty when there is none.
    std::u16string LabelText(const std::string& name) const;
    // Names of the labels and menu items written by the last UpdateStatus, in order.
    std::vector<std::string> WrittenInLastUpdateForTesting;

    // Battery pictures: empty, green, orange, red; vertical then horizontal.
    std::array<const struct TSkinBitmap*, 8> BatteryImages{};
    std::array<bool, 8> batteryImagesTried_{};
    TBatteryGauge Gauge;
    uint8_t LastState = StatusIdle;
    int StatisticsPage = -1;
    TBasicTextCache TextCache;
    // The rates of the last minutes, drawn on the overview page.
    TTrafficGraph TrafficGraph;

    kit::Panel* pnlBasic = nullptr;
    kit::Panel* pnlBasicMain = nullptr;
    kit::Panel* pnlBasicConnected = nullptr;
    kit::Panel* pnlBasicBattery = nullptr;
    kit::Panel* pnlStats = nullptr;
    std::array<kit::Panel*, kStatisticsPages> StatsPages{};
    // The clients page's list, brought up to date with each report.
    kit::ListView* lvStatsClients = nullptr;
    std::array<kit::BitBtn*, 5> bbBasicProf{};
    kit::BitBtn* bbBasicQuit = nullptr;
    kit::BitBtn* bbBasicStatistics = nullptr;
    kit::BitBtn* bbBasicDisconnect = nullptr;
    kit::BitBtn* bbStatsClose = nullptr;
    kit::BitBtn* bbStatsLeft = nullptr;
    kit::BitBtn* bbStatsRight = nullptr;
    kit::BitBtn* bbStatsUp = nullptr;
    kit::BitBtn* bbStatsDown = nullptr;

private:
    kit::MenuItem* Item(int number) const;
    kit::Label* FindLabel(const std::string& name) const;
    kit::Control* FindControl(const std::string& name) const;
    std::string SlotProfile(int slot) const;
    void ApplyStateTable(uint8_t state);
    // Every item below the submenu of command `number` that has a command of its own.
    std::vector<kit::MenuItem*> CommandItemsBelow(int number) const;
    void StepPage(int direction);
    void InstallHandlers();
    void RemoveHandlers();
    void BatteryStop(int status, uint32_t percent, int32_t temperature);
    void ShowBatteryWarning(int status);
    void PostToSelf(platform::UINT msg, platform::WPARAM wParam);

    // How a statistics page label takes part in the column layout, from its design place.
    enum class Column { Full, RowName, Inbound, Outbound, Address, Fixed };
    struct PageLabel {
        kit::Label* label;
        Column column;
    };
    void AttachButtonSet(kit::BitBtn* button, const std::string& set);
    // Lowers the label's font (down to 60 % of its laid-out height) until its text fits
    // its width: the phone's narrow font fits where a wider one would be cut off.
    void FitText(kit::Label* label);

    bool built_ = false;
    kit::Form* builtIn_ = nullptr;
    std::array<std::vector<PageLabel>, kStatisticsPages> pageLabels_;
    std::vector<TListRow> clientRowsShown_;
    std::vector<TListRow> clientRows_;
    std::unordered_map<std::string, kit::Label*> labels_;
    std::unordered_map<std::string, std::u16string> pendingPageTexts_;
    std::unordered_map<kit::Label*, int> fontHeights_;
    // A battery stop was asked for in this session; its warning follows once idle.
    int batteryStopStatus_ = 0;
    platform::HWND window_ = 0;
    std::array<std::string, 8> batteryImageNames_;
};

// The program-wide face; nullptr before CreateUIBasic and after DestroyUIBasic.
TZLVNUIBasic* UIBasic();
void CreateUIBasic();
void DestroyUIBasic();
// Its row in the start-up table.
extern const TZLVNObjectInfo UIBasicInfo;
