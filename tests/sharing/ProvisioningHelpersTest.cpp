/*
 * Exercises the provisioning helpers on a TestPhone whose virtual tick count starts at 0xFFFFFF00,
 * which is 256 ms short of wrapping. A ScriptedEngine is installed in place of the phone's
 * provisioning engine. The engine checks which document and flag the helpers send, and what they
 * give back when a document is refused. The other tests cover tick arithmetic in TimeElapsed, the
 * pairing of wait-cursor shows and hides, GetOEMInfo under an injected fault, and how
 * DelayWithMessages handles queued messages, due timers and virtual time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drivers/ProvisioningXml.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "platform/Text.h"
#include "platform/sim/PhoneSystemInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the phone's engine: answers as told and keeps what it was sent.
class ScriptedEngine : public platform::Provisioning {
  public:
    // Records every document and flag before answering, so tests can inspect calls even when they
    // fail; on a failing Answer the result string is never written.
    platform::HRESULT DMProcessConfigXML(std::u16string_view document, platform::DWORD flags,
                                         std::u16string* result) override {
        Documents.emplace_back(document);
        Flags.push_back(flags);
        if (Answer != platform::S_OK) return Answer;
        *result = AnswerText;
        return platform::S_OK;
    }
    platform::HRESULT Answer = platform::S_OK;
    std::u16string AnswerText;
    std::vector<std::u16string> Documents;
    std::vector<platform::DWORD> Flags;
};

class ProvisioningHelpersTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, so the engine already exists when its address is
    // stored in platform::Sys().
    ProvisioningHelpersTest() { platform::Sys().provisioning = &engine; }

    platform::sim::PhoneSystemInfo::CursorState Cursor() { return phone.Phone().System().Cursor(); }

    TestPhone phone{"generic", 0xFFFFFF00};
    ScriptedEngine engine;
};

TEST_F(ProvisioningHelpersTest, DumpSendsTheQueryAndIndentsTheAnswer) {
    engine.AnswerText =
        u"<wap-provisioningdoc><characteristic type=\"CM_Planner\"><parm name=\"x\"/>"
        u"</characteristic></wap-provisioningdoc>";
    const std::optional<std::vector<std::u16string>> lines = DumpNetworkConfiguration();
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (std::vector<std::u16string>{
                          u"<wap-provisioningdoc>", u"    <characteristic type=\"CM_Planner\">",
                          u"        <parm name=\"x\"/>", u"    </characteristic>",
                          u"</wap-provisioningdoc>"}));
    ASSERT_EQ(engine.Documents.size(), 1u);
    EXPECT_EQ(engine.Documents[0], NetworkConfigurationQuery());
    EXPECT_EQ(engine.Flags[0], platform::CFGFLAG_PROCESS);
}

TEST_F(ProvisioningHelpersTest, RefusedDocumentGivesNoAnswer) {
    engine.Answer = platform::E_FAIL;
    std::u16string result = u"untouched";
    EXPECT_FALSE(ProcessConfigXML(u"<wap-provisioningdoc/>", &result));
    // The caller's string is left as it was when the engine refuses the document.
    EXPECT_EQ(result, u"untouched");
    EXPECT_EQ(DumpNetworkConfiguration(), std::nullopt);
}

TEST_F(ProvisioningHelpersTest, TimeElapsedCountsAWrapAsElapsed) {
    struct Case {
        const char* name;
        platform::DWORD since;  // how long before now the start tick was taken
        platform::DWORD ms;
        bool elapsed;
    };
    // The start tick lies `since` ms before now, and elapsed needs strictly more than ms: 0x80
    // after 0x80 is not elapsed, but 0x81 is.
    const Case cases[] = {
        {"exactly the time is not more than it", 0x80, 0x80, false},
        {"one more", 0x81, 0x80, true},
        {"nothing passed", 0, 0, false},
    };
    const platform::DWORD now = platform::GetTickCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeElapsed(now - c.since, c.ms), c.elapsed);
    }

    // 256 ms later the counter has wrapped: that counts as elapsed, whatever the time.
    phone.AdvanceBy(0x100);
    // Confirms the counter now reads below the start tick before the wrap rule is checked.
    ASSERT_LT(platform::GetTickCount(), now);
    // Only 256 ms have passed, far under 60000, yet a current tick below the start counts as
    // elapsed.
    EXPECT_TRUE(TimeElapsed(now, 60000));
}

TEST_F(ProvisioningHelpersTest, HideWithoutShowDoesNothing) {
    HideWaitCursor();
    EXPECT_EQ(Cursor().hideCount, 0);
    EXPECT_EQ(Cursor().current, 0u);

    ShowWaitCursor();
    EXPECT_TRUE(Cursor().WaitCursorShown());
    // The second hide finds nothing shown and is ignored, so hideCount stays at one per show.
    HideWaitCursor();
    HideWaitCursor();
    EXPECT_FALSE(Cursor().WaitCursorShown());
    EXPECT_EQ(Cursor().hideCount, 1);
}

TEST_F(ProvisioningHelpersTest, ShowWithoutALoadableCursorDoesNothing) {
    // With the cursor failing to load once, the show records nothing and the following hide has
    // nothing to undo.
    phone.Faults().Set("LoadCursor", 1);
    ShowWaitCursor();
    HideWaitCursor();
    EXPECT_EQ(Cursor().showCount, 0);
    EXPECT_EQ(Cursor().hideCount, 0);
}

TEST_F(ProvisioningHelpersTest, OemInfoIsEmptyWhenTheCallFails) {
    EXPECT_FALSE(GetOEMInfo().empty());
    phone.Faults().Set("SystemParametersInfo", 1);
    EXPECT_EQ(GetOEMInfo(), u"");
}

// Each handled message moves time on by 100 ms: the delay must keep pumping until the
// time has passed. It starts 256 ms before the tick counter wraps and must end after it.
TEST_F(ProvisioningHelpersTest, DelayPumpsMessagesUntilTheTimeHasPassedAcrossTheWrap) {
    constexpr platform::UINT kStep = platform::WM_USER + 1;
    platform::MessageLoop& loop = *platform::Sys().loop;
    int handled = 0;
    const platform::HWND window = loop.CreateWindowHandle(
        [&](platform::UINT msg, platform::WPARAM,
            platform::LPARAM) -> std::optional<platform::LRESULT> {
            if (msg != kStep) return std::nullopt;
            ++handled;
            platform::Sys().clock->Sleep(100);  // on the main thread: moves virtual time
            return 0;
        },
        u"Probe", u"");
    for (int i = 0; i < 6; ++i) loop.PostMessage(window, kStep, 0, 0);

    // Six messages at 100 ms each carry time to 600 ms, past the 500 ms asked for; 0xFFFFFF00 +
    // 600 wraps in 32 bits to 344.
    DelayWithMessages(500, false);

    EXPECT_EQ(handled, 6);
    EXPECT_EQ(platform::GetTickCount(), 0xFFFFFF00u + 600u);
    loop.DestroyWindowHandle(window);
}

// Nothing else moves virtual time here: the delay must, and the timers that fall due
// during it must run on the way.
TEST_F(ProvisioningHelpersTest, DelayAloneMovesVirtualTimeAndRunsDueTimers) {
    platform::MessageLoop& loop = *platform::Sys().loop;
    int fired = 0;
    // Due every 100 ms, so a 250 ms delay passes its 100 and 200 ms marks and fires it twice.
    const platform::TimerId timer = loop.SetTimer(100, [&] { ++fired; });
    const platform::DWORD start = platform::GetTickCount();

    DelayWithMessages(250, true);

    EXPECT_EQ(fired, 2);
    // Time moves by exactly the 250 ms asked for, not on to the next timer at 300.
    EXPECT_EQ(platform::GetTickCount() - start, 250u);
    // Killed before `fired`, which the callback captures by reference, goes out of scope.
    loop.KillTimer(timer);
}

}  // namespace
