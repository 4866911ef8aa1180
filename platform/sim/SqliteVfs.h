#pragma once
// How the phone's stores open registry.db: SQLite's own file layer with the WAL file
// kept between runs.
//
// SQLite syncs the folder once for every connection that opens the WAL file allowed to
// create it, whether or not the file was new, and deletes the file when the last
// connection closes; so each start used to pay a folder sync per connection that
// writes. Here a WAL file that already exists is opened without leave to create it,
// and connections keep the file, frames included, when they close: the database is
// registry.db together with registry.db-wal. Frames reach registry.db in SQLite's
// automatic checkpoints, every kCheckpointFrames pages written. Whoever creates the WAL
// file syncs the folder at once, so a connection that merely finds it can rely on it.
struct sqlite3;

namespace platform::sim {

class SqliteVfs {
public:
    // The VFS to pass to sqlite3_open_v2; null (SQLite's default) if it could not be set up.
    static const char* Name();
    static constexpr int kCheckpointFrames = 256;
    // Call on each new connection to the phone database: it keeps the WAL file when it
    // is the last to close.
    static void KeepWalFile(sqlite3* db);
    // Copies every frame of the WAL file into the database file and empties the WAL
    // file, when no connection of this process is open on it: a new phone's registry.db
    // holds all it was made with. False when that could not be done.
    static bool CheckpointAll(const char* path);
    // Closes a connection made with KeepWalFile, without a checkpoint: what it wrote
    // stays in the WAL file. Prepared statements must be finalized.
    static void Close(sqlite3* db);
};

}  // namespace platform::sim
