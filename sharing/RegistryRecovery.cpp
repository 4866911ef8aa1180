/*
 * Rolls back the values a registry recorder still holds and reports its damaged backup files.
 * RollBackLeftovers asks the recorder to write every entry back, checks each entry against the
 * live registry with IsBack, forgets only the ones that match and then saves the backup.
 * ReportDamagedBackups merges the damage lists of several recorders into one message, given in
 * English and translated. RecoverRegistryAtStartup runs, in this order, the owed key removals, the
 * program-wide recorder's leftovers, and the damage report for that recorder and the connection
 * manager's.
 */
#include "sharing/RegistryRecovery.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "platform/Text.h"
#include "settings/RegistryRecorder.h"

namespace {

// Compares characters after toupper. Casting to unsigned char keeps negative char values out of
// toupper.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool IsBack(const TZLVNRegistryEntry& entry) {
    // The rollback sets this one to 1 on purpose.
    if (EqualsIgnoringCase(entry.Path, kRollbackRouterSwitch)) return true;
    // A value counts as back when its recorded state is live again. One that did not exist must
    // now be absent. One that did exist must read with the same type and the same bytes, so an
    // unreadable value is not back.
    if (!entry.Existed) return !RegValueExists(entry.Path);
    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    return RegReadState(entry.Path, &type, &data) == RegValueState::Read && type == entry.ValueType &&
           data == entry.Data;
}

// One line per damaged file, built from the given texts; "%s" in them is filled in order.
std::u16string Fill(std::u16string text, std::initializer_list<std::u16string> values) {
    // `from` moves past each inserted value, so a "%s" inside a value is never filled. Values
    // beyond the placeholders are dropped, and placeholders beyond the values stay as "%s".
    size_t from = 0;
    for (const std::u16string& value : values) {
        const size_t at = text.find(u"%s", from);
        if (at == std::u16string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::u16string FileNameOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

struct DamageTexts {
    std::u16string kept, notKept, folder, lost, unknown;
};

// Each damaged file first gets a line for how it was handled. Unless nothing was lost, it then
// gets the lost paths indented by two spaces, or the unknown-names line for a non-folder with no
// known paths. A folder with no paths adds nothing more.
std::u16string DamageLines(const std::vector<TZLVNBackupDamage>& damage, const DamageTexts& t) {
    std::u16string lines;
    for (const TZLVNBackupDamage& d : damage) {
        const std::u16string file = FileNameOf(d.File);
        const std::u16string used = platform::Widen(std::to_string(d.Used));
        if (d.Folder) lines += Fill(t.folder, {file}) + u"\n";
        else if (!d.KeptAs.empty()) lines += Fill(t.kept, {file, FileNameOf(d.KeptAs), used}) + u"\n";
        else lines += Fill(t.notKept, {file, used}) + u"\n";
        if (d.NothingLost) continue;
        if (d.LostPaths.empty() && !d.Folder) {
            lines += t.unknown + u"\n";
            continue;
        }
        if (!d.LostPaths.empty()) lines += t.lost + u"\n";
        for (const std::string& path : d.LostPaths) lines += u"  " + platform::Widen(path) + u"\n";
    }
    return lines;
}

}  // namespace

bool ReportDamagedBackups(std::initializer_list<TZLVNRegistryRecorder*> recorders) {
    std::vector<TZLVNBackupDamage> damage;
    TZLVNRegistryRecorder* reporter = nullptr;
    for (TZLVNRegistryRecorder* recorder : recorders) {
        if (!recorder) continue;
        // The first non-null recorder logs the message. Each recorder's damage list is cleared so
        // the same damage is not reported again.
        if (!reporter) reporter = recorder;
        damage.insert(damage.end(), recorder->Damage.begin(), recorder->Damage.end());
        recorder->Damage.clear();
    }
    if (damage.empty() || !reporter) return false;
    const DamageTexts english = {
        u"%s was damaged and has been kept as %s. Changes read from it and put back: %s.",
        u"%s was damaged and could not be kept aside. Changes read from it and put back: %s.",
        u"%s is a folder, not a file: nothing could be read from it.",
        u"Settings that may not have been put back:",
        u"The names of the settings that may not have been put back could not be read.",
    };
    const DamageTexts translated = {
        Translate("errors.undo_file_kept"),   Translate("errors.undo_file_not_kept"),
        Translate("errors.undo_file_folder"), Translate("errors.undo_lost"),
        Translate("errors.undo_lost_unknown"),
    };
    // Both texts are built from the same damage list, so the English and translated messages name
    // the same files and paths.
    reporter->LogError(
        Fill(u"Some phone settings an earlier session changed may not have been put back: the "
             u"record of them was damaged.\n%s",
             {DamageLines(damage, english)}),
        Fill(Translate("errors.undo_damaged"), {DamageLines(damage, translated)}), 0);
    return true;
}

bool RollBackLeftovers(TZLVNRegistryRecorder& recorder, const std::u16string& why) {
    // An empty recorder returns false with no log line and no save.
    if (recorder.Count() == 0) return false;
    recorder.LogInfo(why + u": rolling back " + platform::Widen(std::to_string(recorder.Count())) +
                         u" values",
                     0);
    recorder.Rollback();
    // A value the rollback could not write back stays recorded, backup file included, so
    // that a later rollback (at the latest the next start-up's) still gives it back.
    std::vector<std::string> back;
    for (const TZLVNRegistryEntry& entry : recorder.Entries)
        if (IsBack(entry)) back.push_back(entry.Path);
    // When every entry is back, the whole record is cleared. Otherwise only the matching entries
    // are forgotten: with 5 entries and 4 back, one stays and "1" is logged.
    if (back.size() == recorder.Entries.size()) {
        recorder.Clear();
    } else {
        recorder.LogInfo(u"Values not given back, kept for a later rollback: " +
                             platform::Widen(std::to_string(recorder.Entries.size() - back.size())),
                         0);
        for (const std::string& path : back) recorder.Forget(path);
    }
    // Saved in both cases, so the backup file matches what is still recorded.
    recorder.SaveToFile();
    return true;
}

bool RecoverRegistryAtStartup() {
    TZLVNRegistryRecorder* recorder = RegistryRecorder();
    if (!recorder) return false;
    recorder->RemoveOwedKeys();
    const bool any = RollBackLeftovers(*recorder, u"Left by an earlier run");
    TZLVNConnMgr* connMgr = ConnMgr();
    // The connection manager's recorder is only reported here, not rolled back. Without a
    // connection manager, null is passed and skipped.
    ReportDamagedBackups({recorder, connMgr ? connMgr->Recorder.get() : nullptr});
    return any;
}
