// The port-mapping list and its edit window on real widgets: what reaches the registry,
// what the checks refuse and say, and how the windows look at three screen shapes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "platform/Text.h"
#include "tests/views/ViewsFixture.h"
#include "ui/PortMapForm.h"
#include "ui/PortMappingEditForm.h"
#include "ui/QuestionForm.h"

using namespace viewstest;

namespace {

// Each mapping is a subkey named after the mapping. The trailing backslash lets callers append the
// name and then "\\Value".
const std::string kKey = "HKLM\\Comm\\ConnectionSharing\\Servers\\";

// Writes all five values straight into the registry, bypassing the edit window, as another program
// would. The enabled flag is stored exactly as given.
void StoreMapping(const std::string& name, uint32_t port, const std::string& protocol,
                  const std::string& address, uint32_t internalPort, uint32_t enabled) {
    RegWriteDWord(kKey + name + "\\IsEnabled", enabled);
    RegWriteDWord(kKey + name + "\\Port", port);
    RegWriteString(kKey + name + "\\Protocol", protocol);
    RegWriteString(kKey + name + "\\InternalName", address);
    RegWriteDWord(kKey + name + "\\InternalPort", internalPort);
}

// Returns the first row whose column 0 matches the name exactly, case included, or -1 when there
// is none.
int RowOf(kit::ListView& view, const std::u16string& name) {
    for (int r = 0; r < view.RowCount(); ++r)
        if (view.Cell(r, 0) == name) return r;
    return -1;
}

class PortMappingsTest : public ViewsTest {};

TEST_F(PortMappingsTest, AddEditAndRemoveReachTheRegistry) {
    TPortMapForm window;
    window.Form().Show();

    // Add: typed as a user types, saved enabled.
    TPortMappingEditForm::AnswerNextForTesting([](TPortMappingEditForm& edit) {
        // A fresh Add window starts with Save disabled.
        EXPECT_FALSE(edit.miSave->Enabled()) << "an empty mapping cannot be saved";
        TypeInto(*edit.edName, u"web");
        // The field is cleared first so it ends up holding only the typed digits.
        edit.edLocalPort->SetText(u"");
        TypeInto(*edit.edLocalPort, u"8080");
        // Index 1 is UDP, which the stored "UDP" below confirms.
        edit.cbProtocol->SetCurrentIndex(1);
        TypeInto(*edit.edRemoteIP, u"192.168.3.40");
        edit.edRemotePort->SetText(u"");
        TypeInto(*edit.edRemotePort, u"80");
        ASSERT_TRUE(edit.miSave->Enabled()) << platform::Narrow(edit.lblError->Caption());
        edit.miSave->Click();
    });
    // The registered answer runs while Click is still on the stack, so the registry can be checked
    // right after it returns.
    window.Form().GetMenu()->Find("miAdd")->Click();
    // The default of 9 tells a missing value apart from both 0 and 1.
    EXPECT_EQ(RegReadDWord(kKey + "web\\IsEnabled", 9), 1u);
    EXPECT_EQ(RegReadDWord(kKey + "web\\Port", 0), 8080u);
    EXPECT_EQ(RegReadString(kKey + "web\\Protocol", ""), "UDP");
    EXPECT_EQ(RegReadString(kKey + "web\\InternalName", ""), "192.168.3.40");
    EXPECT_EQ(RegReadDWord(kKey + "web\\InternalPort", 0), 80u);
    const int row = RowOf(*window.lvMappings, u"web");
    ASSERT_GE(row, 0);
    // The list shows protocol:public port, then address:internal port.
    EXPECT_EQ(window.lvMappings->Cell(row, 1), u"UDP:8080");
    EXPECT_EQ(window.lvMappings->Cell(row, 2), u"192.168.3.40:80");

    // Edit: a disabled mapping stored by another hand, its name beyond the typing filter
    // and its protocol in lower case. It stays one key, disabled, UDP.
    StoreMapping("my-game", 27015, "udp", "192.168.3.41", 27015, 0);
    // A mapping written straight to the registry appears only after the list rereads it.
    window.RefreshMappingList();
    window.lvMappings->SetSelected(RowOf(*window.lvMappings, u"my-game"));
    TPortMappingEditForm::AnswerNextForTesting([](TPortMappingEditForm& edit) {
        EXPECT_EQ(edit.edName->Text(), u"my-game");
        // The name cannot be changed while editing, so the mapping keeps its key.
        EXPECT_FALSE(edit.edName->Enabled());
        EXPECT_EQ(edit.cbProtocol->CurrentIndex(), 1) << "udp is UDP";
        edit.edRemotePort->SetText(u"");
        TypeInto(*edit.edRemotePort, u"27016");
        edit.miSave->Click();
    });
    window.Form().GetMenu()->Find("miEdit")->Click();
    // Only web and my-game exist: saving the edit created no key from a filtered name.
    EXPECT_EQ(RegListSubkeys("HKLM\\Comm\\ConnectionSharing\\Servers").size(), 2u);
    EXPECT_FALSE(RegKeyExists(kKey + "mygame")) << "the filter must not make a new key";
    EXPECT_EQ(RegReadDWord(kKey + "my-game\\IsEnabled", 9), 0u) << "disabled stays disabled";
    // Saving rewrites the lower-case protocol in upper case.
    EXPECT_EQ(RegReadString(kKey + "my-game\\Protocol", ""), "UDP");
    EXPECT_EQ(RegReadDWord(kKey + "my-game\\InternalPort", 0), 27016u);

    // Cancel stores nothing.
    window.lvMappings->SetSelected(RowOf(*window.lvMappings, u"web"));
    TPortMappingEditForm::AnswerNextForTesting([](TPortMappingEditForm& edit) {
        // The typed 9090 is dropped by Cancel, so the port stays 8080.
        edit.edLocalPort->SetText(u"9090");
        edit.miCancel->Click();
    });
    window.Form().GetMenu()->Find("miEdit")->Click();
    EXPECT_EQ(RegReadDWord(kKey + "web\\Port", 0), 8080u);

    // Remove: at once, without a question.
    window.lvMappings->SetSelected(RowOf(*window.lvMappings, u"web"));
    // Any question would fail the test. The answer is cleared afterwards so it cannot fire in a
    // later test.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm&) {
        ADD_FAILURE() << "Remove asks nothing";
    });
    window.Form().GetMenu()->Find("miRemove")->Click();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    EXPECT_FALSE(RegKeyExists(kKey + "web"));
    EXPECT_EQ(window.lvMappings->RowCount(), 1);
    // The in-memory Mappings collection shrinks along with the list.
    EXPECT_EQ(window.Mappings.size(), 1u);
}

// Escape closes the edit window without saving and the list window as Close does.
TEST_F(PortMappingsTest, EscapeClosesBothWindows) {
    // Sends an Escape press straight to the form, as the keyboard would.
    auto escape = [](kit::Form& form) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &key);
    };
    TPortMappingEditForm edit;
    edit.StartNew();
    edit.Form().Show();
    TypeInto(*edit.edName, u"web");
    escape(edit.Form());
    ProcessEvents();
    EXPECT_FALSE(edit.Form().isVisible());
    // SaveAnswer stays false when the window closed without saving.
    EXPECT_FALSE(edit.SaveAnswer);

    TPortMapForm window;
    window.Form().Show();
    escape(window.Form());
    ProcessEvents();
    EXPECT_FALSE(window.Form().isVisible());
    // The "web" typed before Escape left no key behind.
    EXPECT_TRUE(RegListSubkeys("HKLM\\Comm\\ConnectionSharing\\Servers").empty());
}

// A key named "Bare" holding only an unrelated value is still listed. Each missing value takes a
// default: TCP, port 0, an empty address and internal port 0.
TEST_F(PortMappingsTest, AKeyWithoutValuesIsListedWithDefaults) {
    RegWriteString(kKey + "Bare\\Other", "x");
    StoreMapping("alpha", 21, "TCP", "192.168.3.50", 21, 1);
    TPortMapForm window;
    ASSERT_EQ(window.lvMappings->RowCount(), 2);
    EXPECT_EQ(window.lvMappings->Cell(0, 0), u"alpha");
    // "alpha" sorts before "Bare" only when case is ignored, since a plain code-unit comparison
    // puts upper-case letters first.
    EXPECT_EQ(window.lvMappings->Cell(1, 0), u"Bare") << "sorted without regard to case";
    EXPECT_EQ(window.lvMappings->Cell(1, 1), u"TCP:0");
    EXPECT_EQ(window.lvMappings->Cell(1, 2), u":0");
}

// One field made wrong in an otherwise good mapping: Save is off, the line under the
// fields says why, and pressing Save anyway says it again instead of closing.
struct BadInput {
    const char* what;
    // A member pointer picks which edit field of the form the case types into, so one test covers
    // every field.
    kit::Edit* TPortMappingEditForm::*field;
    std::u16string typed;
    std::u16string shown;  // the field after its filter
    const char* errorKey;  // nullptr: accepted
};

class PortMappingValidationTest : public ViewsTest,
                                  public ::testing::WithParamInterface<BadInput> {};

TEST_P(PortMappingValidationTest, SaveIsRefusedWithAReason) {
    const BadInput& c = GetParam();
    TPortMappingEditForm edit;
    edit.StartNew();
    edit.Form().Show();
    edit.edName->SetText(u"game");
    edit.edLocalPort->SetText(u"8080");
    edit.edRemoteIP->SetText(u"192.168.3.40");
    edit.edRemotePort->SetText(u"80");
    // The base mapping is valid, so any refusal comes from the one field changed below.
    ASSERT_TRUE(edit.miSave->Enabled());
    kit::Edit& field = *(edit.*c.field);
    field.SetText(u"");
    TypeInto(field, c.typed);
    // The typing filter drops letters ("8a0" shows "80") and backslashes, and cuts an address at
    // 15 characters and a name at 32. An overlong port is kept as typed and then refused.
    EXPECT_EQ(field.Text(), c.shown);
    if (!c.errorKey) {
        EXPECT_TRUE(edit.miSave->Enabled()) << platform::Narrow(edit.lblError->Caption());
        EXPECT_EQ(edit.lblError->Caption(), u"");
        return;
    }
    const std::u16string reason = Translate(c.errorKey);
    // A text starting with "E: " would mean the key has no translation. Two identical fallbacks
    // would otherwise compare equal and hide the mistake.
    EXPECT_EQ(reason.rfind(u"E: ", 0), std::u16string::npos) << "the key has a text";
    EXPECT_FALSE(edit.miSave->Enabled());
    EXPECT_EQ(edit.lblError->Caption(), reason);

    std::u16string asked;
    // Pressing Save while it is refused shows the same reason as a question. The answer records
    // that text and presses the left key to dismiss it.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        asked = q.lblText->Caption();
        q.PressLeftKey();
    });
    edit.PressSave();
    EXPECT_EQ(asked, reason);
    EXPECT_FALSE(edit.SaveAnswer);
    EXPECT_TRUE(edit.Form().isVisible()) << "a refused save never closes the window";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PortMappingValidationTest,
    ::testing::Values(
        BadInput{"port70000", &TPortMappingEditForm::edLocalPort, u"70000", u"70000", "portmappingedit.error_local_port"},
        BadInput{"port0", &TPortMappingEditForm::edLocalPort, u"0", u"0", "portmappingedit.error_local_port"},
        BadInput{"portEmpty", &TPortMappingEditForm::edLocalPort, u"", u"", "portmappingedit.error_local_port"},
        BadInput{"portOverlong", &TPortMappingEditForm::edLocalPort, u"123456789012345678901234", u"123456789012345678901234", "portmappingedit.error_local_port"},
        BadInput{"portLetterDropped", &TPortMappingEditForm::edLocalPort, u"8a0", u"80", nullptr},
        BadInput{"portTop", &TPortMappingEditForm::edLocalPort, u"65535", u"65535", nullptr},
        BadInput{"remotePort65536", &TPortMappingEditForm::edRemotePort, u"65536", u"65536", "portmappingedit.error_remote_port"},
        BadInput{"address9991", &TPortMappingEditForm::edRemoteIP, u"999.1", u"999.1", "portmappingedit.error_remote_ip"},
        BadInput{"address256", &TPortMappingEditForm::edRemoteIP, u"192.168.3.256", u"192.168.3.256", "portmappingedit.error_remote_ip"},
        BadInput{"addressFiveParts", &TPortMappingEditForm::edRemoteIP, u"1.2.3.4.5", u"1.2.3.4.5", "portmappingedit.error_remote_ip"},
        BadInput{"addressCutAt15", &TPortMappingEditForm::edRemoteIP, u"192.168.100.1000", u"192.168.100.100", nullptr},
        BadInput{"addressEmpty", &TPortMappingEditForm::edRemoteIP, u"", u"", "portmappingedit.error_remote_ip"},
        BadInput{"nameBackslash", &TPortMappingEditForm::edName, u"a\\", u"a", "portmappingedit.error_name_characters"},
        BadInput{"nameBlanks", &TPortMappingEditForm::edName, u"   ", u"   ", "portmappingedit.error_name_empty"},
        BadInput{"nameCutAt32", &TPortMappingEditForm::edName, u"abcdefghijklmnopqrstuvwxyz0123456789", u"abcdefghijklmnopqrstuvwxyz012345", nullptr}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.what); });

// Beside "web" (TCP 8080) and "game" (UDP 27015): a mapping may not take another's name,
// which would write over it, nor forward a protocol and public port another one forwards.
struct Neighbour {
    const char* what;
    const char* editing;  // the stored mapping opened with Edit; nullptr: Add
    const char16_t* name;
    int protocol;  // 0 TCP, 1 UDP
    const char16_t* port;
    const char* errorKey;  // nullptr: saved
    // The mapping name that replaces "%s" in the expected reason.
    const char16_t* inTheWay;
};

class PortMappingNeighboursTest : public ViewsTest,
                                  public ::testing::WithParamInterface<Neighbour> {};

TEST_P(PortMappingNeighboursTest, NoMappingTakesAnothersNameOrPort) {
    const Neighbour& c = GetParam();
    // Two neighbours are stored first: web on TCP 8080 and game on UDP 27015.
    StoreMapping("web", 8080, "TCP", "192.168.3.40", 80, 1);
    StoreMapping("game", 27015, "UDP", "192.168.3.41", 27015, 1);
    TPortMapForm window;
    window.Form().Show();
    std::u16string shownError, asked;
    bool saveEnabled = false, openAfterSave = false;
    TPortMappingEditForm::AnswerNextForTesting([&](TPortMappingEditForm& edit) {
        // For Edit, the name field is disabled and already holds the mapping's name, so a name is
        // typed only for Add.
        if (!c.editing) TypeInto(*edit.edName, c.name);
        edit.cbProtocol->SetCurrentIndex(c.protocol);
        edit.edLocalPort->SetText(u"");
        TypeInto(*edit.edLocalPort, c.port);
        edit.edRemoteIP->SetText(u"");
        TypeInto(*edit.edRemoteIP, u"192.168.3.42");
        edit.edRemotePort->SetText(u"");
        TypeInto(*edit.edRemotePort, u"81");
        saveEnabled = edit.miSave->Enabled();
        shownError = edit.lblError->Caption();
        // The question answer is set inside the edit answer, so it is in place before PressSave,
        // and it is cleared right after.
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
            asked = q.lblText->Caption();
            q.PressLeftKey();
        });
        edit.PressSave();
        TZLVNQuestionDialog::ClearAnswersForTesting();
        // A false SaveAnswer means the window stayed open with what was typed.
        openAfterSave = !edit.SaveAnswer;
    });
    // EditMapping and AddMapping are called directly instead of through the menu items.
    if (c.editing) {
        window.lvMappings->SetSelected(RowOf(*window.lvMappings, platform::Widen(c.editing)));
        window.EditMapping();
    } else {
        window.AddMapping();
    }
    const std::string key = kKey + platform::Narrow(c.name);
    if (!c.errorKey) {
        EXPECT_TRUE(saveEnabled) << platform::Narrow(shownError);
        EXPECT_EQ(asked, u"");
        EXPECT_EQ(RegReadDWord(key + "\\Port", 0), std::stoul(platform::Narrow(c.port)));
        EXPECT_EQ(RegReadString(key + "\\InternalName", ""), "192.168.3.42");
        return;
    }
    std::u16string reason = Translate(c.errorKey);
    EXPECT_EQ(reason.rfind(u"E: ", 0), std::u16string::npos) << "the key has a text";
    // For example, "samePortAndProtocol" expects the port-taken text with "%s" replaced by "web".
    reason.replace(reason.find(u"%s"), 2, c.inTheWay);
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(shownError, reason);
    EXPECT_EQ(asked, reason);
    EXPECT_TRUE(openAfterSave) << "a refused save keeps what was typed";
    // Both neighbours as they were.
    EXPECT_EQ(RegListSubkeys("HKLM\\Comm\\ConnectionSharing\\Servers").size(), 2u);
    EXPECT_EQ(RegReadDWord(kKey + "web\\Port", 0), 8080u);
    EXPECT_EQ(RegReadString(kKey + "web\\InternalName", ""), "192.168.3.40");
    EXPECT_EQ(RegReadDWord(kKey + "game\\Port", 0), 27015u);
    EXPECT_EQ(RegReadString(kKey + "game\\Protocol", ""), "UDP");
}

// Names are compared without case, so "WEB" collides with "web". The same port on another protocol
// is allowed: UDP 8080 is free because web uses TCP. A mapping may keep its own port, but moving
// game to TCP 8080 lands on web.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortMappingNeighboursTest,
    ::testing::Values(
        Neighbour{"sameName", nullptr, u"web", 0, u"9000", "portmappingedit.error_name_taken", u"web"},
        Neighbour{"sameNameOtherCase", nullptr, u"WEB", 1, u"9000", "portmappingedit.error_name_taken", u"web"},
        Neighbour{"samePortAndProtocol", nullptr, u"web2", 0, u"8080", "portmappingedit.error_port_taken", u"web"},
        Neighbour{"samePortOtherProtocol", nullptr, u"web2", 1, u"8080", nullptr, nullptr},
        Neighbour{"otherPort", nullptr, u"web2", 0, u"8081", nullptr, nullptr},
        Neighbour{"editKeepsItsOwnPort", "game", u"game", 1, u"27015", nullptr, nullptr},
        Neighbour{"editOntoAnothersPort", "game", u"game", 0, u"8080", "portmappingedit.error_port_taken", u"web"}),
    [](const ::testing::TestParamInfo<Neighbour>& info) { return std::string(info.param.what); });

// Another hand stores a mapping while the edit window is open: the save is checked again
// against the registry as it is then, and refused.
TEST_F(PortMappingsTest, AMappingStoredMeanwhileIsNotWrittenOver) {
    TPortMapForm window;
    window.Form().Show();
    std::u16string asked;
    TPortMappingEditForm::AnswerNextForTesting([&](TPortMappingEditForm& edit) {
        TypeInto(*edit.edName, u"late");
        edit.edLocalPort->SetText(u"9000");
        edit.edRemoteIP->SetText(u"192.168.3.42");
        edit.edRemotePort->SetText(u"90");
        // The rival mapping is stored after typing but before Save, so the registry changes while
        // the window is open.
        StoreMapping("late", 22, "TCP", "192.168.3.43", 22, 1);
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
            asked = q.lblText->Caption();
            q.PressLeftKey();
        });
        edit.miSave->Click();
    });
    window.AddMapping();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    EXPECT_NE(asked.find(u"late"), std::u16string::npos) << platform::Narrow(asked);
    // The rival's values survive, so the refused save wrote nothing over them.
    EXPECT_EQ(RegReadDWord(kKey + "late\\Port", 0), 22u);
    EXPECT_EQ(RegReadString(kKey + "late\\InternalName", ""), "192.168.3.43");
    // The only row is the mapping stored meanwhile.
    EXPECT_EQ(window.lvMappings->RowCount(), 1);
}

// SavePortMapping is called without any window. It refuses a backslash in the name, an empty name,
// a port above 65535, an internal port of 0, a protocol other than TCP or UDP, and a malformed
// address.
TEST(PortMappingStoreTest, RefusesWhatTheServiceCannotTake) {
    TestPhone phone;
    struct Case {
        const char* name;
        uint32_t port;
        const char* protocol;
        const char* address;
        uint32_t internalPort;
        bool saved;
    } cases[] = {
        {"ok", 80, "TCP", "192.168.3.2", 8080, true},
        {"a\\b", 80, "TCP", "192.168.3.2", 80, false},
        {"", 80, "TCP", "192.168.3.2", 80, false},
        {"big", 70000, "TCP", "192.168.3.2", 80, false},
        {"zero", 80, "UDP", "192.168.3.2", 0, false},
        {"proto", 80, "ICMP", "192.168.3.2", 80, false},
        {"addr", 80, "TCP", "999.1", 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SavePortMapping(c.name, c.port, c.protocol, c.address, c.internalPort), c.saved);
    }
    // Only "ok" exists afterwards, so no refused call left a partial key behind.
    EXPECT_EQ(RegListSubkeys("HKLM\\Comm\\ConnectionSharing\\Servers"),
              std::vector<std::string>{"HKLM\\Comm\\ConnectionSharing\\Servers\\ok"});
    // A mapping saved through this call is stored enabled.
    EXPECT_EQ(RegReadDWord(kKey + "ok\\IsEnabled", 0), 1u);
}

class PortMappingScreensTest : public ViewsTest,
                               public ::testing::WithParamInterface<ScreenShape> {};

TEST_P(PortMappingScreensTest, BothWindowsFitTheScreen) {
    const ScreenShape& shape = GetParam();
    SetScreen(shape.width, shape.height, shape.dpi);
    StoreMapping("web", 8080, "TCP", "192.168.3.40", 80, 1);
    StoreMapping("game server", 27015, "UDP", "192.168.3.41", 27015, 1);
    TPortMapForm window;
    window.Form().Show();
    window.lvMappings->SetSelected(0);
    // An empty string means no control was clipped.
    EXPECT_EQ(ClippedControls(window.Form()), "");
    Snapshot(window.Form(), std::string("PortMapForm-") + shape.name);

    TPortMappingEditForm edit;
    edit.StartNew();
    edit.Form().Show();
    edit.edName->SetText(u"web");
    // The out-of-range port puts text on the error line, so its layout is checked and snapshotted
    // too.
    edit.edLocalPort->SetText(u"70000");
    EXPECT_EQ(ClippedControls(edit.Form()), "");
    Snapshot(edit.Form(), std::string("PortMappingEditForm-") + shape.name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PortMappingScreensTest, ::testing::ValuesIn(kScreenShapes),
                         [](const ::testing::TestParamInfo<ScreenShape>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // character at index 3 of the shape name becomes an underscore.
                             return std::string(info.param.name).replace(3, 1, "_");
                         });

}  // namespace

namespace {

class PortMappingGermanTest : public ViewsTest {
protected:
    // The base fixture is built with the "german" language.
    PortMappingGermanTest() : ViewsTest("german") {}
};

TEST_F(PortMappingGermanTest, ListHeadersAreGerman) {
    TPortMapForm window;
    const char* const keys[] = {"portmappings.column_name", "portmappings.column_local",
                                "portmappings.column_destination"};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(window.lvMappings->ColumnCaption(c), Translate(keys[c]));
    // Pinning the literal caption catches a translation that falls back to another language, where
    // Translate and the caption would still agree.
    EXPECT_EQ(window.lvMappings->ColumnCaption(2), u"Ziel");
}

TEST_F(PortMappingGermanTest, TranslatedEditWindowFitsTheSmallestScreen) {
    // The smallest screen shape is used, 240 by 320 at 96 dpi, because longer German captions are
    // most likely to be clipped there.
    SetScreen(240, 320, 96);
    TPortMappingEditForm edit;
    edit.StartNew();
    edit.Form().Show();
    EXPECT_EQ(edit.lblLocalPort->Caption(), u"Lokaler Port");
    // Typing a backslash is filtered out but still puts the translated name error on the form. The
    // clipping check and snapshot then include that line.
    TypeInto(*edit.edName, u"a\\");
    EXPECT_EQ(edit.lblError->Caption(), Translate("portmappingedit.error_name_characters"));
    EXPECT_EQ(edit.miSave->Caption(), Translate("portmappingedit_menu_MainMenu.miSave"));
    EXPECT_EQ(ClippedControls(edit.Form()), "");
    Snapshot(edit.Form(), "PortMappingEditForm-german-240x320");
}

}  // namespace
