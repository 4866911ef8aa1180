// The main window's configuration commands open the setup object's wizards on real
// widgets; the device adjustments and the Wi-Fi adapter names the first run accepts.
#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "core/Translator.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "interfaces/Interface.h"
#include "platform/Text.h"
#include "ui/MainWizard.h"
#include "ui/QuestionForm.h"

namespace {

class SetupCommandsTest : public apptest::AppTest {
protected:
    // English is chosen so that Translate yields the same caption strings that the forms show for
    // each wizard's caption key.
    SetupCommandsTest() { ChooseLanguage("english"); }
};

TEST_F(SetupCommandsTest, ConfigurationCommandsOpenTheirWizards) {
    ASSERT_TRUE(StartProgram());
    TZLVNMainWindow& window = *MainWindow();
    std::vector<std::u16string> captions;
    // The handler records the caption of each form shown and queues itself again for the next
    // question, so every page of a wizard is recorded; it captures itself by reference, so it must
    // outlive every page the Click runs.
    std::function<void(TQuestionForm&)> record = [&](TQuestionForm& q) {
        captions.push_back(q.lblCaption->Caption());
        TZLVNQuestionDialog::AnswerNextQuestionForTesting(record);
    };
    const struct {
        const char* Item;
        const char* FirstCaption;  // "" : a page without caption
    } cases[] = {
        {"miCellularConnection", ""},
        {"miWifiNetwork", "setup.wifi_wizard"},
        {"miIPRange", "setup.iprange_wizard"},
        {"miBattery", "setup.battery_wizard"},
        {"miKeepAlive", "setup.keepalive_wizard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        // The cases reach the menu items by their names; each must exist and be enabled before it
        // is clicked.
        kit::MenuItem* item = window.MainMenu->Find(c.Item);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->Enabled());
        captions.clear();
        // The handler is queued before Click because the wizard's pages are shown inside Click,
        // and it is cleared afterwards so that a leftover handler cannot answer a later question.
        TZLVNQuestionDialog::AnswerNextQuestionForTesting(record);
        item->Click();
        TZLVNQuestionDialog::ClearAnswersForTesting();
        ASSERT_FALSE(captions.empty());
        // An empty FirstCaption means the first page has no caption, so it is compared with an
        // empty string rather than translated.
        EXPECT_EQ(captions.front(), *c.FirstCaption ? Translate(c.FirstCaption) : u"");
    }
}

// The cases cover a "tita" prefix in any case ("tita II", "TITAN X"), Sharp model names in either
// case, and an SH model code inside the name ("Model S01SH"); "My Tita", a generic name and an
// empty name get no adjustments.
TEST(DeviceAdjustmentsTest, TitaAtTheStartOrTheSharpModelsAnywhere) {
    const struct {
        std::u16string Oem;
        bool Adjusted;
    } cases[] = {
        {u"tita II", true},          {u"TITAN X", true},        {u"SHARP WS011SH", true},
        {u"Sharp ws011sh", true},    {u"Model S01SH", true},    {u"My Tita", false},
        {u"Generic Touch Phone", false}, {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.Oem));
        EXPECT_EQ(TMainWizard::NeedsDeviceAdjustments(c.Oem), c.Adjusted);
    }
}

// Each refused case breaks one rule: an empty short name, a backslash, angle brackets, quotes in
// the description, or a full name of 129 characters.
TEST(WifiAdapterNamesTest, OnlyNamesTheSettingsCanCarry) {
    const struct {
        std::string Short;
        std::string Full;
        std::string Description;
        bool Usable;
    } cases[] = {
        {"CF8385PN1", "CF8385PN1", "Marvell 8385 CF card", true},
        {"", "CF8385PN1", "card", false},
        {"CF\\1", "CF1", "card", false},
        {"CF1", "CF1", "<card>", false},
        {"CF1", "CF1", "card \"A\"", false},
        {"CF1", std::string(129, 'F'), "card", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Short + " / " + c.Description);
        TZLVNInterface iface;
        iface.ShortName = c.Short;
        iface.FullName = c.Full;
        // The bus name is set to the full name, so the 129-character case is too long in both
        // fields.
        iface.BusName = c.Full;
        iface.Description = c.Description;
        EXPECT_EQ(TMainWizard::CanNameWifiAdapter(iface), c.Usable);
    }
}

}  // namespace
