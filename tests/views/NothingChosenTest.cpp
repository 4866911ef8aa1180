// Commands on "the chosen row" with no row chosen: the list has taken the focus (which
// makes its first row current without selecting it) and the user picks Remove or Edit
// from the soft-key menu or the popup. Nothing may change, nothing may open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <functional>

#include "core/RegistryHelpers.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/PopupMenu.h"
#include "tests/views/ViewsFixture.h"
#include "ui/DHCPStatusForm.h"
#include "ui/PortMapForm.h"
#include "ui/PortMappingEditForm.h"
#include "ui/QuestionForm.h"

using namespace viewstest;

namespace {

const std::string kServers = "HKLM\\Comm\\ConnectionSharing\\Servers";
const std::string kAddresses = "HKLM\\Comm\\ConnectionSharing\\Addresses";

void StoreMappings() {
    for (const char* name : {"alpha", "beta"}) {
        const std::string key = kServers + "\\" + name + "\\";
        RegWriteDWord(key + "IsEnabled", 1);
        RegWriteDWord(key + "Port", name[0] == 'a' ? 21 : 22);
        RegWriteString(key + "Protocol", "TCP");
        RegWriteString(key + "InternalName", "192.168.3.40");
        RegWriteDWord(key + "InternalPort", 21);
    }
}

void StoreLeases() {
    for (const char* address : {"192.168.3.32", "192.168.3.33"}) {
        const std::string key = kAddresses + "\\" + address + "\\";
        RegWriteString(key + "Name", "client");
        RegWriteRaw(key + "Expires", 3, "\1\2\3\4\5\6\7\10", 8);
    }
}

// Gives the list the focus as a tap or Tab would; Qt then makes row 0 current.
void FocusList(kit::ListView& list) {
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &focus);
}

struct Case {
    const char* what;
    bool dhcp;            // the DHCP lease window, else the port-mapping window
    const char* command;  // name of the menu item
    bool popup;           // the item of the list's popup, else of the soft-key menu
};

const Case kCases[] = {
    {"mappings Remove", false, "miRemove", false},
    {"mappings Edit", false, "miEdit", false},
    {"mappings popup Remove", false, "miPRemove", true},
    {"mappings popup Edit", false, "miPEdit", true},
    {"mappings activate", false, nullptr, false},
    {"leases Remove", true, "miRemove", false},
    {"leases popup Remove", true, "miPRemove", true},
};

class NothingChosenTest : public ViewsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NothingChosenTest, ChangesNothing) {
    const Case& c = GetParam();
    StoreMappings();
    StoreLeases();
    TPortMappingEditForm::AnswerNextForTesting([](TPortMappingEditForm&) {
        ADD_FAILURE() << "nothing is chosen, so nothing is edited";
    });
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm&) {
        ADD_FAILURE() << "nothing is chosen, so nothing is asked";
    });

    std::unique_ptr<TPortMapForm> mappings;
    std::unique_ptr<TDHCPStatusForm> leases;
    kit::Form* form;
    kit::ListView* list;
    kit::Menu* popup;
    if (c.dhcp) {
        leases = std::make_unique<TDHCPStatusForm>();
        form = &leases->Form();
        list = leases->lvDHCP;
        popup = &leases->PopupMenu().GetMenu();
    } else {
        mappings = std::make_unique<TPortMapForm>();
        form = &mappings->Form();
        list = mappings->lvMappings;
        popup = &mappings->PopupMenu().GetMenu();
    }
    form->Show();
    ProcessEvents();
    FocusList(*list);
    ASSERT_EQ(list->RowCount(), 2);
    ASSERT_NE(list->currentItem(), nullptr) << "the focus made a row current";
    EXPECT_EQ(list->Selected(), -1) << "current is not chosen";

    if (!c.command) {
        // Enter on the list activates its current row.
        emit list->itemActivated(list->currentItem(), 0);
    } else {
        kit::Menu& menu = c.popup ? *popup : *form->GetMenu();
        kit::MenuItem* item = menu.Find(c.command);
        ASSERT_NE(item, nullptr);
        item->Click();
    }
    ProcessEvents();
    TPortMappingEditForm::ClearAnswersForTesting();
    TZLVNQuestionDialog::ClearAnswersForTesting();

    EXPECT_EQ(RegListSubkeys(kServers).size(), 2u);
    EXPECT_EQ(RegListSubkeys(kAddresses).size(), 2u);
    EXPECT_EQ(list->RowCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Commands, NothingChosenTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
