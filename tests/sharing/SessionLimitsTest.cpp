// The data cap and idle auto-off of a session: each answer once, at the right figure and
// time, across counter wraps and restarts of the source's counters.
#include "sharing/SessionLimits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One mebibyte; CapMB is counted in these, so a cap of 10 is 10485760 bytes.
constexpr uint32_t kMB = 1048576;

struct Step {
    uint32_t At;        // ms after the start
    uint32_t In, Out;   // the source's 32-bit counters
    uint32_t Clients = 1;
    uint64_t ClientBytes = 0;
};

struct Case {
    const char* Name;
    // A CapMB of 0 sets no cap, as the "no cap" case shows with nearly 4 GB moved.
    uint32_t CapMB, IdleMinutes;
    uint32_t StartTick;
    std::vector<Step> Steps;
    std::vector<TSessionStop> Expected;  // one answer per step
};

using S = TSessionStop;

// Bytes are counted as in plus out from the first sample. In the wrap case, 0xFFFFFFFF - 5 MB up
// to 5 MB is 10 MB plus one byte, over the cap with no warning given on the way. In the restart
// case, out falls from 504 to 5 MB, so 4 + 5 = 9 MB warns and 4 + 6 = 10 MB stops.
const Case kCases[] = {
    {"cap reached exactly", 10, 0, 1000,
     {{0, 0, 0}, {500, 9 * kMB, 0}, {1000, 9 * kMB, kMB - 1}, {1500, 9 * kMB, kMB}, {2000, 20 * kMB, kMB}},
     {S::None, S::DataCapWarning, S::None, S::DataCap, S::None}},
    {"warning at 90 percent, once", 10, 0, 1000,
     {{0, 0, 0}, {500, 9 * kMB - 1, 0}, {1000, 9 * kMB, 0}, {1500, 9 * kMB + 5, 0}},
     {S::None, S::None, S::DataCapWarning, S::None}},
    {"counter wrap across the cap", 10, 0, 1000,
     {{0, 0xFFFFFFFFu - 5 * kMB, 0}, {500, 0xFFFFFFFFu - kMB, 0}, {1000, 5 * kMB, 0}},
     {S::None, S::None, S::DataCap}},
    {"counts from the first sample, not from 0", 1, 0, 1000,
     {{0, 900 * kMB, 0}, {500, 900 * kMB + kMB / 2, 0}, {1000, 901 * kMB, 0}},
     {S::None, S::None, S::DataCap}},
    {"a restarted counter counts from 0 on", 10, 0, 1000,
     {{0, 0, 500 * kMB}, {500, 0, 504 * kMB}, {1000, 0, 5 * kMB}, {1500, 0, 6 * kMB}},
     {S::None, S::None, S::DataCapWarning, S::DataCap}},
    {"no cap", 0, 0, 1000, {{0, 0, 0}, {500, 0xFFFFFFF0u, 0}}, {S::None, S::None}},
    {"idle with nobody there", 0, 5, 1000,
     {{0, 0, 0, 0}, {299999, 0, 0, 0}, {300000, 0, 0, 0}, {600000, 0, 0, 0}},
     {S::None, S::None, S::Idle, S::None}},
    {"a client joining one tick before the limit restarts the count", 0, 5, 1000,
     {{0, 0, 0, 0}, {299999, 0, 0, 1}, {300000, 0, 0, 1}, {599998, 0, 0, 1}, {599999, 0, 0, 1}},
     {S::None, S::None, S::None, S::None, S::Idle}},
    {"clients that move nothing are idle", 0, 1, 1000,
     {{0, 0, 0, 2, 100}, {30000, 0, 0, 2, 100}, {60000, 0, 0, 2, 100}},
     {S::None, S::None, S::Idle}},
    {"traffic keeps it running", 0, 1, 1000,
     {{0, 0, 0, 1, 100}, {50000, 0, 0, 1, 200}, {100000, 0, 0, 1, 300}, {160000, 0, 0, 1, 300}},
     {S::None, S::None, S::None, S::Idle}},
    {"idle across a tick-count wrap", 0, 1, 0xFFFFFF00u,
     {{0, 0, 0, 0}, {59999, 0, 0, 0}, {60000, 0, 0, 0}},
     {S::None, S::None, S::Idle}},
    {"the first stop is the only one", 1, 1, 1000,
     {{0, 0, 0, 0}, {60000, kMB, 0, 0}, {120000, 2 * kMB, 0, 0}},
     {S::None, S::DataCap, S::None}},
};

TEST(SessionLimitsTest, EachStopComesOnceAtItsFigureAndTime) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(c.Steps.size(), c.Expected.size());
        TSessionLimits limits;
        // The cases expect idle time to run from the start or from the last step where the client
        // count or client bytes changed. In the joining case the count restarts at 299999, so the
        // stop comes at 299999 + 300000 = 599999. After any stop, every later cycle answers None.
        limits.Start(c.StartTick, c.CapMB, c.IdleMinutes);
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& step = c.Steps[i];
            TSessionSample sample;
            sample.HaveSource = true;
            sample.SourceIn = step.In;
            sample.SourceOut = step.Out;
            sample.Clients = step.Clients;
            sample.ClientBytes = step.ClientBytes;
            // Ticks wrap in 32 bits: in the wrap case, 0xFFFFFF00 + 60000 lands at 59744 and still
            // counts as 60000 ms.
            EXPECT_EQ(limits.Cycle(c.StartTick + step.At, sample), c.Expected[i]) << "step " << i;
        }
    }
}

TEST(SessionLimitsTest, ACycleWithoutTheSourceKeepsTheCount) {
    TSessionLimits limits;
    limits.Start(0, 1, 0);
    TSessionSample sample;
    sample.HaveSource = true;
    sample.SourceIn = 100;
    limits.Cycle(0, sample);
    // An empty sample between two with the source leaves the baseline of 100 in place, so the
    // later 100 + kMB counts exactly 1 MB and reaches the 1 MB cap.
    limits.Cycle(500, TSessionSample{});
    sample.SourceIn = 100 + kMB;
    EXPECT_EQ(limits.Cycle(1000, sample), TSessionStop::DataCap);
    EXPECT_EQ(limits.SessionBytes(), kMB);
}

}  // namespace
