// The session's own stops in the running program: the data cap and idle auto-off (a
// client there but moving nothing counts as idle) stop the session after the report that
// found them, say why once (and warn once at 90 % of the
// cap), log the reason, and the overview page's graph follows the traffic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "kit/Label.h"
#include "platform/Text.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "tests/face/FaceFixture.h"
#include "ui/QuestionForm.h"
#include "ui/UIBasic.h"

namespace {

struct StopCase {
    const char* name;
    uint32_t capMB, idleMinutes;
    uint32_t clientRate;    // 0: no client
    uint32_t quietUntilMs;  // the client (there from the start) moves nothing until then
    uint32_t runMs;
    bool stops;
    std::vector<std::string> messages;  // the questions shown, in order
    const char* logPart;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class SessionStopsTest : public facetest::FaceTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Every question is answered with its left key; its text is kept.
    void CollectQuestions() {
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([this](TQuestionForm& q) {
            questions.push_back(platform::Narrow(q.lblText->Caption()));
            q.PressLeftKey();
            CollectQuestions();
        });
    }
    std::vector<std::string> questions;
};

TEST_P(SessionStopsTest, StopsOnceAtItsLimitAndSaysWhy) {
    const StopCase& c = GetParam();
    PrepareCellularToWifi();
    Start([&] {
        AddProfile(1, "Cellular to Wifi", "Cellular Line", "TNETW12511", "3g-wifi");
        Options()->GetOption(OptSessionDataCap)->SetDWord(c.capMB);
        Options()->GetOption(OptSessionIdleOff)->SetDWord(c.idleMinutes);
    });
    ASSERT_TRUE(Face().PressProfileButton(1));
    ASSERT_EQ(TCPIP()->SessionState, ssRunning);
    CollectQuestions();
    // Half a second at a time, as the statistics cycle runs, with the program's own
    // threads keeping up.
    for (uint32_t ms = 0; ms < c.runMs; ms += 500) {
        if (c.clientRate && ms == 0) {
            platform::sim::net::ClientState laptop;
            laptop.name = "laptop";
            laptop.rate = c.quietUntilMs ? 0 : c.clientRate;
            // The network's key, as a device that joins it is given.
            laptop.key = Options()->GetOption(OptWifiNetworkKey)->AsString;
            ASSERT_TRUE(phone.Phone().Net().Network().JoinClient(laptop, nullptr));
        }
        if (c.clientRate && c.quietUntilMs && ms == c.quietUntilMs) {
            ASSERT_TRUE(phone.Phone().Net().Network().SetClientRate("laptop", c.clientRate));
        }
        phone.AdvanceBy(500);
        ProcessEvents();
    }
    phone.Pump();
    ProcessEvents();
    TZLVNQuestionDialog::ClearAnswersForTesting();

    EXPECT_EQ(TCPIP()->Active, !c.stops);
    EXPECT_EQ(questions, c.messages);
    if (c.logPart[0]) {
        bool said = false;
        for (const std::string& line : LogLines()) said = said || line.find(c.logPart) != std::string::npos;
        EXPECT_TRUE(said) << "a log line says why";
    }
    if (c.clientRate && !c.stops) {
        EXPECT_GT(Face().TrafficGraph.Graph().Count(), 10);
        EXPECT_GT(Face().TrafficGraph.Graph().Peak(), c.clientRate / 2.0) << "the graph follows the traffic";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SessionStopsTest,
    ::testing::Values(
        StopCase{"IdleWithoutClients", 0, 1, 0, 0, 65000, true,
                 {"Sharing was stopped because no device used it for 1 min."},
                 "No client used the shared network for 1 min: sharing stops"},
        StopCase{"IdleClientStopsIt", 0, 1, 20000, 70000, 65000, true,
                 {"Sharing was stopped because no device used it for 1 min."},
                 "No client used the shared network for 1 min: sharing stops"},
        StopCase{"TrafficBeforeTheLimitKeepsItRunning", 0, 1, 20000, 40000, 65000, false, {}, ""},
        StopCase{"DataCapWarnsThenStops", 1, 0, 20000, 0, 70000, true,
                 {"Sharing has used 90 % of its data cap of 1 MB.",
                  "Sharing was stopped because it reached the data cap of 1 MB."},
                 "Data cap of 1 MB reached: sharing stops"},
        StopCase{"NoLimits", 0, 0, 20000, 0, 70000, false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
