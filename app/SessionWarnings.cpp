/*
 * Each question goes to the setup object when it exists, otherwise to its static form.
 */
#include "app/SessionWarnings.h"

#include "ui/Setup.h"

bool WarnSharing() {
    if (TZLVNSetup* setup = Setup()) return setup->WarnSharing();
    return TZLVNSetup::AskSharingWarning();
}

bool WarnReconnect() {
    if (TZLVNSetup* setup = Setup()) return setup->WarnReconnect();
    return TZLVNSetup::ShowReconnectNotice();
}
