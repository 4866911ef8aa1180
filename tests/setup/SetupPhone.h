#pragma once
// A simulated phone with the session's engine objects started as the program starts them,
// and the setup object created before the settings are loaded, so that its first-run
// wizard finds SetupWizard as the registry holds it. The quick-start slots are declared as
// the basic face declares them, the battery options as the battery monitor does.
#include "tests/session/SessionPhone.h"
#include "ui/Setup.h"

class SetupPhone : public SessionPhone {
public:
    explicit SetupPhone(std::string_view profile = "generic") : SessionPhone(profile) {}
    ~SetupPhone() { DestroySetup(); }

    // Start-up up to the setup object's initialisation, which is left to the test.
    void StartUpToSetup() {
        StartUp();
        CreateSetup();
        for (const char* object : {"Battery", "UI::Basic"})
            for (const TZLVNOptionDef* row : OptionsDeclaredBy(object)) Options()->AddOption(*row);
        Options()->Load();
    }
    // The close of the program and a later start on the same phone.
    void Restart() {
        DestroySetup();
        ShutDown();
        StartUpToSetup();
    }
};
