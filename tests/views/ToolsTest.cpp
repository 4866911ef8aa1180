// The tools commands through the question dialog's test seam on the simulated phone:
// what each offers and preselects, what it changes, what a cancel leaves alone, and the
// order in which the reset ends a session, restores the system and forgets the settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <string>
#include <vector>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/UsbFunction.h"
#include "interfaces/Interfaces.h"
#include "kit/ComboBox.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "settings/Options.h"
#include "settings/OptionsBase.h"
#include "settings/RegistryRecorder.h"
#include "tests/views/ViewsFixture.h"
#include "ui/QuestionForm.h"
#include "ui/Tools.h"
#include "wifi/Wifi.h"

using namespace viewstest;

namespace {

// What one question showed, and the answer given to it.
struct Asked {
    std::u16string text;
    std::u16string caption;
    std::vector<std::u16string> items;
    int preselected = -1;
};

class ToolsTest : public ViewsTest {
protected:
    ToolsTest() {
        CreateRegistryRecorder();
        RegistryRecorder()->Init();
        CreateTools();
    }
    ~ToolsTest() override {
        DestroyTools();
        DestroyInterfaces();
        DestroyWifi();
        DestroyRegistryRecorder();
        while (FlushSuspendCount() > 0) ResumeRegFlush();
    }

    // The next question is answered with the left key (choosing `choice` when it has a
    // list) or, with left false, the right key; what it showed lands in `asked`.
    void Answer(bool left, int choice = -1) {
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([this, left, choice](TQuestionForm& q) {
            Asked a;
            a.text = q.lblText->Caption();
            a.caption = q.lblCaption->Caption();
            for (int i = 0; i < q.cbCombo->Count(); ++i) a.items.push_back(q.cbCombo->ItemText(i));
            a.preselected = q.cbCombo->CurrentIndex();
            asked.push_back(a);
            if (choice >= 0) q.cbCombo->SetCurrentIndex(choice);
            if (left) q.PressLeftKey();
            else q.PressRightKey();
        });
    }

    void CreateWifiObjects() {
        CreateWifi();
        CreateInterfaces();
        Interfaces()->Init();
        Wifi()->Init();
    }

    std::vector<Asked> asked;
};

TEST_F(ToolsTest, ResetAnsweredNoChangesNothing) {
    const std::string setting = std::string(kSettingsRoot) + "\\Keep";
    RegWriteDWord(setting, 7);
    bool closed = false;
    Tools()->RequestClose = [&] { closed = true; };
    Answer(false);
    Tools()->ZelvanetReset();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, Translate("tools_zelvanet_reset.confirm"));
    EXPECT_EQ(asked[0].caption, u"Zelvanet");
    EXPECT_EQ(RegReadDWord(setting, 0), 7u);
    EXPECT_FALSE(closed);
}

// Every way of leaving the reset question but OK keeps the settings and the mappings:
// the right key, Escape, the title bar's close, and the program's close request (which
// answers open questions with their default).
TEST_F(ToolsTest, ResetQuestionDismissedAnyWayChangesNothing) {
    const std::string setting = std::string(kSettingsRoot) + "\\Keep";
    const std::string mapping = "HKLM\\Comm\\ConnectionSharing\\Servers\\web\\Port";
    const struct {
        const char* what;
        std::function<void(TQuestionForm&)> dismiss;
    } ways[] = {
        {"Cancel", [](TQuestionForm& q) { q.PressRightKey(); }},
        {"Escape",
         [](TQuestionForm& q) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&q.Form(), &key);
         }},
        {"title bar", [](TQuestionForm& q) { q.Form().Close(); }},
        {"program closing", [](TQuestionForm&) { QuestionDialog()->AnswerAllByDefault(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        RegWriteDWord(setting, 7);
        RegWriteDWord(mapping, 80);
        bool closed = false;
        Tools()->RequestClose = [&] { closed = true; };
        TZLVNQuestionDialog::AnswerNextQuestionForTesting(way.dismiss);
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm&) {
            ADD_FAILURE() << "no reset, so no notice";
        });
        Tools()->ZelvanetReset();
        TZLVNQuestionDialog::ClearAnswersForTesting();
        EXPECT_EQ(RegReadDWord(setting, 0), 7u);
        EXPECT_EQ(RegReadDWord(mapping, 0), 80u);
        EXPECT_FALSE(closed);
    }
}

// OK removes what the question names: the settings and the port mappings (the service's
// own key stays), and nothing else of the sharing service.
TEST_F(ToolsTest, ResetRemovesTheSettingsAndThePortMappingsItNames) {
    const std::string servers = "HKLM\\Comm\\ConnectionSharing\\Servers";
    RegWriteDWord(std::string(kSettingsRoot) + "\\Keep", 7);
    RegWriteDWord(servers + "\\web\\Port", 80);
    RegWriteDWord(servers + "\\game\\Port", 27015);
    RegWriteDWord("HKLM\\Comm\\WiFi\\Filter", 2);
    Tools()->RequestClose = [] {};
    Answer(true);
    Answer(true);
    Tools()->ZelvanetReset();
    EXPECT_FALSE(RegKeyExists(std::string(kSettingsRoot)));
    EXPECT_TRUE(RegKeyExists(servers));
    EXPECT_TRUE(RegListSubkeys(servers).empty());
    EXPECT_EQ(RegReadDWord("HKLM\\Comm\\WiFi\\Filter", 9), 2u);
}

TEST_F(ToolsTest, ResetEndsTheSessionRestoresTheSystemThenForgets) {
    const std::string system = "HKLM\\Comm\\ConnectionSharing\\EnableDhcpAllocator";
    const std::string setting = std::string(kSettingsRoot) + "\\Profiles\\Home\\Source";
    RegWriteDWord(system, 0);
    RegWriteString(setting, "Cellular Line");
    // A value the session (or a crashed run) changed after recording it.
    RegistryRecorder()->RecordValue(system);
    RegWriteDWord(system, 1);

    std::vector<std::string> order;
    bool active = true;
    Tools()->Session.Active = [&] { return active; };
    Tools()->Session.Disconnect = [&] {
        order.push_back("disconnect");
        EXPECT_TRUE(RegKeyExists(std::string(kSettingsRoot))) << "settings deleted before the stop";
        EXPECT_EQ(RegistryRecorder()->Count(), 1) << "the recorder emptied before the stop";
        active = false;
    };
    Tools()->RequestClose = [&] { order.push_back("close"); };
    Answer(true);
    Answer(true);
    Tools()->ZelvanetReset();

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, Translate("tools_zelvanet_reset.done"));
    EXPECT_EQ(order, (std::vector<std::string>{"disconnect", "close"}));
    EXPECT_EQ(RegReadDWord(system, 9), 0u) << "the recorded system value is restored";
    EXPECT_FALSE(RegKeyExists(std::string(kSettingsRoot)));
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    RegistryRecorder()->LoadFromFile();
    EXPECT_EQ(RegistryRecorder()->Count(), 0) << "the next start finds nothing to roll back";
}

TEST_F(ToolsTest, WifiPowerChoiceIsWrittenDirectly) {
    CreateWifiObjects();
    TZLVNInterface* wifi = Interfaces()->FindFirstEnabled(InterfaceType::Wifi);
    ASSERT_NE(wifi, nullptr);
    const std::string htc = wifi->RegistryBase + "parms\\HTCPowerMode";
    RegWriteDWord(htc, 1);  // the vendor's full power
    ASSERT_TRUE(Interfaces()->HasHTCPowerMode());

    // The simulated adapter may refuse the NDIS half of the request: that is reported
    // after the choice, and the vendor value is written all the same.
    Answer(true, 1);
    Answer(true);
    Tools()->WifiPowerControl();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    ASSERT_GE(asked.size(), 1u);
    if (asked.size() == 2) {
        EXPECT_EQ(asked[1].text, Translate("tools_wifi_powercontrol.error_set"));
    }
    EXPECT_EQ(asked[0].items.size(), 3u);
    EXPECT_EQ(asked[0].preselected, 0);
    const uint32_t chosen = RegReadDWord(htc, 99);
    EXPECT_EQ(chosen, 2u) << "the vendor value of power saving";
    EXPECT_EQ(RegistryRecorder()->IndexOf(htc), -1) << "the user's choice is not recorded";
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadDWord(htc, 99), chosen) << "a session stop keeps the user's mode";

    // A session recorded the value first: that recording stays for its rollback.
    RegistryRecorder()->RecordValue(htc);
    Answer(true, 2);
    Answer(true);
    Tools()->WifiPowerControl();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    EXPECT_NE(RegistryRecorder()->IndexOf(htc), -1);
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadDWord(htc, 99), chosen);
}

TEST_F(ToolsTest, WifiCommandsWithoutWifiSayNotFound) {
    const std::pair<void (TZLVNTools::*)(), const char*> cases[] = {
        {&TZLVNTools::WifiPowerControl, "tools_wifi_powercontrol.error_notfound"},
        {&TZLVNTools::WifiConnectionMode, "tools_wifi_connectionmode.error_notfound"},
    };
    for (const auto& [command, key] : cases) {
        SCOPED_TRACE(key);
        asked.clear();
        Answer(true);
        (Tools()->*command)();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, Translate(key));
        EXPECT_EQ(asked[0].caption, Translate("common.error"));
    }
}

TEST_F(ToolsTest, WifiConnectionModeOffersTheChoicesInTheirOrder) {
    CreateWifiObjects();
    ASSERT_TRUE(Wifi()->SetConnMode(kWifiConnAdhoc));
    Answer(true, 1);
    Tools()->WifiConnectionMode();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].preselected, 2) << "ad-hoc only is the third choice";
    EXPECT_EQ(Wifi()->GetConnMode(), kWifiConnAccessPoints);
}

TEST_F(ToolsTest, UsbRndisAskedTwiceAndCancelChangesNothing) {
    const std::string sharing = "HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled";
    TUsbFnClient before{};
    GetUsbFnCurrentClient(&before);
    ASSERT_EQ(UsbFnClientName(before), u"Serial_Class");

    Answer(true, 0);   // RNDIS
    Answer(false, 1);  // then cancel the second question
    Tools()->USBSwitchMode();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].items, (std::vector<std::u16string>{u"Network adapter (RNDIS)", u"ActiveSync",
                                                           u"Mass storage"}));
    EXPECT_EQ(asked[0].preselected, 1);
    EXPECT_EQ(asked[1].items, (std::vector<std::u16string>{u"ActiveSync", u"Internet Sharing"}));
    TUsbFnClient now{};
    GetUsbFnCurrentClient(&now);
    EXPECT_EQ(UsbFnClientName(now), u"Serial_Class");
    EXPECT_EQ(RegReadDWord(sharing, 9), 0u);

    asked.clear();
    Answer(true, 0);
    Answer(true, 1);
    Tools()->USBSwitchMode();
    ASSERT_EQ(asked.size(), 2u);
    GetUsbFnCurrentClient(&now);
    EXPECT_EQ(UsbFnClientName(now), u"RNDIS");
    EXPECT_EQ(RegReadDWord(sharing, 9), 1u);
    EXPECT_EQ(RegistryRecorder()->IndexOf(sharing), -1);
}

TEST_F(ToolsTest, BluetoothCommandsApplyTheChoice) {
    Answer(true, 2);
    Tools()->BluetoothSwitchDiscoverable();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].items.size(), 3u);
    asked.clear();
    Answer(true, 1);
    Tools()->BluetoothSwitchDiscoverable();
    ASSERT_EQ(asked.size(), 1u) << "no error report";
    EXPECT_EQ(asked[0].preselected, 2) << "the mode set before is read back";

    asked.clear();
    Answer(true, 1);
    Tools()->BluetoothSwitchMode();
    ASSERT_EQ(asked.size(), 1u) << "switching PAN on reports no error";
    EXPECT_EQ(asked[0].preselected, 0);
}

}  // namespace
