/*
 * Chooses the shared cellular connection, CellConn, as an index into the connection manager's
 * destinations. Outside the first-run wizard, WarnSharing must agree first, and only the left key
 * (OK) stores the chosen row. In the wizard the row is stored whatever the answer; a single
 * destination is taken without a page, and none shows an error and leaves CellConn as it was.
 * Options are saved on every path past the warning.
 */
#include "ui/CellularWizard.h"

#include "connmgr/ConnMgr.h"
#include "connmgr/ConnMgrDestination.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"

void TCellularWizard::Run() {
    if (!inWizard_ && !setup_.WarnSharing()) return;
    TZLVNOption* cellConn = Options()->GetOption(OptCellConn);
    TZLVNConnMgr* connMgr = ConnMgr();
    const int count = connMgr ? connMgr->DestinationCount() : 0;

    if (inWizard_ && count == 1) {
        cellConn->SetInteger(0);
    } else if (inWizard_ && count == 0) {
        TWizardPage error;
        error.Caption = "common.error";
        error.Text = "setup.cell_error";
        error.LeftKey = "common.continue";
        error.DefaultLeft = true;
        error.Show();
    } else {
        TWizardPage page;
        if (inWizard_) {
            page.Caption = "setup.wizard";
            page.Text = "setup.cell_detect";
            page.LeftKey = "common.continue";
            // A PreferredIndex below 0 preselects the first row; connMgr is set here, since count
            // is 0 whenever it is null.
            page.ItemIndex = connMgr->PreferredIndex >= 0 ? connMgr->PreferredIndex : 0;
        } else {
            page.Text = "setup.cell_select";
            page.LeftKey = "common.ok";
            page.RightKey = "common.cancel";
            page.ItemIndex = cellConn->AsInteger;
        }
        page.DefaultLeft = false;
        page.HasList = true;
        for (int i = 0; i < count; ++i)
            if (const TZLVNConnMgrDestination* destination = connMgr->GetDestination(i))
                page.Items.push_back(platform::Widen(destination->Name));
        const int answer = page.Show();
        // -1 ("none chosen") only where there is nothing to choose.
        const int index = page.ItemIndex;
        // Outside the wizard with no destinations, -1 is the only index that can be stored.
        const bool valid = count == 0 ? index == -1 : index >= 0 && index < count;
        if ((inWizard_ || TWizardPage::IsLeft(answer)) && valid) cellConn->SetInteger(index);
    }
    TZLVNSetup::SaveOptions();
}
