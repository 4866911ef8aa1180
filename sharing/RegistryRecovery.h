#pragma once
// Giving the phone its own settings back from what a registry recorder still holds: at
// start-up what a crashed, killed or powered-off run left in the backup file, at the
// close of the program what the engine changed outside a session. Main thread only.
#include <initializer_list>
#include <string>

class TZLVNRegistryRecorder;

// Writes every recorded value back, then forgets the entries that are back and saves
// the backup, so a later run does not restore values the user has changed since; an
// entry whose value could not be written back stays for the next rollback. True when the
// recorder held anything.
bool RollBackLeftovers(TZLVNRegistryRecorder& recorder, const std::u16string& why);

// Tells the user in one message about every damaged backup file these recorders met
// (null ones skipped) and forgets them. True when there was something to tell.
bool ReportDamagedBackups(std::initializer_list<TZLVNRegistryRecorder*> recorders);

// Start-up, right after the program-wide recorder's Init has loaded its backup and
// before any other engine object changes a system value: the owed key removals, the
// leftovers of the program-wide recorder, and one message about every damaged backup
// file of both recorders.
bool RecoverRegistryAtStartup();
