// What each wizard page accepts: every typed value is checked before anything is stored,
// a refused one shows the page's error and the page again with nothing written; list
// choices outside the list store nothing; the warnings stop or only inform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedQuestions.h"
#include "SetupPhone.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/IPRangeWizard.h"
#include "ui/WifiWizard.h"

namespace {

// Returns the option's value as a string, which is the form the cases compare against.
std::string Text(const TZLVNOptionDef& row) { return Options()->GetOption(row)->AsString; }

class WizardChecksTest : public ::testing::Test {
protected:
    // The wizards are opened after the setup object has started, with SetupWizard already true, so
    // no first-run pages come before them.
    WizardChecksTest() {
        s.StartUpToSetup();
        // Not the first run: the tests open the wizards as the commands do.
        Options()->GetOption(OptSetupWizard)->SetBool(true);
        Options()->GetOption(OptKeepAlive)->SetBool(true);
    }
    SetupPhone s;
};

// One typed value for an edit page, and the string the option must hold once the wizard ends.
struct EditCase {
    const char* Page;
    std::u16string Typed;
    const char* Stored;  // nullptr: refused
};

// Wizard is null for the Wi-Fi pages, which are opened through WifiFromCommand instead.
struct EditPage {
    const char* Page;
    const char* Error;
    const TZLVNOptionDef* Option;
    void (TZLVNSetup::*Wizard)();
    const char16_t* Fallback;  // a valid value that ends the retries
};

// WifiWizard takes an argument, so it cannot be stored in EditPage::Wizard, which is a pointer to
// a member with no arguments; this wrapper opens it as the menu command does.
void WifiFromCommand() { ::Setup()->WifiWizard(false); }

const EditPage kEditPages[] = {
    {"setup.battery_percentage", "setup.battery_percentage_invalid", &OptBatteryPercent,
     &TZLVNSetup::BatteryWizard, u"50"},
    {"setup.battery_temperature_celsius", "setup.battery_temperature_celsius_invalid",
     &OptBatteryTemperature, &TZLVNSetup::BatteryWizard, u"60"},
    {"setup.keepalive_interval_input", "setup.keepalive_interval_error", &OptKeepAliveInterval,
     &TZLVNSetup::KeepAliveWizard, u"120"},
    {"setup.keepalive_host_input", "setup.keepalive_host_invalid", &OptKeepAliveTarget,
     &TZLVNSetup::KeepAliveWizard, u"example.org"},
    {"setup.wifi_name_input", "setup.wifi_name_invalid", &OptWifiNetworkName, nullptr, u"Fallback_1"},
    {"setup.wifi_encrypt_input", "setup.wifi_phrase_invalid", &OptWifiNetworkPhrase, nullptr,
     u"fallback phrase"},
};

// The edge cases are: percentage 1 to 100, temperature 41 to 100, interval 30 to 3600; "12.9%" is
// stored as "12" after the number filter; a value too large for 32 bits is refused. Wi-Fi names
// need 6 to 32 characters, are trimmed, and must not start with a digit or contain spaces or angle
// brackets. Phrases accept Latin-1 letters but refuse a tab and the euro sign.
const EditCase kEditCases[] = {
    {"setup.battery_percentage", u"0", nullptr},
    {"setup.battery_percentage", u"1", "1"},
    {"setup.battery_percentage", u"100", "100"},
    {"setup.battery_percentage", u"101", nullptr},
    {"setup.battery_percentage", u"12.9%", "12"},
    {"setup.battery_percentage", u"abc", nullptr},
    {"setup.battery_percentage", u"4294967297", nullptr},
    {"setup.battery_temperature_celsius", u"40", nullptr},
    {"setup.battery_temperature_celsius", u"41", "41"},
    {"setup.battery_temperature_celsius", u"100", "100"},
    {"setup.battery_temperature_celsius", u"101", nullptr},
    {"setup.keepalive_interval_input", u"29", nullptr},
    {"setup.keepalive_interval_input", u"30", "30"},
    {"setup.keepalive_interval_input", u"3600", "3600"},
    {"setup.keepalive_interval_input", u"3601", nullptr},
    {"setup.keepalive_interval_input", u"", nullptr},
    {"setup.keepalive_host_input", u"ping.example.com|10.0.0.1", "ping.example.com|10.0.0.1"},
    {"setup.keepalive_host_input", u"http://www.example.com/", "http://www.example.com/"},
    {"setup.keepalive_host_input", u"", nullptr},
    {"setup.keepalive_host_input", u"two words", nullptr},
    {"setup.keepalive_host_input", u"host|", nullptr},
    {"setup.keepalive_host_input", u"h\u00e9te.example", nullptr},
    {"setup.keepalive_host_input", std::u16string(1025, u'a'), nullptr},
    {"setup.wifi_name_input", u"abcde", nullptr},
    {"setup.wifi_name_input", u"abc_12", "abc_12"},
    {"setup.wifi_name_input", u"  Network_7  ", "Network_7"},
    {"setup.wifi_name_input", u"1abcdef", nullptr},
    {"setup.wifi_name_input", u"abc def", nullptr},
    {"setup.wifi_name_input", u"abc<de>f", nullptr},
    {"setup.wifi_name_input", std::u16string(32, u'N'), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
    {"setup.wifi_name_input", std::u16string(33, u'N'), nullptr},
    {"setup.wifi_encrypt_input", u"hello", "hello"},
    {"setup.wifi_encrypt_input", u"gr\u00fcne Wiese", "gr\xfcne Wiese"},
    {"setup.wifi_encrypt_input", u"tab\tinside", nullptr},
    {"setup.wifi_encrypt_input", u"\u20acuro phrase", nullptr},
    {"setup.wifi_encrypt_input", u"h\u00e9llo", "h\xe9llo"},  // not ASCII: derived, not its own key
};

TEST_F(WizardChecksTest, EveryEditPageStoresOnlyWhatItAccepts) {
    for (const EditCase& c : kEditCases) {
        const EditPage* page = nullptr;
        // The page is found by its text key, and the assertion guarantees that every case names a
        // page in kEditPages.
        for (const EditPage& p : kEditPages)
            if (std::string(p.Page) == c.Page) page = &p;
        ASSERT_NE(page, nullptr);
        SCOPED_TRACE(std::string(c.Page) + " <- \"" + platform::ToUtf8(c.Typed) + "\"");
        TZLVNOption* option = Options()->GetOption(*page->Option);
        // The value before the wizard runs is compared with the value seen while the error page is
        // showing.
        const std::string before = option->AsString;
        std::string atError = "(no error page)";

        ScriptedQuestions questions;
        // Two answers are queued for the same page: the typed value, then the fallback, which is
        // taken only if the error sends the page round again. When the value is accepted, the
        // fallback is never used.
        questions.Answer(c.Page, Typed(c.Typed)).Answer(c.Page, Typed(page->Fallback));
        // OnAsk runs as each page is recorded, before it is answered, so it captures what the
        // option holds at the moment the error appears.
        questions.OnAsk = [&](const AskedPage& asked) {
            if (asked.Text == page->Error) atError = option->AsString;
        };
        if (page->Wizard)
            (::Setup()->*page->Wizard)();
        else
            WifiFromCommand();

        if (c.Stored) {
            EXPECT_EQ(questions.Count(page->Error), 0);
            EXPECT_EQ(option->AsString, c.Stored);
        } else {
            // A refused value gives exactly one error and two showings of the page; the fallback
            // then ends the loop, and it is what gets stored.
            EXPECT_EQ(questions.Count(page->Error), 1);
            EXPECT_EQ(atError, before) << "nothing is stored before the value is accepted";
            EXPECT_EQ(questions.Count(c.Page), 2) << "the page again after the error";
            EXPECT_EQ(option->AsString, platform::Narrow(page->Fallback));
        }
        // For the phrase page, the stored key must be the one PhraseAndKey derives from the phrase
        // that was stored.
        if (page->Option == &OptWifiNetworkPhrase) {
            std::string phrase, key;
            ASSERT_TRUE(TWifiWizard::PhraseAndKey(platform::Widen(option->AsString), &phrase, &key));
            EXPECT_EQ(Text(OptWifiNetworkKey), key) << "the key follows the accepted phrase";
        }
    }
}

// List pages: a choice outside the list stores nothing; inside it stores its value.
TEST_F(WizardChecksTest, ListChoicesOutsideTheListStoreNothing) {
    // Each case picks one index on one page; an index outside the list must leave the preset value
    // in place.
    const struct {
        const char* Page;
        int Index;
        const TZLVNOptionDef* Option;
        const char* Stored;
    } cases[] = {
        {"setup.wifi_encrypt_index", 3, &OptWifiNetworkIndex, "4"},
        {"setup.wifi_encrypt_index", 4, &OptWifiNetworkIndex, "1"},
        {"setup.wifi_encrypt_index", -1, &OptWifiNetworkIndex, "1"},
        {"setup.wifi_mode_select", 2, &OptWifiNetworkMode, "none"},
        {"setup.wifi_mode_select", 3, &OptWifiNetworkMode, "dynamic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Page) + " " + std::to_string(c.Index));
        // Both options are reset before every case, to index 1 and "dynamic", so a choice that
        // stores nothing shows up as these values.
        Options()->GetOption(OptWifiNetworkIndex)->SetDWord(1);
        Options()->GetOption(OptWifiNetworkMode)->SetString("dynamic");
        ScriptedQuestions questions;
        questions.Answer(c.Page, Chose(c.Index));
        ::Setup()->WifiWizard(false);
        EXPECT_EQ(Text(*c.Option), c.Stored);
    }
}

// Only item 1 confirmed with OK stores 1; Cancel, index 2 in a two-item list, and -1 all leave the
// preset 0.
TEST_F(WizardChecksTest, CellularChoiceFromTheCommand) {
    const struct {
        PageAnswer Answer;
        int Stored;
    } cases[] = {{Chose(1, true), 1}, {Chose(1, false), 0}, {Chose(2, true), 0}, {Chose(-1, true), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(*c.Answer.Index) + (c.Answer.Left ? " OK" : " Cancel"));
        Options()->GetOption(OptCellConn)->SetInteger(0);
        ScriptedQuestions questions;
        questions.Answer("setup.cell_select", c.Answer);
        ::Setup()->CellularWizard(false);
        // Opened from the command, this wizard shows exactly one page, the two-item selection.
        ASSERT_EQ(questions.Texts(), std::vector<std::string>{"setup.cell_select"});
        EXPECT_EQ(questions.Pages[0].Items.size(), 2u);
        EXPECT_EQ(Options()->GetOption(OptCellConn)->AsInteger, c.Stored);
    }
}

TEST_F(WizardChecksTest, IPRangeStartsAtTheStoredRangeAndSetsEveryProfile) {
    // A second profile is added so that the test proves the chosen range is written to every
    // profile, not just the first.
    Options()->NewProfile()->SetProfileName("Cellular to USB");
    const struct {
        const char* Stored;
        int Start;
        PageAnswer Answer;
        const char* After;
    } cases[] = {
        {"192.168.3.1", 3, Chose(5, true), "10.0.1.1"},
        {"172.16.0.1", 0, Chose(0, true), "192.168.0.1"},
        {"10.0.2.1", 6, Chose(1, false), "10.0.2.1"},  // Cancel
        {"10.0.2.1", 6, Chose(8, true), "10.0.2.1"},   // outside the list
        {"10.0.2.7", 0, Chose(-1, true), "10.0.2.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        // Every profile gets the same address before the wizard opens.
        for (int i = 0; i < Options()->ProfileCount(); ++i)
            Options()->GetProfile(i)->GetOption(OptIntfIPAddress)->SetString(c.Stored);
        ScriptedQuestions questions;
        questions.Answer("setup.iprange_select", c.Answer);
        ::Setup()->IPRangeWizard();
        ASSERT_EQ(questions.Pages.size(), 1u);
        EXPECT_EQ(questions.Pages[0].Index, c.Start);
        for (int i = 0; i < Options()->ProfileCount(); ++i)
            EXPECT_EQ(Options()->GetProfile(i)->GetOption(OptIntfIPAddress)->AsString, c.After);
    }
}

// The filter drops every non-digit up to the first '.' or ','. For example, "\t 3a4 \n" becomes
// "34", " 1,000" becomes "1", and text with no digits becomes empty.
TEST(NumberFilterTest, KeepsTheDigitsBeforeAnyDecimalMark) {
    const struct {
        std::u16string In, Out;
    } cases[] = {{u"12.5", u"12"}, {u" 1,000", u"1"}, {u"abc", u""}, {u"12.9%", u"12"},
                 {u"\t 3a4 \n", u"34"}, {u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.In));
        EXPECT_EQ(TZLVNSetup::NumberFilter(c.In), c.Out);
    }
}

// While a session runs, Cancel on the sharing warning ends the wizards and the editor
// before any page; the delay warning only informs.
TEST_F(WizardChecksTest, WarningsWhileASessionRuns) {
    // Marking TCP/IP as active stands for a running session, which makes the wizards warn first.
    TCPIP()->Active = true;
    // The unary + turns each captureless lambda into a plain function pointer, so the braced list
    // has a single element type.
    for (void (*open)() : {+[] { ::Setup()->CellularWizard(false); }, +[] { ::Setup()->WifiWizard(false); },
                           +[] { ::Setup()->IPRangeWizard(); }, +[] { ::Setup()->ShowConfiguration(); }}) {
        ScriptedQuestions questions;
        // An empty PageAnswer presses the right key, which is Cancel on the sharing warning.
        questions.Answer("config.warning_sharing", PageAnswer{});
        open();
        EXPECT_EQ(questions.Texts(), std::vector<std::string>{"config.warning_sharing"});
        EXPECT_EQ(questions.Pages[0].Owner, 0) << "owned by the window in front";
    }
    // No answers are queued here, so every page takes its default; the delay warning comes first,
    // yet the wizard still runs through to its final page.
    ScriptedQuestions questions;
    ::Setup()->BatteryWizard();
    ASSERT_FALSE(questions.Pages.empty());
    EXPECT_EQ(questions.Pages.front().Text, "config.warning_delay");
    EXPECT_EQ(questions.Pages.back().Text, "setup.battery_complete");
    EXPECT_TRUE(::Setup()->WarnReconnect());
    // The session flag is cleared again once the battery wizard has been checked.
    TCPIP()->Active = false;
}

}  // namespace

namespace {

// An answer that presses the left key alone, which is Previous on the wizard pages.
PageAnswer Back() {
    PageAnswer answer;
    answer.Left = true;
    return answer;
}

// Label names the test instance, Phone is the profile of the simulated phone, Script holds the
// answers in the order they are queued, and Pages is the exact sequence of page texts the wizard
// must show.
struct Navigation {
    const char* Label;
    const char* Phone;
    std::vector<std::pair<const char*, PageAnswer>> Script;
    std::vector<std::string> Pages;
};

// Lets gtest print a parameter by its label instead of its bytes.
void PrintTo(const Navigation& n, std::ostream* os) { *os << n.Label; }

class WifiNavigationTest : public ::testing::TestWithParam<Navigation> {};

// Previous and Next through the Wi-Fi wizard's steps, as the menu opens it.
TEST_P(WifiNavigationTest, PreviousAndNextFollowTheSteps) {
    const Navigation& n = GetParam();
    // Each parameter needs its own phone profile, so the phone is built inside the test rather
    // than in a shared fixture.
    SetupPhone s(n.Phone);
    s.StartUpToSetup();
    ScriptedQuestions questions;
    // Answers for the same page text are queued in order, so the two encrypt_select choices in the
    // first case are taken on its first and second showing.
    for (const auto& [page, answer] : n.Script) questions.Answer(page, answer);
    ::Setup()->WifiWizard(false);
    EXPECT_EQ(questions.Texts(), n.Pages);
}

INSTANTIATE_TEST_SUITE_P(
    Wizard, WifiNavigationTest,
    ::testing::Values(
        // A vendor driver takes a channel: without encryption it follows Encryption both ways.
        Navigation{"ChannelWithoutEncryption", "samsung-i9",
                   {{"setup.wifi_encrypt_select", Chose(1)}, {"setup.wifi_channel", Back()},
                    {"setup.wifi_encrypt_select", Chose(1)}},
                   {"setup.wifi_mode_select", "setup.wifi_adhoc_select", "setup.wifi_name_input",
                    "setup.wifi_encrypt_select", "setup.wifi_channel", "setup.wifi_encrypt_select",
                    "setup.wifi_channel", "setup.wifi_complete"}},
        // Without a list of names Previous on the name leads back to the page before it;
        // Previous on the phrase and on the key go one step back.
        Navigation{"BackThroughNameAndKey", "generic",
                   {{"setup.wifi_name_input", Back()}, {"setup.wifi_encrypt_input", Back()},
                    {"setup.wifi_encrypt_output", Back()}},
                   {"setup.wifi_mode_select", "setup.wifi_adhoc_select", "setup.wifi_name_input",
                    "setup.wifi_adhoc_select", "setup.wifi_name_input", "setup.wifi_encrypt_select",
                    "setup.wifi_encrypt_input", "setup.wifi_encrypt_select", "setup.wifi_encrypt_input",
                    "setup.wifi_encrypt_output", "setup.wifi_encrypt_input", "setup.wifi_encrypt_output",
                    "setup.wifi_encrypt_index", "setup.wifi_complete"}},
        // No ad-hoc network of its own: the name and the key are not asked.
        Navigation{"NoAdhocNetwork", "generic",
                   {{"setup.wifi_adhoc_select", Chose(1)}},
                   {"setup.wifi_mode_select", "setup.wifi_adhoc_select", "setup.wifi_complete"}}),
    [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
