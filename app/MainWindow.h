#pragma once
// The program's only top-level window: it hosts the basic face and the log list, carries
// the command menu, shows every log line and message box of the engine, and receives the
// window messages of the connection manager and the worker threads. Building it ends with
// the start-up sequence; its close request runs the shut-down sequence (app/Startup.h).
// GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/Types.h"
#include "sharing/TCPIP.h"

namespace kit {
class Form;
class ListBox;
class Menu;
class MenuItem;
class Panel;
}  // namespace kit

class TSplashForm;
class TZLVNInterface;

// The message the connection manager of the phone posts with its status.
inline constexpr platform::UINT WM_ZLVN_CONNMGR_STATUS = 44440;

class TZLVNMainWindow : public TZLVNStepDisplay {
public:
    // Builds the form "MainForm" with its menu, container, log list and the controls of the
    // basic face; does not run the start-up sequence (BuildMainWindow does).
    TZLVNMainWindow();
    ~TZLVNMainWindow() override;
    TZLVNMainWindow(const TZLVNMainWindow&) = delete;
    TZLVNMainWindow& operator=(const TZLVNMainWindow&) = delete;

    kit::Form& Form() { return *form_; }
    platform::HWND Handle() const;

    // The menu items the basic face drives, by command number 0..15; nullptr otherwise.
    kit::MenuItem* GetCommandItem(int number) const;
    // The "Show log" command: toggles between the log list and the basic face.
    void ShowLog(kit::MenuItem& item);

    // The logger's sink: one line in the list; errors of detail 0 and fatal lines also
    // open a message box and wait for it.
    void LogToWindow(const std::u16string& text, const std::u16string& source, uint8_t kind,
                     int32_t detail);
    void AddLogLine(const std::u16string& line);

    // Ask the user to switch a radio by hand; always true once the prompt is closed.
    bool BluetoothSwitchPrompt(TZLVNInterface* iface, bool on);
    bool WifiSwitchPrompt(TZLVNInterface* iface, bool on);

    // The splash window's progress line; nothing without a splash window.
    void SplashStep(const std::u16string& text);
    void CloseSplash(bool bringMainToFront);
    void ShowStep(const std::u16string& line) override { SplashStep(line); }

    // Window messages handled before the default processing (44440, 1145, 1147).
    std::optional<platform::LRESULT> HandleMessage(platform::UINT msg, platform::WPARAM wParam,
                                                   platform::LPARAM lParam);

    // Receivers that the linking step of start-up connects once their objects exist: the
    // connection manager's status handler (44440) and the interface list's statistics
    // interval (1147). Empty: the message is left to the default processing.
    std::function<void(int32_t status)> ConnMgrStatusHandler;
    std::function<void(uint32_t intervalMs)> StatsIntervalHandler;

    // The TCP/IP object's session status, passed on unchanged to SessionStatusSink: the
    // basic face's UpdateStatus while the face exists (tests may put their own sink here).
    void ForwardSessionStatus(uint8_t state, const std::u16string& text,
                              const std::u16string& profileName, TZLVNInterface* source,
                              const std::u16string& sourceText,
                              const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
                              const std::u16string& targetText,
                              const TZLVNTCPIPStatistics& targetStats);
    std::function<void(uint8_t state, const std::u16string& text,
                       const std::u16string& profileName, TZLVNInterface* source,
                       const std::u16string& sourceText, TZLVNTCPIPStatistics sourceStats,
                       TZLVNInterface* target, const std::u16string& targetText,
                       TZLVNTCPIPStatistics targetStats)>
        SessionStatusSink;
    // The lines of the log list, oldest first.
    std::vector<std::u16string> LogLines() const;

    kit::Panel* pnlContainer = nullptr;
    kit::ListBox* lbLog = nullptr;
    kit::Menu* MainMenu = nullptr;
    std::unique_ptr<TSplashForm> Splash;
    bool RepaintOnLog = false;
    int32_t LastConnStatus = 0;

    // Start-up state the close handler needs (see Startup.cpp).
    bool StartupRunning = false;
    bool CloseAfterStartup = false;
    bool CloseAfterQuestions = false;
    bool ObjectsCreated = false;
    bool ShutdownDone = false;

    // Every line the splash window's label showed through SplashStep, in order.
    std::vector<std::u16string> SplashStepsForTesting;

private:
    void BuildMenu();
    void InstallCommands();

    std::unique_ptr<kit::Form> form_;
};

// The program-wide main window; nullptr before BuildMainWindow and after FreeMainWindow.
TZLVNMainWindow* MainWindow();
// Builds the main window, publishes it and runs the start-up sequence; the result of the
// sequence (false: the window is closing).
bool BuildMainWindow();
void FreeMainWindow();
