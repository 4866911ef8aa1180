/*
 * Tests TZLVNRegistryRecorder. Before the program first changes a registry value, it keeps that
 * value's earlier state so Rollback can restore it. It saves these entries to a backup file so
 * that a later run can roll back after a run that ended without one. Changes go through a
 * TZLVNObject, which records before it writes. Inside BeginUpdate/EndUpdate batches, new entries
 * are appended to a journal file beside the backup, which is folded in by a whole save or by the
 * next load. The damage tests alter the backup and journal images byte by byte and check that only
 * the entries touched are lost.
 */
#include "settings/RegistryRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "SettingsPhone.h"
#include "core/Logger.h"

namespace {

const std::string kMode = "HKLM\\Comm\\Probe\\Parms\\Mode";
const std::string kName = "HKLM\\Comm\\Probe\\Parms\\Name";
const std::string kNew = "HKLM\\Comm\\Probe\\Parms\\Added";
// Rollback sets this value to 1 even when no entries are recorded, as the tests below expect.
const std::string kRouter = "HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter";

class RegistryRecorderTest : public SettingsPhone {
protected:
    // Builds the program-wide recorder that object writes go through; Init loads whatever its
    // backup file holds.
    RegistryRecorderTest() {
        CreateRegistryRecorder();
        recorder = RegistryRecorder();
        recorder->Init();
    }
    // Counts whole writes of the backup file, not journal appends.
    int BackupWrites() { return files->writes[recorder->FileName]; }
    // Durable writes to the journal: its creation with the first records, then appends.
    int JournalWrites(const std::u16string& journal) { return files->writes[journal] + files->appends[journal]; }
    int JournalAppends() { return JournalWrites(recorder->FileName + u".journal"); }
    bool JournalLeft() { return phoneFiles->FileExists(recorder->FileName + u".journal"); }
    std::vector<std::string> Paths(const TZLVNRegistryRecorder& r) {
        std::vector<std::string> paths;
        for (const TZLVNRegistryEntry& e : r.Entries) paths.push_back(e.Path);
        return paths;
    }
    // A second recorder on the same file, as the next run would load it.
    std::unique_ptr<TZLVNRegistryRecorder> NextRun() {
        auto next = std::make_unique<TZLVNRegistryRecorder>();
        next->Init();
        return next;
    }
    TZLVNRegistryRecorder* recorder = nullptr;
    TZLVNObject object;  // changes the registry through the program-wide recorder
};

// Only the first change records. The entry keeps the 1 from before object's first write, as four
// little-endian bytes of type REG_DWORD with Existed set. The second write uses a lower-case,
// space-padded spelling of the path. It matches the same entry because paths are compared trimmed
// and ignoring case.
TEST_F(RegistryRecorderTest, KeepsTheStateBeforeTheFirstChange) {
    RegWriteDWord(kMode, 1);
    object.RegWriteDWord(kMode, 2);
    object.RegWriteDWord("  hklm\\comm\\probe\\parms\\MODE ", 3);
    ASSERT_EQ(recorder->Count(), 1);
    EXPECT_EQ(recorder->Item(0)->Data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(recorder->Item(0)->ValueType, platform::REG_DWORD);
    EXPECT_EQ(recorder->Item(0)->Existed, 1u);
    EXPECT_EQ(recorder->Item(1), nullptr);
    EXPECT_EQ(BackupWrites(), 1) << "a value already recorded saves nothing again";
    // A next run loading the entry shows the first record reached the file.
    EXPECT_EQ(Paths(*NextRun()), std::vector<std::string>{kMode});
}

// Paths under the program's own settings key, in either root, in any case and including the key
// itself, are ignored by RecordValue and RecordKey. No backup file is ever created for them.
TEST_F(RegistryRecorderTest, NeverRecordsTheProgramsOwnSettings) {
    const char* paths[] = {
        "HKLM\\Software\\Quarnel\\Zelvanet\\LOGGER\\LEVEL",
        "  hkcu\\software\\quarnel\\zelvanet\\Language\\Language",
        "HKLM\\Software\\Quarnel\\Zelvanet",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        recorder->RecordValue(path);
        recorder->RecordKey(path);
    }
    EXPECT_EQ(recorder->Count(), 0);
    EXPECT_TRUE(files->writes.empty());
    EXPECT_FALSE(files->FileExists(recorder->FileName));
}

// Inside the batch, a string is overwritten by a DWORD, a binary value is deleted and a new value
// is added. Rollback restores the string and the binary value with their types, deletes the new
// value and sets the router flag to 1. Entries stay after a rollback, so a second round gives the
// same result, and the batch's flush suspension ends at zero.
TEST_F(RegistryRecorderTest, RollbackRestoresTheOldValuesEveryTime) {
    RegWriteString(kName, "phone");
    RegWriteRaw(kMode, platform::REG_BINARY, "\x01\x02\x03", 3);
    object.BeginRegistryUpdate();
    object.RegWriteDWord(kName, 7);
    object.RegDeleteValue(kMode);
    object.RegWriteString(kNew, "added");
    object.EndRegistryUpdate();
    // Written past the recorder, so it is never recorded; the rollback still resets it.
    RegWriteDWord(kRouter, 0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        recorder->Rollback();
        EXPECT_EQ(RegReadString(kName, "?"), "phone");
        platform::DWORD type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(RegReadRaw(kMode, &type, &bytes));
        EXPECT_EQ(type, platform::REG_BINARY);
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_FALSE(RegValueExists(kNew));
        EXPECT_EQ(RegReadDWord(kRouter, 0), 1u);
        EXPECT_EQ(recorder->Count(), 3);
        EXPECT_EQ(FlushSuspendCount(), 0u);
    }
}

// Each kind of recorded change must reach the registry with the expected type and bytes before
// Rollback restores "old". Clear between cases drops the entry so that the next case records "old"
// afresh.
TEST_F(RegistryRecorderTest, RecordedWritesChangeTheValueBeforeTheRollback) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool exists;
        platform::DWORD type;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"multi-string", [&] { object.RegWriteMultiString(kName, std::string("a\0bc", 4)); }, true,
         platform::REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        {"raw binary", [&] { object.RegWriteRaw(kName, platform::REG_BINARY, "\x09\x00\x08", 3); },
         true, platform::REG_BINARY, {9, 0, 8}},
        {"raw DWORD", [&] { object.RegWriteRaw(kName, platform::REG_DWORD, "\x2A\0\0\0", 4); },
         true, platform::REG_DWORD, {42, 0, 0, 0}},
        {"raw empty", [&] { object.RegWriteRaw(kName, platform::REG_NONE, nullptr, 0); }, true,
         platform::REG_NONE, {}},
        {"delete", [&] { object.RegDeleteValue(kName); }, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegWriteString(kName, "old");
        c.change();
        // Starts at a type no case expects, so a read that leaves it unchanged would show.
        platform::DWORD type = 0xFFFF;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(RegReadRaw(kName, &type, &bytes), c.exists);
        if (c.exists) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(bytes, c.bytes);
        }
        recorder->Rollback();
        EXPECT_EQ(RegReadString(kName, "?"), "old");
        recorder->Clear();
    }
}

// Destroying the recorder without a rollback stands for a run that ended abruptly. The new
// recorder's Init loads both entries in recording order. Its Rollback restores the old 1 and
// deletes the value that had not existed.
TEST_F(RegistryRecorderTest, TheNextRunRollsBackWhatACrashedRunChanged) {
    RegWriteDWord(kMode, 1);
    object.RegWriteDWord(kMode, 2);
    object.RegWriteDWord(kNew, 2);
    DestroyRegistryRecorder();  // the run ends without a rollback

    CreateRegistryRecorder();
    recorder = RegistryRecorder();
    RegistryRecorder()->Init();
    EXPECT_EQ(Paths(*RegistryRecorder()), (std::vector<std::string>{kMode, kNew}));
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadDWord(kMode, 0), 1u);
    EXPECT_FALSE(RegValueExists(kNew));
}

// Even with an empty recorder, Rollback writes the router flag back to 1.
TEST_F(RegistryRecorderTest, RollbackWithoutEntriesStillResetsTheRouterFlag) {
    RegWriteDWord(kRouter, 0);
    recorder->Rollback();
    EXPECT_EQ(RegReadDWord(kRouter, 0), 1u);
}

// Outside a batch each new entry saves the whole backup file at once, ten writes for ten values.
// Each nested BeginUpdate adds a flush suspension. Values already recorded add nothing, so closing
// the batch saves nothing. Extra EndUpdate calls leave UpdateDepth at zero.
TEST_F(RegistryRecorderTest, ABatchWritesNewValuesAheadAndSavesWholeOnlyWhatTheJournalLacks) {
    // A new value is on disk before its change, so a kill inside the batch loses nothing.
    for (int i = 0; i < 10; ++i) recorder->RecordValue(kMode + std::to_string(i));
    const int ahead = BackupWrites();
    EXPECT_EQ(ahead, 10);
    recorder->BeginUpdate();
    recorder->BeginUpdate();
    for (int i = 0; i < 10; ++i) recorder->RecordValue(kMode + std::to_string(i));
    EXPECT_EQ(FlushSuspendCount(), 2u);
    recorder->EndUpdate();
    recorder->LoadFromFile();  // waits while a batch is open
    EXPECT_EQ(recorder->Count(), 10);
    recorder->EndUpdate();
    EXPECT_EQ(BackupWrites(), ahead) << "values already recorded leave nothing to save";
    EXPECT_EQ(FlushSuspendCount(), 0u);
    recorder->EndUpdate();  // unbalanced: stays at 0, writes nothing new
    EXPECT_EQ(recorder->UpdateDepth, 0);
    EXPECT_EQ(JournalAppends(), 0) << "outside a batch the backup file is saved whole";

    // In a batch, each new value costs one journal append, and so does each RecordValues call with
    // any new path. Repeats add nothing, as does the kMode0 already in the list.
    recorder->BeginUpdate();
    recorder->RecordValue(kMode + "new");
    recorder->RecordValue(kMode + "new");
    const std::string several[] = {kMode + "a", kMode + "0", kMode + "b"};
    recorder->RecordValues(several);
    EXPECT_EQ(JournalAppends(), 2) << "one append per new value, or per list of them";
    recorder->EndUpdate();
    EXPECT_EQ(BackupWrites(), ahead) << "the journal already holds the batch's values";
    EXPECT_TRUE(JournalLeft());

    // A value dropped inside a batch is something a journal cannot say: saved whole.
    recorder->BeginUpdate();
    recorder->Forget(kMode + "a");
    recorder->RecordValue(kMode + "c");
    recorder->EndUpdate();
    EXPECT_EQ(JournalAppends(), 2);
    EXPECT_EQ(BackupWrites(), ahead + 1);
    EXPECT_FALSE(JournalLeft()) << "the whole save replaces the journal";
    // Ten values, plus new, a and b, less the forgotten a, plus c gives 13 entries.
    EXPECT_EQ(NextRun()->Count(), 13);
}

// The change follows the write-ahead, so a run killed anywhere inside a batch leaves every
// value it changed on disk; the next run loads them and its rollback restores them.
TEST_F(RegistryRecorderTest, ARunKilledInsideABatchLeavesEveryRecordedValue) {
    const std::string before = "HKLM\\Comm\\Probe\\Parms\\Before";  // saved outside the batch
    const std::string tree = "HKLM\\Comm\\Probe\\Tree";
    // loaded is the path list expected both before the kill and after the reload. A key deletion
    // records each value below the key, and Forget drops its path. Clear drops even the entry
    // saved before the batch.
    struct Case {
        const char* name;
        std::function<void()> batch;
        std::vector<std::string> loaded;
    } const cases[] = {
        {"values", [&] { object.RegWriteDWord(kMode, 2); object.RegWriteDWord(kNew, 2); },
         {before, kMode, kNew}},
        {"a key", [&] { object.RegDeleteKey(tree); }, {before, tree + "\\A", tree + "\\B"}},
        {"nested batches", [&] {
             object.BeginRegistryUpdate();
             object.RegWriteDWord(kMode, 2);
             object.EndRegistryUpdate();
             object.RegWriteDWord(kNew, 2);
         }, {before, kMode, kNew}},
        {"a value forgotten before the next", [&] {
             object.RegWriteDWord(kMode, 2);
             object.RegWriteDWord(kName, 2);
             RegistryRecorder()->Forget(kMode);
             object.RegWriteDWord(kNew, 2);
         }, {before, kName, kNew}},
        {"cleared before the next", [&] {
             object.RegWriteDWord(kMode, 2);
             RegistryRecorder()->Clear();
             object.RegWriteDWord(kNew, 2);
         }, {kNew}},
    };
    // Each round resets the values and records before outside the batch, so that entry sits in the
    // backup file. It then opens a batch that is never closed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {before, kMode, kName, tree + "\\A", tree + "\\B"})
            RegWriteDWord(path, 1);
        RegDeleteValue(kNew);
        object.RegWriteDWord(before, 2);
        object.BeginRegistryUpdate();
        c.batch();
        ASSERT_EQ(Paths(*RegistryRecorder()), c.loaded);
        RegistryRecorder()->UpdateDepth = 0;  // killed: no batch end, no save
        DestroyRegistryRecorder();
        while (FlushSuspendCount() > 0) ResumeRegFlush();

        // The new recorder's load takes entries from both files and folds the journal into the
        // backup, so a third run sees the same list.
        CreateRegistryRecorder();
        recorder = RegistryRecorder();  // the fixture's pointer went with the old one
        RegistryRecorder()->Init();
        EXPECT_EQ(Paths(*RegistryRecorder()), c.loaded);
        EXPECT_FALSE(JournalLeft()) << "the load folds the journal into the backup file";
        EXPECT_EQ(Paths(*NextRun()), c.loaded);
        RegistryRecorder()->Rollback();
        // kNew had not existed, so the rollback deletes it; every other loaded path returns to 1.
        for (const std::string& path : c.loaded) {
            if (path == kNew)
                EXPECT_FALSE(RegValueExists(path));
            else
                EXPECT_EQ(RegReadDWord(path, 9), 1u) << path;
        }
        // Empties the backup file so that the next round starts with no entries.
        RegistryRecorder()->Clear();
        RegistryRecorder()->SaveToFile();
    }
}

// A key goes only with every value below it in the backup, whatever the value's size;
// a backup that could not be made whole leaves the key as it is.
TEST_F(RegistryRecorderTest, AKeyIsRemovedOnlyWhenEveryValueBelowItIsBackedUp) {
    const std::string tree = "HKLM\\Comm\\Probe\\Proxy";
    // Sizes range from small to far above the read buffer, with one value in a subkey. Each byte
    // depends on the value's size, so the last byte shows whether a read was whole.
    const std::vector<std::pair<std::string, size_t>> values = {
        {tree + "\\Small", 4}, {tree + "\\Big", 16385}, {tree + "\\Huge", 100000}, {tree + "\\Sub\\Deep", 40000}};
    auto write = [&] {
        for (const auto& [path, size] : values) {
            std::vector<uint8_t> bytes(size);
            for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + size);
            RegWriteRaw(path, platform::REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
    };
    // RegReadState must return each value whole, including those above the read buffer, with the
    // right size and last byte.
    auto allThere = [&] {
        for (const auto& [path, size] : values) {
            platform::DWORD type = 0;
            std::vector<uint8_t> data;
            if (RegReadState(path, &type, &data) != RegValueState::Read || data.size() != size ||
                data[size - 1] != static_cast<uint8_t>((size - 1) * 7 + size))
                return false;
        }
        return true;
    };

    // A single injected failure at any step of walking or deleting the key makes RegDeleteKey
    // return false with every value still present. Clear and SaveToFile reset the recorder between
    // faults.
    for (const char* fault : {"RegEnumValue", "RegEnumKey", "RegOpenKey", "RegDeleteKey"}) {
        SCOPED_TRACE(fault);
        write();
        phone.Faults().Set(fault, 1);
        EXPECT_FALSE(object.RegDeleteKey(tree));
        phone.Faults().Clear();
        EXPECT_TRUE(allThere()) << "nothing deleted";
        recorder->Clear();
        recorder->SaveToFile();
    }

    write();
    // Without faults the tree goes, all four values are recorded with their full data, and a next
    // run's Rollback rebuilds the tree from them.
    EXPECT_TRUE(object.RegDeleteKey(tree));
    EXPECT_FALSE(RegKeyExists(tree));
    ASSERT_EQ(recorder->Count(), 4);
    auto next = NextRun();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(next->Item(i)->Data, recorder->Item(i)->Data) << "saved whole";
    next->Rollback();
    EXPECT_TRUE(allThere());
}

// A key removed for good that could not be removed is owed, on disk, until a rollback or
// the next run's removal gets it.
TEST_F(RegistryRecorderTest, AFailedRemovalStaysOwedUntilItSucceeds) {
    const std::string network = "HKLM\\Comm\\WiFi\\AdHoc\\Probe";
    RegWriteString(network + "\\DestId", "x");
    // Both removal attempts fail. The key is owed once in OwedKeys, is not recorded as an entry,
    // and the owed list survives into a next run.
    phone.Faults().Set("RegDeleteKey", 2);
    EXPECT_FALSE(object.RegRemoveKeyForGood(network));
    EXPECT_FALSE(object.RegRemoveKeyForGood(network)) << "owed once, not twice";
    EXPECT_EQ(recorder->OwedKeys, std::vector<std::string>{network});
    EXPECT_EQ(recorder->Count(), 0) << "a removal for good is not recorded";
    EXPECT_EQ(NextRun()->OwedKeys, std::vector<std::string>{network}) << "durable";

    // Rollback retries the owed removal, which fails on the single injected fault, so the key
    // stays owed on disk.
    phone.Faults().Set("RegDeleteKey", 1);
    recorder->Rollback();
    EXPECT_TRUE(RegKeyExists(network)) << "failed again: still owed";
    EXPECT_EQ(NextRun()->OwedKeys, std::vector<std::string>{network});

    // A fresh run's RemoveOwedKeys succeeds, which empties the owed list and deletes its file.
    // Removing a key that is already gone then counts as success.
    auto next = NextRun();
    EXPECT_TRUE(next->RemoveOwedKeys());
    EXPECT_FALSE(RegKeyExists(network));
    EXPECT_TRUE(NextRun()->OwedKeys.empty());
    EXPECT_FALSE(phoneFiles->FileExists(ProgramFile(u"registry.backup.owed")));
    EXPECT_TRUE(object.RegRemoveKeyForGood(network)) << "a key already gone is removed";
}

TEST_F(RegistryRecorderTest, RecordingAKeyBringsBackADeletedTree) {
    const std::string tree = "HKLM\\Software\\Quarnel";
    RegWriteDWord(tree + "\\Shell\\Flag", 5);
    RegWriteString(tree + "\\Shell\\Default", "unnamed");
    RegWriteString(tree + "\\Shell\\Sub\\Deep", "deep");
    RegWriteDWord(tree + "\\Zelvanet\\LOGGER\\LEVEL", 2);  // own settings: never recorded

    // Deleting Shell through object already recorded its three values with their old data.
    object.RegDeleteKey(tree + "\\Shell");
    EXPECT_FALSE(RegKeyExists(tree + "\\Shell"));
    // Recording the parent walks its subtree but adds nothing new: Shell is recorded already, and
    // the program's own settings below the parent are skipped. So no second save happens.
    recorder->RecordKey(tree);
    EXPECT_EQ(Paths(*recorder), (std::vector<std::string>{tree + "\\Shell\\Flag",
                                                          tree + "\\Shell\\Default",
                                                          tree + "\\Shell\\Sub\\Deep"}));
    EXPECT_EQ(BackupWrites(), 1) << "a key that adds nothing saves nothing";

    // Rollback recreates Shell with its Sub subkey, its named values and its unnamed value.
    recorder->Rollback();
    EXPECT_EQ(RegReadDWord(tree + "\\Shell\\Flag", 0), 5u);
    EXPECT_EQ(RegReadString(tree + "\\Shell\\Default", ""), "unnamed");
    EXPECT_EQ(RegReadString(tree + "\\Shell\\Sub\\Deep", ""), "deep");
    EXPECT_EQ(RegListSubkeys(tree + "\\Shell"),
              std::vector<std::string>{tree + "\\Shell\\Sub"});
}

// Forget finds the path trimmed and ignoring case, then moves the last entry into the gap instead
// of shifting, so C now sits at index 0. A missing path changes nothing.
TEST_F(RegistryRecorderTest, ForgetMovesTheLastEntryIntoTheGap) {
    for (const char* p : {"HKLM\\A\\V", "HKLM\\B\\V", "HKLM\\C\\V"}) recorder->RecordValue(p);
    recorder->Forget("hklm\\a\\v");
    EXPECT_EQ(Paths(*recorder), (std::vector<std::string>{"HKLM\\C\\V", "HKLM\\B\\V"}));
    recorder->Forget("HKLM\\Missing\\V");
    EXPECT_EQ(recorder->Count(), 2);
    EXPECT_EQ(recorder->IndexOf(" hklm\\b\\v "), 1);
    EXPECT_EQ(recorder->IndexOf("HKLM\\A\\V"), -1);
}

// An empty recorder saves only a four-byte count of zero.
TEST_F(RegistryRecorderTest, ClearedRecorderSavesACountOfZero) {
    recorder->RecordValue(kMode);
    recorder->Clear();
    recorder->SaveToFile();
    EXPECT_EQ(ReadProgramFile(u"registry.backup"), std::string(4, '\0'));
    EXPECT_EQ(NextRun()->Count(), 0);
}

// A run's entries all sit in the journal over an empty backup file: emptying the
// recorder removes the journal, and both files still say "nothing recorded".
TEST_F(RegistryRecorderTest, EmptyingJournaledEntriesOverAnEmptyBackupRemovesTheJournal) {
    recorder->Clear();
    recorder->SaveToFile();
    auto run = NextRun();  // loads the empty backup file
    // Whole writes of the backup so far; emptying journaled entries must not add any.
    const int whole = files->writes[run->FileName];
    run->BeginUpdate();
    const std::string values[] = {kMode, kName};
    run->RecordValues(values);
    run->EndUpdate();
    ASSERT_TRUE(JournalLeft());
    run->Clear();
    run->SaveToFile();
    EXPECT_EQ(files->writes[run->FileName], whole) << "no whole save";
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(ReadProgramFile(u"registry.backup"), std::string(4, '\0'));
    EXPECT_EQ(NextRun()->Count(), 0);

    // With entries in the backup file itself, emptying saves it whole.
    run->RecordValue(kMode);
    run->Clear();
    run->SaveToFile();
    EXPECT_EQ(files->writes[run->FileName], whole + 2);
    EXPECT_EQ(ReadProgramFile(u"registry.backup"), std::string(4, '\0'));
}

// With Persist off, entries live only in memory: Modified stays false and no file is written.
TEST_F(RegistryRecorderTest, WithoutPersistNothingIsWritten) {
    recorder->Persist = false;
    recorder->RecordValue(kMode);
    EXPECT_FALSE(recorder->Modified);
    EXPECT_TRUE(files->writes.empty());
}

// A recorder given its own file name keeps its own journal. After both batches end without
// closing, each file reloads only its own entry.
TEST_F(RegistryRecorderTest, TheTwoRecordersNeverShareAFile) {
    TZLVNRegistryRecorder connMgr;
    connMgr.SetFileName(u"registry_connmgr.backup");
    EXPECT_NE(connMgr.FileName, recorder->FileName);
    recorder->BeginUpdate();
    connMgr.BeginUpdate();
    recorder->RecordValue(kMode);
    connMgr.RecordValue(kName);
    EXPECT_EQ(JournalAppends(), 1);
    EXPECT_EQ(JournalWrites(ProgramFile(u"registry_connmgr.backup.journal")), 1);
    // Each batch added a flush suspension, so two resumes bring the counter back to zero.
    recorder->UpdateDepth = connMgr.UpdateDepth = 0;  // killed inside both batches
    ResumeRegFlush();
    ResumeRegFlush();
    EXPECT_EQ(Paths(*NextRun()), std::vector<std::string>{kMode});
    // Without Init, SetFileName alone is expected here to load that file's entries.
    TZLVNRegistryRecorder reloaded;
    reloaded.SetFileName(u"registry_connmgr.backup");
    EXPECT_EQ(Paths(reloaded), std::vector<std::string>{kName});
}

TEST_F(RegistryRecorderTest, FailuresLoseNothingThatCanBeKept) {
    // A value that cannot be read is not recorded: as absent, a rollback would delete it.
    RegWriteDWord(kMode, 1);
    // One failed query leaves kMode unrecorded, and the next attempt reads and records it.
    phone.Faults().Set("RegQueryValue", 1);
    recorder->RecordValue(kMode);
    EXPECT_EQ(recorder->Count(), 0);
    recorder->RecordValue(kMode);
    ASSERT_EQ(recorder->Count(), 1) << "readable again";
    EXPECT_EQ(recorder->Item(0)->Existed, 1u);

    // A backup file that could not be written stays due and goes out with the next save.
    files->failWrites = true;
    recorder->RecordValue(kName);
    // Modified stays true while the failed save is still due.
    EXPECT_TRUE(recorder->Modified);
    files->failWrites = false;
    // This save also carries kName, so all three entries reach the file.
    recorder->RecordValue(kNew);
    EXPECT_EQ(Paths(*NextRun()), (std::vector<std::string>{kMode, kName, kNew}));
}

TEST_F(RegistryRecorderTest, AJournalThatCannotBeWrittenFallsBackToAWholeSave) {
    recorder->BeginUpdate();
    phone.Faults().Set("ReplaceFile", 1);  // the journal's creation with its first record
    recorder->RecordValue(kMode);
    EXPECT_EQ(BackupWrites(), 1) << "the failed journal write is replaced by a whole save";
    // The journal was never created, so this value creates it with one write.
    recorder->RecordValue(kName);
    EXPECT_EQ(JournalAppends(), 1) << "the next value goes to the journal again";
    EXPECT_EQ(BackupWrites(), 1);

    // A journal that cannot be removed after a whole save adds nothing twice and is
    // never appended to again.
    recorder->EndUpdate();
    // The whole save for kNew cannot delete the journal, so it stays on disk. The next batch value
    // is then saved whole (3), which removes the stale journal instead of appending to it.
    phone.Faults().Set("DeleteFile", 1);
    recorder->RecordValue(kNew);
    EXPECT_EQ(BackupWrites(), 2);
    EXPECT_TRUE(JournalLeft());
    recorder->BeginUpdate();
    recorder->RecordValue(kRouter);
    EXPECT_EQ(JournalAppends(), 1);
    EXPECT_EQ(BackupWrites(), 3);
    EXPECT_FALSE(JournalLeft()) << "saved whole, and the stale journal removed";
    recorder->EndUpdate();
    // Each value appears once though kMode and kName sit in both the journal and the backup file.
    EXPECT_EQ(Paths(*NextRun()), (std::vector<std::string>{kMode, kName, kNew, kRouter}));
}

// A journal left by a kill inside a batch, after a backup file saved before the batch.
class DamagedJournalTest : public RegistryRecorderTest {
protected:
    // Records kMode outside a batch and keeps that backup image. It then records three values
    // inside a batch and keeps the journal image before EndUpdate folds it. The loop walks the
    // records, each a four-byte little-endian length, that many bytes and four more bytes, and
    // collects each record's end offset.
    DamagedJournalTest() {
        CreateOptions();
        CreateLogger();
        // Sets damaged whenever a logged message contains "damaged", so tests can see that damage
        // was reported.
        Logger()->SetSink([this](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
            if (text.find(u"damaged") != std::u16string::npos) damaged = true;
        });
        recorder->RecordValue(kMode);
        backup = ReadProgramFile(u"registry.backup");
        RegWriteString(kName, "phone");
        recorder->BeginUpdate();
        for (const std::string& path : {kName, kNew, kRouter}) recorder->RecordValue(path);
        journal = ReadProgramFile(u"registry.backup.journal");
        for (size_t at = 0; at + 4 <= journal.size();) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(journal[at + i])) << (8 * i);
            at += 4 + length + 4;
            recordEnds.push_back(at);
        }
        recorder->EndUpdate();
    }
    ~DamagedJournalTest() override { DestroyLogger(); }
    // Entries the next run loads from the backup file and this journal image; what it
    // kept aside is in `kept` (and then removed, so that every load starts alike).
    int Loaded(const std::string& image) {
        WriteProgramFile(u"registry.backup", backup);
        WriteProgramFile(u"registry.backup.journal", image);
        damaged = false;
        const int count = NextRun()->Count();
        const std::u16string keptName = ProgramFile(u"registry.backup.journal.damaged-1");
        keptFile = phoneFiles->FileExists(keptName);
        kept = ReadProgramFile(u"registry.backup.journal.damaged-1");
        // Deleting the kept copy means the next load's copy again takes the name ending in -1.
        phoneFiles->DeleteFile(keptName);
        return count;
    }
    std::string backup;
    std::string journal;
    std::vector<size_t> recordEnds;
    bool damaged = false;
    bool keptFile = false;
    std::string kept;
};

TEST_F(DamagedJournalTest, ACutKeepsEveryWholeRecordAndTheFile) {
    ASSERT_EQ(recordEnds.size(), 3u);
    ASSERT_EQ(recordEnds.back(), journal.size());
    // The intact journal gives four entries, kMode from the backup file and three records, with
    // nothing kept aside.
    EXPECT_EQ(Loaded(journal), 4);
    EXPECT_FALSE(keptFile);
    for (size_t cut = 0; cut < journal.size(); ++cut) {
        SCOPED_TRACE(cut);
        // upper_bound counts the record ends at or before cut. A cut exactly at recordEnds[0]
        // keeps one record, and one byte short of it keeps none.
        const int whole = static_cast<int>(
            std::upper_bound(recordEnds.begin(), recordEnds.end(), cut) - recordEnds.begin());
        EXPECT_EQ(Loaded(journal.substr(0, cut)), 1 + whole);
        // Created whole and appended to in single synced writes, a journal ends on a
        // record boundary; a cut elsewhere, or an empty file, is damage.
        const bool onBoundary = cut > 0 && std::binary_search(recordEnds.begin(), recordEnds.end(), cut);
        EXPECT_EQ(damaged, !onBoundary);
        EXPECT_EQ(keptFile, !onBoundary);
        if (keptFile) {
            EXPECT_EQ(kept, journal.substr(0, cut)) << "kept as it was found";
        }
        EXPECT_FALSE(JournalLeft());
    }
    // A power loss can leave the last append's room in the file as zeros.
    EXPECT_EQ(Loaded(journal.substr(0, recordEnds[1]) + std::string(40, '\0')), 3);
    EXPECT_FALSE(damaged);
    EXPECT_FALSE(keptFile);
    // Zeros from the start are no append's room: the first records came in whole.
    EXPECT_EQ(Loaded(std::string(journal.size(), '\0')), 1);
    EXPECT_TRUE(damaged);
}

// Any single flipped byte, in a length, a body or the trailing four bytes, is detected and
// reported, and the image is kept aside exactly as it was found.
TEST_F(DamagedJournalTest, DamageCostsOnlyTheRecordItTouches) {
    for (size_t at = 0; at < journal.size(); ++at) {
        SCOPED_TRACE(at);
        std::string image = journal;
        image[at] = static_cast<char>(image[at] ^ 0x5A);
        EXPECT_EQ(Loaded(image), 3) << "the backup file's entry and the two records not touched";
        EXPECT_TRUE(damaged);
        EXPECT_EQ(kept, image);
    }
    // Garbage between whole records, and a huge length field.
    EXPECT_EQ(Loaded(journal.substr(0, recordEnds[0]) + "garbage" + journal.substr(recordEnds[0])), 4);
    EXPECT_TRUE(damaged);
    std::string huge = journal;
    // An impossible length in the second record loses only that record, and the third is still
    // found.
    for (int i = 0; i < 4; ++i) huge[recordEnds[0] + i] = '\xFF';
    EXPECT_EQ(Loaded(huge), 3);
    EXPECT_TRUE(damaged);
}

TEST_F(DamagedJournalTest, TheBackupFileWinsOverAJournalRecordOfTheSamePath) {
    // The backup file saved after the journal was written, and the journal not removed.
    WriteProgramFile(u"registry.backup", backup);
    // An empty journal, so the run below loads only the backup file's kMode.
    WriteProgramFile(u"registry.backup.journal", "");
    RegWriteString(kName, "newer");
    {
        TZLVNRegistryRecorder run;
        run.Init();
        run.RecordValue(kName);
    }
    // The backup now holds kMode and kName with the value "newer". The journal image also has
    // kName, recorded when the value was "phone".
    backup = ReadProgramFile(u"registry.backup");
    EXPECT_EQ(Loaded(journal), 4);
    auto next = NextRun();
    EXPECT_EQ(Paths(*next), (std::vector<std::string>{kMode, kName, kNew, kRouter}));
    RegWriteString(kName, "changed");
    next->Rollback();
    EXPECT_EQ(RegReadString(kName, ""), "newer") << "the backup file's memory of it";
}

// A file cut anywhere, or with a count, length or size that runs past its end, keeps the
// entries read completely and drops the rest.
class DamagedBackupTest : public RegistryRecorderTest {
protected:
    DamagedBackupTest() {
        RegWriteString(kName, "phone");  // entry 1: 12 bytes of data
        recorder->RecordValue(kName);
        recorder->RecordValue(kNew);  // entry 2: did not exist, no data
        image = ReadProgramFile(u"registry.backup");
        // firstEnd is the four-byte count plus the first entry: a path length and the path, a
        // four-byte field, the four-byte data size, 12 data bytes and a closing four-byte field.
        // The 12 bytes are "phone" and its NUL in UTF-16.
        firstEnd = 4 + 4 + kName.size() + 4 + 4 + 12 + 4;
    }
    size_t Loaded(const std::string& bytes) {
        WriteProgramFile(u"registry.backup", bytes);
        return NextRun()->Count();
    }
    static void PutU32(std::string* image, size_t offset, uint32_t value) {
        // Writes value little-endian over four bytes at offset.
        for (int i = 0; i < 4; ++i) (*image)[offset + i] = static_cast<char>(value >> (8 * i));
    }
    std::string image;
    size_t firstEnd = 0;
};

TEST_F(DamagedBackupTest, TruncationAtEveryByteKeepsTheCompleteEntries) {
    const size_t secondEnd = firstEnd + 4 + kNew.size() + 4 + 4 + 4;
    ASSERT_EQ(image.size(), secondEnd + 2 * 4 + 4 + 4) << "two checks, the count and the tag";
    ASSERT_EQ(Loaded(image), 2u);
    for (size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A cut before firstEnd keeps nothing, and a cut between the two ends keeps the first
        // entry. A cut at or past secondEnd keeps both, even with the trailer cut.
        EXPECT_EQ(Loaded(image.substr(0, cut)), cut >= secondEnd ? 2u : cut >= firstEnd ? 1u : 0u);
    }
    // An older build's file has no checks and reads whole.
    std::string older = image.substr(0, secondEnd);
    EXPECT_EQ(Loaded(older), 2u);
    // The older image loads whole, so it is left as it was.
    EXPECT_EQ(ReadProgramFile(u"registry.backup"), older) << "a whole file is not rewritten";
}

// Each byte of the file flipped in turn: never an entry with a wrong path or value, and
// only the entry the flip touched is lost.
TEST_F(DamagedBackupTest, AFlippedByteCostsOnlyTheEntryItTouches) {
    auto original = NextRun();
    for (size_t at = 0; at < image.size(); ++at) {
        SCOPED_TRACE(at);
        std::string damaged = image;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        WriteProgramFile(u"registry.backup", damaged);
        auto next = NextRun();
        // firstEnd + (size - firstEnd - 16) is just size - 16. A flip in the count or in the
        // 16-byte trailer may leave both entries, and any other flip at most one. EXPECT_GE shows
        // that at least one entry always survives.
        const size_t expected = at < 4 || at >= firstEnd + (image.size() - firstEnd - 16) ? 2u : 1u;
        EXPECT_GE(next->Count(), 1);
        EXPECT_LE(static_cast<size_t>(next->Count()), expected);
        // Every loaded entry must match the undamaged run's entry of the same path.
        for (const TZLVNRegistryEntry& entry : next->Entries) {
            const int i = original->IndexOf(entry.Path);
            ASSERT_GE(i, 0) << entry.Path;
            EXPECT_EQ(entry.Data, original->Item(i)->Data);
            EXPECT_EQ(entry.ValueType, original->Item(i)->ValueType);
        }
    }
}

TEST_F(DamagedBackupTest, HugeFieldsAreNeverTrusted) {
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        size_t kept;
    };
    // An oversized count still keeps the two entries actually present. An oversized length or size
    // keeps only the entries before the damaged one.
    const Case cases[] = {
        {"count", 0, 0xFFFFFFFF, 2},
        {"first path length", 4, 0xFFFFFFFF, 1},
        {"first data size", 4 + 4 + kName.size() + 4, 0xFFFFFFF0, 1},
        {"second path length", firstEnd, 0x7FFFFFFF, 1},
        {"second data size", firstEnd + 4 + kNew.size() + 4, 0xFFFFFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = image;
        PutU32(&damaged, c.offset, c.value);
        EXPECT_EQ(Loaded(damaged), c.kept);
    }
}

// A save is staged in registry.backup.tmp before it replaces the backup. A whole staged file wins
// over a cut backup, and a cut staged file loses to a whole backup. Either way the staged file is
// removed, and the copy chosen becomes the backup file.
TEST_F(DamagedBackupTest, AnInterruptedSaveFallsBackToTheWholeCopy) {
    const std::u16string pending = u"registry.backup.tmp";
    EXPECT_FALSE(phoneFiles->FileExists(ProgramFile(pending))) << "removed after each save";
    std::string older = image.substr(0, firstEnd);  // the state before the last record
    // older keeps only the first entry, so its count is set to 1 to make it whole.
    PutU32(&older, 0, 1);
    struct Case {
        const char* name;
        std::string staged;
        std::string main;
        size_t kept;
    };
    const Case cases[] = {
        {"crash while rewriting the backup", image, image.substr(0, 10), 2},
        {"crash while staging", image.substr(0, firstEnd + 3), older, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProgramFile(pending, c.staged);
        EXPECT_EQ(Loaded(c.main), c.kept);
        EXPECT_FALSE(phoneFiles->FileExists(ProgramFile(pending)));
        EXPECT_EQ(NextRun()->Count(), c.kept) << "the whole copy is now the backup file";
    }

    // A save that fails part-way leaves the previous backup file whole.
    WriteProgramFile(u"registry.backup", image);
    auto run = NextRun();
    // The failing replace during the save for kMode leaves the backup image byte for byte as it
    // was, still with two entries.
    phone.Faults().Set("ReplaceFile", 1);
    run->RecordValue(kMode);
    EXPECT_EQ(ReadProgramFile(u"registry.backup"), image);
    EXPECT_EQ(NextRun()->Count(), 2u);
}

}  // namespace
