/*
 * Tests the logging and registry helpers of an engine object. Errors and fatals go out as two
 * lines, English first, with the object's Name as the source. Registry changes made between
 * BeginRegistryUpdate and EndRegistryUpdate are recorded by the registry recorder when one exists,
 * so its Rollback restores the earlier values. Each test uses one object whose Name and
 * DisplayName differ.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreTestPhone.h"
#include "core/Object.h"
#include "core/RegistryHelpers.h"
#include "settings/RegistryRecorder.h"

namespace {

class ObjectTest : public CoreTestPhone {
  protected:
    ObjectTest() {
        object.Name = "KeepAlive";
        object.DisplayName = "Keep-Alive";
    }
    TZLVNObject object;
};

TEST_F(ObjectTest, ErrorsAndFatalsWriteTheEnglishLineFirst) {
    struct Case {
        const char* name;
        std::function<void(TZLVNObject&)> call;
        std::vector<CapturedLine> lines;
        bool failed;
    };
    // An error's detail goes only on the translated line. In both cases the English line has
    // information kind and detail 0, and the kind is shown only as a text tag.
    const Case cases[] = {
        {"error keeps its detail on the translated line",
         [](TZLVNObject& o) { o.LogError(u"Ping failed", u"Ping fehlgeschlagen", 2); },
         {{"(error) Ping failed", "KeepAlive", lkInformation, 0},
          {"Ping fehlgeschlagen", "KeepAlive", lkError, 2}},
         false},
        {"fatal marks the object failed",
         [](TZLVNObject& o) { o.LogFatal(u"No driver", u"Kein Treiber"); },
         {{"(fatal) No driver", "KeepAlive", lkInformation, 0},
          {"Kein Treiber", "KeepAlive", lkFatal, 0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Logger()->SetSink(log.Sink());
        // Cleared for each case, so the fatal case's flag cannot carry over into a later case's
        // check.
        object.ClearFailed();
        c.call(object);
        EXPECT_EQ(log.Lines, c.lines);
        EXPECT_EQ(object.Failed, c.failed);
    }
}

// Every recorded change must reach the recorder before the registry changes: a rollback
// then brings back exactly what was there before.
TEST_F(ObjectTest, RecordedChangesRollBackToTheOldState) {
    const std::string value = "HKLM\\Comm\\ProbeAdapter\\Parms\\Mode";
    const std::string other = "HKLM\\Comm\\ProbeAdapter\\Parms\\Name";
    struct Case {
        const char* name;
        std::function<void(TZLVNObject&)> change;
    };
    // Each kind of write and both kinds of delete are tried on the same value, and each is
    // followed by a rollback.
    const Case cases[] = {
        {"dword", [&](TZLVNObject& o) { o.RegWriteDWord(value, 9); }},
        {"string", [&](TZLVNObject& o) { o.RegWriteString(value, "xy"); }},
        {"multi-string",
         [&](TZLVNObject& o) { o.RegWriteMultiString(value, std::string("a\0b", 3)); }},
        {"raw",
         [&](TZLVNObject& o) {
             const uint8_t bytes[] = {1, 2, 3};
             o.RegWriteRaw(value, platform::REG_BINARY, bytes, sizeof bytes);
         }},
        {"delete value", [&](TZLVNObject& o) { o.RegDeleteValue(value); }},
        {"delete key", [&](TZLVNObject& o) { o.RegDeleteKey("HKLM\\Comm\\ProbeAdapter\\Parms"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegWriteDWord(value, 1);
        ::RegWriteString(other, "keep");
        // Created after the starting values are written, so those values are the state a rollback
        // returns to.
        CreateRegistryRecorder();
        RegistryRecorder()->Persist = false;

        object.BeginRegistryUpdate();
        c.change(object);
        object.EndRegistryUpdate();
        // The rollback must bring back the old DWORD even after the whole Parms key was deleted.
        // The sibling value that the change did not touch must survive as well.
        RegistryRecorder()->Rollback();

        EXPECT_EQ(RegReadDWord(value, 0), 1u);
        EXPECT_EQ(RegReadString(other, ""), "keep");
        // The recorder is destroyed and the key removed, so the next case starts from the same
        // registry.
        DestroyRegistryRecorder();
        ::RegDeleteKey("HKLM\\Comm\\ProbeAdapter");
    }
}

// With no recorder the changes are still made, and the Begin and End calls do no harm.
TEST_F(ObjectTest, WithoutARecorderChangesAreMadeUnrecorded) {
    ASSERT_EQ(RegistryRecorder(), nullptr);
    object.BeginRegistryUpdate();
    object.RegWriteDWord("HKLM\\Comm\\ProbeAdapter\\Mode", 3);
    object.EndRegistryUpdate();
    EXPECT_EQ(RegReadDWord("HKLM\\Comm\\ProbeAdapter\\Mode", 0), 3u);
}

}  // namespace
