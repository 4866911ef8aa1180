#pragma once
// How the phone's stores open registry.db: SQLite's own file layer with the WAL file
// kept between runs.
//
// SQLite syncs the folder once for every connection that opens the WAL file allowed to
// create it, whether or not the file was new, and deletes the file when the last
// connection closes; so each start used to pay a folder sync per connection that
// writes. Here a WAL file that already exists is opened without leave to create it,
// and connections keep the file when they close, emptied after the closing checkpoint
// (so registry.db alone still holds everything, as before). Whoever creates the WAL
// file syncs the folder at once, so a connection that merely finds it can rely on it.
struct sqlite3;

namespace platform::sim {

class SqliteVfs {
public:
    // The VFS to pass to sqlite3_open_v2; null (SQLite's default) if it could not be set up.
    static const char* Name();
    // Call on each new connection to the phone database: it keeps the WAL file when it
    // is the last to close.
    static void KeepWalFile(sqlite3* db);
    // Closes a connection made with KeepWalFile; the last to close empties the WAL file
    // after its checkpoint. (Only then: emptied while running, the file would grow anew,
    // and syncs of a growing file cost more.) Prepared statements must be finalized.
    static void Close(sqlite3* db);
};

}  // namespace platform::sim
