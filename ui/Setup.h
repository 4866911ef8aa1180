#pragma once
// The guided dialogues: the first-run wizard that start-up runs once and that creates the
// quick-start profiles, the wizards the main window's commands open, the three warnings
// shown before settings change while a session runs, and the way into the configuration
// editor. Each wizard stores only values it has checked and ends by saving the options.
// GUI thread only.
#include <cstdint>
#include <string>

#include "core/Object.h"
#include "interfaces/Interface.h"

class TZLVNProfile;

class TZLVNSetup : public TZLVNObject {
public:
    // Names the object and declares SetupWizard.
    TZLVNSetup();
    ~TZLVNSetup() override;

    // Runs the first-run wizard (nothing once it has completed); always succeeds.
    void Init() override;

    virtual void MainWizard();
    // InWizard: a step of the first-run wizard (no warning, error or completion page).
    virtual void CellularWizard(bool InWizard);
    virtual void WifiWizard(bool InWizard);
    virtual void BatteryWizard();
    virtual void KeepAliveWizard();
    virtual void IPRangeWizard();
    // True when the caller may go on: no session runs, or the user chose to continue.
    virtual bool WarnSharing();
    // Informing only; always true.
    virtual bool WarnDelay();
    virtual bool WarnReconnect();
    virtual void ShowConfiguration();

    // A new profile "<source> to <target>" for quick-start slot 1..5 with the first enabled
    // interfaces of both kinds; nullptr (and the slot left as it was) when either is missing.
    TZLVNProfile* CreateBasicProfile(int slot, InterfaceType source, InterfaceType target);
    // The digits of a typed number before any decimal point or comma: "12.5" gives "12",
    // " 1,000" gives "1", "abc" gives "".
    static std::u16string NumberFilter(const std::u16string& text);
    // NumberFilter, then a whole number within low..high; false for anything else
    // (nothing typed, or more digits than any range holds).
    static bool FilteredNumber(const std::u16string& text, uint32_t low, uint32_t high,
                               uint32_t* value);

    // The warnings as asked without the object (before it exists or after it is gone).
    static bool AskSharingWarning();
    static bool ShowReconnectNotice();

    // Saves the options under the wait cursor.
    static void SaveOptions();
};

// The button picture set of a quick-start profile kind ("3g-wifi", ..., "unknown").
std::string ProfileKindName(InterfaceType source, InterfaceType target);

// The program-wide setup object; nullptr before CreateSetup and after DestroySetup.
TZLVNSetup* Setup();
void CreateSetup();
void DestroySetup();
// Its row in the start-up table.
extern const TZLVNObjectInfo SetupInfo;
