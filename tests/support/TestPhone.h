#pragma once
// A throw-away simulated phone for one test: a temporary folder made from a named
// device profile, running on a virtual clock and virtual message loop, installed as
// platform::Sys() while the TestPhone lives and removed with it.
//
//   class FooTest : public ::testing::Test {
//   protected:
//       TestPhone phone;                 // "generic" profile, ticks start at kStartTick
//   };
//   TEST_F(FooTest, Bar) {
//       phone.Faults().Set("RegSetValue", 1);   // fail the next registry write
//       phone.AdvanceBy(30000);                  // fires due timers, in order
//   }
//
// Nothing here sleeps: time moves only through AdvanceBy.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/Types.h"
#include "platform/sim/Faults.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"

class TestPhone {
public:
    // Not zero, so that code mistaking tick 0 for "never" shows up.
    static constexpr platform::DWORD kStartTick = 0x00010000;

    // Throws std::runtime_error when the profile does not exist.
    explicit TestPhone(std::string_view profile = "generic",
                       platform::DWORD startTick = kStartTick);
    ~TestPhone();
    TestPhone(const TestPhone&) = delete;
    TestPhone& operator=(const TestPhone&) = delete;

    platform::sim::SimPhone& Phone() { return *phone_; }
    platform::sim::VirtualClock& Clock() { return *phone_->GetVirtualClock(); }
    platform::sim::VirtualMessageLoop& Loop() { return *phone_->GetVirtualLoop(); }
    platform::sim::Faults& Faults() { return phone_->Faults(); }
    platform::sim::SqliteRegistry& Registry() { return phone_->Registry(); }
    const std::filesystem::path& Root() const { return phone_->Root(); }

    // Moves virtual time on, running every timer that falls due on the way.
    void AdvanceBy(uint64_t ms) { Clock().AdvanceBy(ms); }
    // Handles queued posts, cross-thread sends and timers already due.
    void Pump() { Loop().ProcessMessages(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<platform::sim::SimPhone> phone_;
};
