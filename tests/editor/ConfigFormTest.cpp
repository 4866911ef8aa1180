// The editor form on real widgets: the option tree, editing and saving through the
// options store, per-profile options, typed values pending when the form ends, masked
// secrets, and the form on the phone screens in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <map>
#include <set>
#include <string>

#include "EditorFixture.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/TreeView.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/ConfigEditor.h"
#include "ui/DisplayScaling.h"

namespace {

// This is a short form of Translate for building node paths.
std::u16string T(const std::string& key) { return Translate(key); }

// Category node texts, one per level, then the option's name.
std::vector<std::u16string> OptionPath(std::vector<std::u16string> head, const TZLVNOptionDef& row) {
    // A translated category may contain backslashes, one per nesting level. For example, "A\\B"
    // adds "A" and then "B". When no slash follows, substr(start, npos) takes the rest of the
    // text.
    std::u16string category = T("config_categories." + std::string(row.Group));
    for (size_t start = 0;;) {
        size_t slash = category.find(u'\\', start);
        head.push_back(category.substr(start, slash == std::u16string::npos ? slash : slash - start));
        if (slash == std::u16string::npos) break;
        start = slash + 1;
    }
    // The option's own node text is its translated name.
    head.push_back(T("config_data." + std::string(row.Name) + "_name"));
    return head;
}

class ConfigFormTest : public EditorTest {
protected:
    ConfigFormTest() { Prepare(); }

    // Global options sit under the base node. Per-profile options sit under the profiles node,
    // then the profile's name.
    std::vector<std::u16string> Global(const TZLVNOptionDef& row) {
        return OptionPath({T("config.base")}, row);
    }
    std::vector<std::u16string> InProfile(const std::u16string& profile, const TZLVNOptionDef& row) {
        return OptionPath({T("config.profiles"), profile}, row);
    }
    // Types into the edit line as the user does: not committed yet.
    void Type(const std::u16string& text) {
        // selectAll followed by insert replaces the whole line, as typing over a selection does.
        // Nothing commits the text until Enter, leaving the option, Save, Close, Cancel or
        // destruction of the form.
        editor->edOptions->setFocus();
        editor->edOptions->selectAll();
        editor->edOptions->insert(QString::fromStdU16String(text));
    }
};

// The tree is walked below the base node and below each profile. Nodes with TOptionItem data are
// options; category nodes carry none. Multisets make an option listed twice fail the comparison.
TEST_F(ConfigFormTest, TreeListsEveryEditableOptionByCategoryOncePerProfile) {
    OpenEditor();
    std::map<std::u16string, std::multiset<std::string>> byTop;  // "base" / profile name
    // std::function is needed because the lambda calls itself.
    std::function<void(kit::TreeView::Node, std::u16string)> walk = [&](kit::TreeView::Node node,
                                                                       std::u16string top) {
        for (kit::TreeView::Node child : editor->tvOptions->NodeChildren(node)) {
            auto* item = reinterpret_cast<TOptionItem*>(editor->tvOptions->NodeData(child));
            if (item) byTop[top].insert(std::string(item->Row->Name));
            walk(child, top);
        }
    };
    // The first top-level node is the root; base and profiles sit beneath it.
    kit::TreeView::Node root = editor->tvOptions->NodeChildren(nullptr).front();
    EXPECT_EQ(editor->tvOptions->NodeText(root), T("config.root"));
    walk(NodeAt({T("config.base")}), u"base");
    for (kit::TreeView::Node profile : editor->tvOptions->NodeChildren(NodeAt({T("config.profiles")})))
        walk(profile, editor->tvOptions->NodeText(profile));

    std::multiset<std::string> global, perProfile;
    // Editable catalog rows are split by their Global flag into the two expected sets.
    for (const TZLVNOptionDef* row : Options()->Catalog)
        if (row->Editable) (row->Global ? global : perProfile).insert(std::string(row->Name));
    EXPECT_EQ(byTop[u"base"], global);
    // The default profile never gets a node, so only base and the two named profiles appear.
    EXPECT_EQ(byTop.size(), 3u);  // base and the two profiles; never the default profile
    EXPECT_EQ(byTop[u"Cellular to Wifi"], perProfile);
    EXPECT_EQ(byTop[u"Cellular to USB"], perProfile);
    EXPECT_EQ(global.count("LogLevel"), 0u);
    EXPECT_NE(NodeAt(Global(OptBatteryTemperature)), nullptr);
    EXPECT_NE(NodeAt(Global(OptWifiNATName)), nullptr);  // a nested category
}

TEST_F(ConfigFormTest, WithOnlyTheDefaultProfileTheProfilesNodeIsEmpty) {
    // ClearProfiles(false) leaves only the default profile, which the tree never shows.
    Options()->ClearProfiles(false);
    OpenEditor();
    kit::TreeView::Node profiles = NodeAt({T("config.profiles")});
    ASSERT_NE(profiles, nullptr);
    EXPECT_TRUE(editor->tvOptions->NodeChildren(profiles).empty());
}

TEST_F(ConfigFormTest, SelectionShowsDescriptionAndTheMatchingEditor) {
    OpenEditor();
    TOptionItem* port = Select(InProfile(u"Cellular to USB", OptNATPortStart));
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(editor->pnlDesc->Visible());
    EXPECT_EQ(editor->lblDesc->Caption(), T("config_data.NATPortStart_desc"));
    EXPECT_TRUE(editor->pnlEdit->Visible());
    EXPECT_FALSE(editor->pnlCombo->Visible());
    EXPECT_EQ(editor->edOptions->Text(), u"1025");

    // "weird" is in no list, so the combo shows index 0 but the stored string stays as it was
    // until a choice is made.
    Options()->GetOption(OptWifiNATName)->SetString("weird");
    Select(Global(OptWifiNATName));
    EXPECT_TRUE(editor->pnlCombo->Visible());
    EXPECT_FALSE(editor->pnlEdit->Visible());
    EXPECT_EQ(editor->cbOptions->CurrentIndex(), 0);
    EXPECT_EQ(Options()->GetOption(OptWifiNATName)->AsString, "weird");
    // Choosing from the combo writes the option at once, with no Save needed.
    editor->cbOptions->SetCurrentIndex(2);
    EXPECT_EQ(Options()->GetOption(OptWifiNATName)->AsString, "bus");

    // Selecting a category node hides all three panels.
    editor->tvOptions->SetSelected(NodeAt({T("config.base")}));
    EXPECT_FALSE(editor->pnlDesc->Visible());
    EXPECT_FALSE(editor->pnlEdit->Visible());
    EXPECT_FALSE(editor->pnlCombo->Visible());
}

TEST_F(ConfigFormTest, SaveStoresTheTypedValueOfTheChosenProfileAndReadsBack) {
    OpenEditor();
    TZLVNProfile* wifi = Options()->GetProfile(Options()->IndexOfProfile("Cellular to Wifi"));
    TZLVNProfile* usb = Options()->GetProfile(Options()->IndexOfProfile("Cellular to USB"));
    Select(InProfile(u"Cellular to USB", OptNATPortStart));
    // The padded " 2000 " is committed and trimmed when the selection moves on. "70" is still
    // pending when Save is clicked.
    Type(u" 2000 ");
    Select(Global(OptBatteryTemperature));
    Type(u"70");
    // Save right after typing: the pending value must be committed before the write.
    ASSERT_TRUE(editor->SaveKey()->Click());
    EXPECT_TRUE(editor->Saved);
    EXPECT_TRUE(questions.Asked.empty());

    EXPECT_EQ(usb->GetOption(OptNATPortStart)->AsDWord, 2000u);
    // The profiles hold separate option objects, so the Wifi profile keeps 1025 in memory and in
    // the registry.
    EXPECT_EQ(wifi->GetOption(OptNATPortStart)->AsDWord, 1025u);
    EXPECT_EQ(RegReadDWord(usb->RegistryRoot + "\\NAT\\PortStart", 0), 2000u);
    EXPECT_NE(RegReadDWord(wifi->RegistryRoot + "\\NAT\\PortStart", 0), 2000u);
    EXPECT_EQ(RegReadDWord(std::string(kSettingsRoot) + "\\Battery\\Temperature", 0), 70u);

    // A fresh store reads the values back.
    editor.reset();
    DestroyOptions();
    CreateOptions();
    // A fresh store knows only the options added to it, so the ones checked here are declared
    // again before Load.
    for (const char* object : {"TCP/IP", "Battery"})
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(object)) Options()->AddOption(*row);
    Options()->Load();
    TZLVNProfile* reread = Options()->FindProfile("Cellular to USB");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetOption(OptNATPortStart)->AsDWord, 2000u);
    EXPECT_EQ(Options()->GetOption(OptBatteryTemperature)->AsDWord, 70u);
}

TEST_F(ConfigFormTest, RefusedValueOnSaveKeepsTheFormOpenAndWritesNothing) {
    OpenEditor();
    const std::string path = std::string(kSettingsRoot) + "\\Battery\\Temperature";
    Select(Global(OptBatteryTemperature));
    // "abc" is refused on Save, so the question comes up, the form stays, and the edit line shows
    // the stored 65 again.
    Type(u"abc");
    ASSERT_TRUE(editor->SaveKey()->Click());

    EXPECT_FALSE(editor->Saved);
    EXPECT_TRUE(editor->Form().isVisible());
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0].Text, T("Config.Error_NAN"));
    // Owned by the editor, which is still there to own it.
    EXPECT_EQ(questions.Asked[0].OwnerWindow, editor->Form().Handle());
    EXPECT_FALSE(RegValueExists(path));
    EXPECT_EQ(Options()->GetOption(OptBatteryTemperature)->AsDWord, 65u);
    EXPECT_EQ(editor->edOptions->Text(), u"65");
}

TEST_F(ConfigFormTest, EnterLeavingAndClosingCommitTheEditLine) {
    OpenEditor();
    TZLVNProfile* wifi = Options()->GetProfile(Options()->IndexOfProfile("Cellular to Wifi"));
    Select(InProfile(u"Cellular to Wifi", OptDHCPRangeStart));
    Type(u"40");
    // Enter commits the line at once and stores 40.
    if (editor->edOptions->onEnter) editor->edOptions->onEnter(*editor->edOptions);
    EXPECT_EQ(wifi->GetOption(OptDHCPRangeStart)->AsDWord, 40u);

    Type(u"300");
    // Leaving commits the line. The refused 300 raises one question and RangeStart keeps 40.
    Select(InProfile(u"Cellular to Wifi", OptDHCPRangeEnd));  // leaving commits
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0].Text, T("Config.Error_IPRange"));
    EXPECT_EQ(wifi->GetOption(OptDHCPRangeStart)->AsDWord, 40u);

    Type(u"200");
    // Close commits the pending 200 to the option, but only Save writes to the registry.
    editor->Form().Close();  // closing without Save still takes the value, writes nothing
    EXPECT_EQ(wifi->GetOption(OptDHCPRangeEnd)->AsDWord, 200u);
    EXPECT_FALSE(RegValueExists(wifi->RegistryRoot + "\\DHCP\\RangeEnd"));
    EXPECT_FALSE(editor->Saved);
}

// Leaving without saving: Cancel and Escape give every value touched in the form back
// (typed and committed, chosen from a list, typed and pending) and write nothing.
TEST_F(ConfigFormTest, CancelAndEscapeLeaveWithoutSaving) {
    const std::string path = std::string(kSettingsRoot) + "\\Battery\\Temperature";
    // Both passes use the same store. The first pass must restore everything, or the second would
    // not start from 1025 and 65.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        OpenEditor();
        TZLVNProfile* usb = Options()->GetProfile(Options()->IndexOfProfile("Cellular to USB"));
        TZLVNOption* port = usb->GetOption(OptNATPortStart);
        TZLVNOption* nat = Options()->GetOption(OptWifiNATName);
        const std::string natBefore = nat->AsString;
        const bool natModified = nat->Modified;
        Select(InProfile(u"Cellular to USB", OptNATPortStart));
        Type(u"2000");
        editor->edOptions->onEnter(*editor->edOptions);
        ASSERT_EQ(port->AsDWord, 2000u);
        Select(Global(OptWifiNATName));
        // The combo toggles between 2 and 1, so the choice always differs from the current one.
        editor->cbOptions->SetCurrentIndex(editor->cbOptions->CurrentIndex() == 2 ? 1 : 2);
        ASSERT_NE(nat->AsString, natBefore);
        Select(Global(OptBatteryTemperature));
        Type(u"70");

        kit::MenuItem* cancel = editor->Form().GetMenu()->Find("miCancel");
        ASSERT_NE(cancel, nullptr);
        // Cancel must be shown and enabled before it is used.
        EXPECT_TRUE(cancel->Visible() && cancel->Enabled());
        if (escape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&editor->Form(), &key);
        } else {
            cancel->Click();
        }
        // The checks run after the editor is gone, so they see what leaving left behind, not what
        // the form shows.
        editor.reset();
        EXPECT_EQ(port->AsDWord, 1025u);
        EXPECT_FALSE(port->Modified) << "nothing for a later save to write";
        EXPECT_EQ(nat->AsString, natBefore);
        // Modified returns to exactly its earlier value, whether that was set or clear.
        EXPECT_EQ(nat->Modified, natModified);
        EXPECT_EQ(Options()->GetOption(OptBatteryTemperature)->AsDWord, 65u);
        EXPECT_FALSE(RegValueExists(path));
        EXPECT_TRUE(questions.Asked.empty());
    }
}

TEST_F(ConfigFormTest, SecretsAreMaskedButEditable) {
    static const TZLVNOptionDef phrase = {"WifiNetworkPhrase", "Interfaces\\Wifi", "Test\\Phrase",
                                          otString, 1, 0, 0, 0u, "sesame", 1, ""};
    // "WifiNetworkPhrase" counts as a secret name, which is what masks this option in the editor.
    Options()->AddOption(phrase);
    OpenEditor();
    std::vector<std::u16string> path = OptionPath({T("config.base")}, phrase);
    Select(path);
    // Password echo hides the stored "sesame" from displayText, while Save still writes the new
    // text in clear to the registry.
    EXPECT_EQ(editor->edOptions->echoMode(), QLineEdit::Password);
    EXPECT_NE(editor->edOptions->displayText().toStdU16String(), u"sesame");
    Type(u"open sesame");
    ASSERT_TRUE(editor->SaveKey()->Click());
    EXPECT_EQ(RegReadString(std::string(kSettingsRoot) + "\\Test\\Phrase", ""), "open sesame");
    // Other options show in clear.
    Select(Global(OptKeepAliveTarget));
    EXPECT_EQ(editor->edOptions->echoMode(), QLineEdit::Normal);
}

struct Screen {
    int width, height, dpi;
    const char* language;
};

// The screen is set before Prepare, so the form is built for this size, density and language.
class ConfigFormScreenTest : public EditorTest, public ::testing::WithParamInterface<Screen> {
protected:
    ConfigFormScreenTest() {
        SetScreen(GetParam().width, GetParam().height, GetParam().dpi);
        Prepare(GetParam().language);
    }
};

TEST_P(ConfigFormScreenTest, FitsTheScreenAndWritesItsPicture) {
    const Screen& s = GetParam();
    OpenEditor();
    kit::TreeView& tree = *editor->tvOptions;
    // Open one category and pick the option with the longest description.
    Select(OptionPath({T("config.base")}, OptBatteryTemperatureIgnore));
    tree.expandAll();
    tree.scrollToItem(tree.Selected());
    // A predicate that is always true lets pending layout events run once before sizes are read.
    apptest::PumpUntil([] { return true; });

    const int clientWidth = editor->Form().ClientWidth();
    const int clientHeight = editor->Form().ClientHeight();
    // The description, combo and lower panels must span the full client width.
    for (kit::Control* panel : {static_cast<kit::Control*>(editor->pnlDesc),
                                static_cast<kit::Control*>(editor->pnlCombo), static_cast<kit::Control*>(editor->Panel4)}) {
        SCOPED_TRACE(panel->Name());
        EXPECT_EQ(panel->Width(), clientWidth);
    }
    EXPECT_LE(editor->cbOptions->Left() + editor->cbOptions->Width(), clientWidth);
    // The combo's right edge must fall within 8 scaled pixels of the client edge, so it stretches
    // without overflowing.
    EXPECT_GE(editor->cbOptions->Left() + editor->cbOptions->Width(), clientWidth - ScaleX(8));
    // The lower panel needs more than a quarter of the client height.
    EXPECT_GT(editor->Panel4->Height(), clientHeight / 4);
    // The description fits its panel: the label needs no more lines than it has room for.
    EXPECT_LE(editor->lblDesc->heightForWidth(editor->lblDesc->Width()), editor->lblDesc->Height());

    // A name such as "config_german_480x640" identifies the picture; the edit view adds "_edit".
    const std::string name = std::string("config_") + s.language + "_" + std::to_string(s.width) +
                             "x" + std::to_string(s.height);
    EXPECT_TRUE(editor->Form().WriteSnapshot(apptest::ScreenshotPath(name)));

    Select(OptionPath({T("config.base")}, OptKeepAliveTarget));
    EXPECT_LE(editor->edOptions->Left() + editor->edOptions->Width(), clientWidth);
    EXPECT_GE(editor->edOptions->Left() + editor->edOptions->Width(), clientWidth - ScaleX(8));
    EXPECT_LE(editor->lblDesc->heightForWidth(editor->lblDesc->Width()), editor->lblDesc->Height());
    EXPECT_TRUE(editor->Form().WriteSnapshot(apptest::ScreenshotPath(name + "_edit")));
}

INSTANTIATE_TEST_SUITE_P(Screens, ConfigFormScreenTest,
                         ::testing::Values(Screen{240, 320, 96, "english"}, Screen{480, 640, 192, "english"},
                                           Screen{320, 240, 96, "english"}, Screen{240, 320, 96, "german"},
                                           Screen{480, 640, 192, "german"}, Screen{320, 240, 96, "german"}),
                         [](const auto& info) {
                             // Names such as "english_320x240" keep the landscape and portrait
                             // cases apart.
                             return std::string(info.param.language) + "_" +
                                    std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace

namespace {

// The form's end without Close (the owner tearing it down): a valid typed value is kept,
// an invalid one is dropped without a question to a window that is going away.
TEST_F(ConfigFormTest, DestroyingTheFormKeepsOnlyValidTypedValues) {
    // "75" is valid and is kept. "7x" is invalid and leaves the earlier 65 in place.
    const struct {
        const char16_t* typed;
        uint32_t stored;
    } cases[] = {{u"75", 75u}, {u"7x", 65u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.typed));
        // The first case stores 75, so every pass starts again from 65.
        Options()->GetOption(OptBatteryTemperature)->SetDWord(65);
        questions.Asked.clear();
        OpenEditor();
        Select(OptionPath({T("config.base")}, OptBatteryTemperature));
        Type(c.typed);
        // Destroying the editor without Close commits a valid pending value. An invalid one is
        // dropped silently, and no question goes to the closing window.
        editor.reset();
        EXPECT_EQ(Options()->GetOption(OptBatteryTemperature)->AsDWord, c.stored);
        EXPECT_TRUE(questions.Asked.empty());
    }
}

}  // namespace
