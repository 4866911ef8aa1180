/*
 * Tests the start-up helpers that walk a list of engine objects. InitObjects calls Init on each
 * object in turn and shows one step line per object, and it stops after the first object whose
 * Init logs a fatal error. CreateObjects and DestroyObjects run descriptor tables through the
 * global object slots. A step display stub records every shown line and a probe object counts its
 * Init calls, so each test can check both what ran and what was shown. Log lines are captured by
 * attaching a LogCapture sink to the fixture's logger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestPhone.h"
#include "core/Lifecycle.h"
#include "platform/Text.h"
#include "settings/RegistryRecorder.h"

namespace {

// Keeps each step line narrowed to 8-bit text, so tests can compare the lines as a std::string
// vector.
class StepLines : public TZLVNStepDisplay {
  public:
    void ShowStep(const std::u16string& line) override { Lines.push_back(platform::Narrow(line)); }
    std::vector<std::string> Lines;
};

// An engine object whose Init either succeeds or reports a fatal error.
class ProbeObject : public TZLVNObject {
  public:
    // DisplayName gets the " Object" suffix, and that is the text the walk test's step lines show,
    // e.g. "Wifi Object :: Init".
    ProbeObject(const char* name, bool fails) : fails_(fails) {
        Name = name;
        DisplayName = std::string(name) + " Object";
    }
    void Init() override {
        ++InitCount;
        // LogFatal marks the object failed, and the walk reads that flag to decide whether to
        // stop.
        if (fails_) LogFatal(u"Could not initialize OSSVCS", u"OSSVCS fehlt");
    }
    int InitCount = 0;

  private:
    bool fails_;
};

class LifecycleTest : public CoreTestPhone {};

TEST_F(LifecycleTest, GetNameFallsBackToNameWhileDisplayNameIsUnknown) {
    struct Case {
        const char* name;
        const char* displayName;
        const char* expected;
    };
    // Only the literal "<unknown>" DisplayName counts as unset. Any other value, such as
    // "Keep-Alive", wins over Name, and with both names unset the result is "<unknown>" as well.
    const Case cases[] = {
        {"KeepAlive", "<unknown>", "KeepAlive"},
        {"KeepAlive", "Keep-Alive", "Keep-Alive"},
        {"<unknown>", "<unknown>", "<unknown>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.displayName);
        TZLVNObject object;
        object.Name = c.name;
        object.DisplayName = c.displayName;
        EXPECT_EQ(object.GetName(), c.expected);
    }
    // A default-constructed object starts with Name "<unknown>" and Failed clear.
    TZLVNObject fresh;
    EXPECT_EQ(fresh.Name, "<unknown>");
    EXPECT_EQ(fresh.GetName(), "<unknown>");
    EXPECT_FALSE(fresh.Failed);
}

TEST_F(LifecycleTest, FatalInitStopsTheWalkAndLeavesFailedClear) {
    ProbeObject first("Wifi", false), failing("Interfaces", true), after("TCP/IP", false);
    TZLVNBase* objects[] = {&first, &failing, &after};
    StepLines steps;
    LogCapture log;
    Logger()->SetSink(log.Sink());

    // The walk reports failure because the second object logged a fatal error. The third object is
    // never initialised, and no step line is shown for it.
    EXPECT_FALSE(InitObjects(&steps, objects));

    EXPECT_EQ(first.InitCount, 1);
    EXPECT_EQ(failing.InitCount, 1);
    EXPECT_EQ(after.InitCount, 0);
    // After the walk Failed is clear again. The walk sees the fatal from Init, but the flag is not
    // left set on the object.
    EXPECT_FALSE(failing.Failed);
    EXPECT_EQ(steps.Lines,
              (std::vector<std::string>{"Wifi Object :: Init", "Interfaces Object :: Init"}));
    // The fatal arrives as two lines, both with the object's Name as source and detail 0. The
    // English text, tagged "(fatal)", comes first at information kind, then the translated text at
    // fatal kind.
    EXPECT_EQ(log.Lines,
              (std::vector<CapturedLine>{
                  {"(fatal) Could not initialize OSSVCS", "Interfaces", lkInformation, 0},
                  {"OSSVCS fehlt", "Interfaces", lkFatal, 0},
              }));
}

TEST_F(LifecycleTest, InitObjectsSucceedsWhenEveryObjectDoes) {
    ProbeObject a("A", false), b("B", false);
    // Set before the walk to show that the flag is reset, so only a fatal logged during this Init
    // could fail the walk.
    a.Failed = true;  // a stale flag from earlier does not count
    TZLVNBase* objects[] = {&a, &b};
    // A null step display is accepted.
    EXPECT_TRUE(InitObjects(nullptr, objects));
    EXPECT_EQ(b.InitCount, 1);
    EXPECT_FALSE(a.Failed);
}

TEST_F(LifecycleTest, DescriptorsCreateOnceAndDestroyAnEmptySlotHarmlessly) {
    StepLines steps;
    // The same descriptor is listed twice. Creation goes by slot, so the second entry and the
    // second CreateObjects call both reuse the object already there.
    const TZLVNObjectInfo* twice[] = {&RegistryRecorderInfo, &RegistryRecorderInfo};

    CreateObjects(&steps, twice);
    TZLVNRegistryRecorder* created = RegistryRecorder();
    ASSERT_NE(created, nullptr);
    CreateObjects(&steps, twice);
    EXPECT_EQ(RegistryRecorder(), created);

    // Destroying the list twice: the first entry empties the slot, and the second entry finds it
    // empty without failing.
    DestroyObjects(&steps, twice);
    EXPECT_EQ(RegistryRecorder(), nullptr);

    // A step line is shown for every entry on every call, even when nothing is created or
    // destroyed, which gives four Create lines and two Destroy lines.
    EXPECT_EQ(steps.Lines, (std::vector<std::string>{
                               "Registry Recorder :: Create", "Registry Recorder :: Create",
                               "Registry Recorder :: Create", "Registry Recorder :: Create",
                               "Registry Recorder :: Destroy", "Registry Recorder :: Destroy"}));
}

}  // namespace
