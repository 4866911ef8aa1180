// What the harness's fault sweep and kill test found in the rollback of leftovers, each
// kept as the case that showed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "core/Logger.h"
#include "core/Object.h"
#include "core/RegistryHelpers.h"
#include "platform/Files.h"
#include "settings/BackupFile.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "tests/session/LeftSet.h"

namespace {

constexpr char kChanged[] = "HKLM\\Comm\\InternetSharing\\Extension";
constexpr char kAdded[] = "HKLM\\Comm\\InternetSharing\\Settings\\Added";

// Registry writes failing while the leftovers are rolled back must not lose the values
// the recorder held: they stay in the backup until a rollback gets them back.
TEST(LeftoverRollbackTest, AValueThatCouldNotBeWrittenBackStaysForTheNextRollback) {
    SessionPhone s;
    RegWriteString(kChanged, "ICSExt.dll");
    s.Before = SnapshotOutsideProgram();
    {
        TZLVNRegistryRecorder crashed;
        crashed.SetFileName(u"registry.backup");
        crashed.RecordValue(kChanged);
        crashed.RecordValue(kAdded);
        RegDeleteValue(kChanged);
        RegWriteDWord(kAdded, 1);
    }  // gone without a rollback, as in a crash

    s.phone.Faults().Set("RegSetValue", platform::sim::Faults::kAlways);
    {
        TZLVNRegistryRecorder next;
        next.SetFileName(u"registry.backup");
        EXPECT_TRUE(RollBackLeftovers(next, u"Left by an earlier run"));
        ASSERT_EQ(next.Count(), 1) << "only the deletion worked";
        EXPECT_EQ(next.Item(0)->Path, kChanged);
    }
    s.phone.Faults().Clear();

    TZLVNRegistryRecorder later;
    later.SetFileName(u"registry.backup");
    EXPECT_EQ(later.Count(), 1) << "the backup file kept what is not back yet";
    EXPECT_TRUE(RollBackLeftovers(later, u"Left by an earlier run"));
    EXPECT_EQ(later.Count(), 0);
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// A read failing while a value is recorded must not make it look absent: the rollback
// would then delete it. The change is not made instead, and the session's rollback
// leaves everything as it was.
class UnreadableValueTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableValueTest, IsLeftUnchangedAndNeverDeletedByTheRollback) {
    SessionPhone s;
    CreateOptions();
    CreateLogger();
    CreateRegistryRecorder();
    RegWriteString(kChanged, "ICSExt.dll");
    s.Before = SnapshotOutsideProgram();
    TZLVNObject engine;
    s.phone.Faults().Set(GetParam(), platform::sim::Faults::kAlways);
    engine.BeginRegistryUpdate();
    engine.RegWriteString(kChanged, "changed");
    engine.RegDeleteValue(kChanged);
    engine.EndRegistryUpdate();
    s.phone.Faults().Clear();
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    RegistryRecorder()->Rollback();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});

    engine.RegWriteString(kChanged, "changed");
    EXPECT_EQ(RegReadString(kChanged, ""), "changed") << "readable again: recorded and changed";
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    DestroyRegistryRecorder();
    DestroyLogger();
    DestroyOptions();
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableValueTest, ::testing::Values("RegOpenKey", "RegQueryValue"));

// The ad-hoc network a session creates on a Wi-Fi target goes at its stop; after a crash
// the next start-up removes it.
TEST(LeftNetworkTest, TheNextStartUpRemovesTheNetworkACrashedSessionCreated) {
    SessionPhone s;
    s.StartUp();
    TZLVNProfile* profile = s.AddProfile("P", "Cellular Line", "TNETW12511");
    for (const TZLVNOptionDef* row : {&OptWifiNetworkEncryption, &OptWifiNetworkName}) {
        TZLVNOption* option = profile->GetOption(*row);
        if (!option) option = Options()->GetOption(*row);
        if (row == &OptWifiNetworkName)
            option->SetString("Zelvanet");
        else
            option->SetBool(false);
    }
    Options()->Save();
    ASSERT_TRUE(TCPIP()->Connect("P"));
    ASSERT_FALSE(RegListSubkeys("HKLM\\Comm\\WiFi\\AdHoc").empty()) << "the session made its network";
    s.Crash();

    s.StartUp();
    EXPECT_TRUE(RegListSubkeys("HKLM\\Comm\\WiFi\\AdHoc").empty());
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// An undo file damaged while the phone stays changed: every whole record is put back,
// the file is kept aside, and the user gets one message naming what may not be back.
// Three values per file: one changed, one added, one deleted.
struct UndoFile {
    const char16_t* Name;
    const char16_t* Recorder;  // the backup file of the recorder that reads it
    bool Journal;
    std::string Root;
};

struct Damage {
    const char* Name;
    // The damaged image from the whole one; `second` is where its second record starts
    // and `type` where that record's value type lies. None: a folder in its place.
    std::string (*Apply)(const std::string& image, size_t second, size_t type);
    // How many of the three values are back afterwards, from a backup file / a journal.
    int Back;
    int JournalBack;
};

uint32_t U32At(const std::string& image, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(image[at + i])) << (8 * i);
    return value;
}

std::string PutU32(std::string image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
    return image;
}

const Damage kDamages[] = {
    {"random bytes", [](const std::string& image, size_t, size_t) {
         std::mt19937 random(7);
         std::string out(image.size(), '\0');
         for (char& c : out) c = static_cast<char>(random());
         return out;
     }, 0, 0},
    {"empty", [](const std::string&, size_t, size_t) { return std::string(); }, 0, 0},
    {"zeroed", [](const std::string& image, size_t, size_t) { return std::string(image.size(), '\0'); }, 0, 0},
    {"cut in half", [](const std::string& image, size_t, size_t) { return image.substr(0, image.size() / 2); }, 1, 1},
    {"one byte flipped", [](const std::string& image, size_t, size_t type) {
         std::string out = image;
         out[type] ^= 0x10;
         return out;
     }, 2, 2},
    {"huge length", [](const std::string& image, size_t second, size_t) { return PutU32(image, second, 0xFFFFFFF0); },
     2, 2},
    {"count 0xFFFFFFFF", [](const std::string& image, size_t, size_t) { return PutU32(image, 0, 0xFFFFFFFF); }, 3, 2},
    {"a folder", nullptr, 0, 0},
};

class DamagedUndoFileTest : public ::testing::TestWithParam<std::tuple<UndoFile, Damage>> {};

TEST_P(DamagedUndoFileTest, PutsBackEveryWholeRecordKeepsTheFileAndSaysSo) {
    const auto& [file, damage] = GetParam();
    SessionPhone s;
    const std::string key = file.Root;
    const std::string changed = key + "\\Changed", added = key + "\\Added", deleted = key + "\\Deleted";
    RegWriteString(changed, "phone's own");
    RegWriteDWord(deleted, 7);
    s.Before = SnapshotOutsideProgram();
    {
        TZLVNRegistryRecorder crashed;
        crashed.SetFileName(file.Recorder);
        if (file.Journal) crashed.BeginUpdate();
        for (const std::string& path : {changed, added, deleted}) crashed.RecordValue(path);
        RegWriteString(changed, "session's");
        RegWriteDWord(added, 1);
        RegDeleteValue(deleted);
    }  // gone without a rollback, as in a crash

    platform::Files& files = *platform::Sys().files;
    const std::u16string path = files.ProgramFolder() + file.Name;
    std::string image;
    ASSERT_TRUE(files.ReadFile(path, &image));
    // Where the second record starts: after the count and the first entry, or after the
    // first journal record.
    const size_t second = file.Journal ? 4 + U32At(image, 0) + 4
                                       : 4 + 4 + U32At(image, 4) + 4 + 4 + U32At(image, 8 + changed.size() + 4) + 4;
    const size_t type = second + (file.Journal ? 4 : 0) + 4 + added.size();
    ASSERT_EQ(U32At(image, type - 4 - added.size()), added.size());
    std::string damaged;
    if (damage.Apply) {
        damaged = damage.Apply(image, second, type);
        ASSERT_TRUE(files.ReplaceFile(path, damaged));
    } else {
        ASSERT_TRUE(files.DeleteFile(path));
        ASSERT_TRUE(files.CreateDirectory(path));
    }

    s.StartUp();
    const int back = (RegReadString(changed, "") == "phone's own") + !RegValueExists(added) +
                     (RegReadDWord(deleted, 0) == 7);
    EXPECT_EQ(back, file.Journal ? damage.JournalBack : damage.Back);
    std::vector<std::string> messages;
    for (const std::string& line : s.Log)
        if (line.starts_with("(error) Some phone settings")) messages.push_back(line);
    ASSERT_EQ(messages.size(), 1u) << "one message";
    const std::string& message = messages[0];
    const std::string name = platform::Narrow(file.Name);
    EXPECT_NE(message.find(name), std::string::npos) << message;
    if (damage.Apply) {
        const std::u16string kept = path + u".damaged-1";
        std::string keptBytes;
        EXPECT_TRUE(files.ReadFile(kept, &keptBytes));
        EXPECT_EQ(keptBytes, damaged) << "kept as it was found";
        EXPECT_NE(message.find(name + ".damaged-1"), std::string::npos) << message;
    } else {
        EXPECT_TRUE(files.DirectoryExists(path)) << "a folder cannot be moved; it is left";
        EXPECT_NE(message.find("folder"), std::string::npos) << message;
    }
    if (back == 2 && RegValueExists(added)) {
        EXPECT_NE(message.find(added), std::string::npos) << "the path still legible: " << message;
    }
    s.ShutDown();
}

const UndoFile kUndoFiles[] = {
    {u"registry.backup", u"registry.backup", false, "HKLM\\Comm\\InternetSharing\\Probe"},
    {u"registry.backup.journal", u"registry.backup", true, "HKLM\\Comm\\InternetSharing\\Probe"},
    {u"registry_connmgr.backup", u"registry_connmgr.backup", false, "HKLM\\Comm\\ConnMgr\\Probe"},
};

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedUndoFileTest, ::testing::Combine(::testing::ValuesIn(kUndoFiles), ::testing::ValuesIn(kDamages)),
    [](const auto& info) {
        std::string name = platform::Narrow(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A second damaged file never overwrites the first one kept.
TEST(DamagedUndoFileTest, AnEarlierKeptFileIsNeverOverwritten) {
    SessionPhone s;
    platform::Files& files = *platform::Sys().files;
    const std::u16string path = files.ProgramFolder() + u"registry.backup";
    for (const char* garbage : {"first damage", "second damage"}) {
        ASSERT_TRUE(files.ReplaceFile(path, garbage));
        TZLVNRegistryRecorder next;
        next.SetFileName(u"registry.backup");
        EXPECT_EQ(next.Count(), 0);
    }
    std::string first, second;
    EXPECT_TRUE(files.ReadFile(path + u".damaged-1", &first));
    EXPECT_TRUE(files.ReadFile(path + u".damaged-2", &second));
    EXPECT_EQ(first, "first damage");
    EXPECT_EQ(second, "second damage");
    std::string now;
    ASSERT_TRUE(files.ReadFile(path, &now));
    EXPECT_EQ(now, std::string(4, '\0')) << "saved whole again, with what was read";
}

// A Wi-Fi session's network profile key that one removal at Disconnect could not delete
// stays owed until a later rollback or start-up deletes it.
class OwedRemovalTest : public ::testing::TestWithParam<bool> {};

TEST_P(OwedRemovalTest, TheProfileKeyGoesAtTheNextRollbackOrStartUp) {
    const bool atStartUp = GetParam();
    SessionPhone s;
    s.StartUp();
    TZLVNProfile* profile = s.AddProfile("P", "Cellular Line", "TNETW12511");
    for (const TZLVNOptionDef* row : {&OptWifiNetworkEncryption, &OptWifiNetworkName}) {
        TZLVNOption* option = profile->GetOption(*row);
        if (!option) option = Options()->GetOption(*row);
        if (row == &OptWifiNetworkName)
            option->SetString("Zelvanet");
        else
            option->SetBool(false);
    }
    Options()->Save();
    ASSERT_TRUE(TCPIP()->Connect("P"));
    const std::string network = "HKLM\\Comm\\WiFi\\AdHoc\\Zelvanet";
    ASSERT_TRUE(RegKeyExists(network));
    s.phone.Faults().Set("RegDeleteKey", platform::sim::Faults::kAlways);
    TCPIP()->Disconnect();
    s.phone.Faults().Clear();
    EXPECT_TRUE(RegKeyExists(network)) << "the removal failed";
    EXPECT_TRUE(std::any_of(s.Log.begin(), s.Log.end(), [](const std::string& line) {
        return line.find("still owed") != std::string::npos;
    }));
    EXPECT_EQ(RegistryRecorder()->OwedKeys, std::vector<std::string>{network});

    if (atStartUp) {
        s.Crash();
        s.StartUp();
    } else {
        RegistryRecorder()->Rollback();
    }
    EXPECT_FALSE(RegKeyExists(network));
    EXPECT_TRUE(RegistryRecorder()->OwedKeys.empty());
    s.ShutDown();
    s.StartUp();
    EXPECT_TRUE(RegistryRecorder()->OwedKeys.empty()) << "nothing owed is left on disk";
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(When, OwedRemovalTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AtStartUp" : "AtRollback"; });

}  // namespace
