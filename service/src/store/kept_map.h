#pragma once
// A VFS over SQLite's own that keeps a connection's memory map of its database file for
// as long as the connection lives. SQLite drops the whole map whenever another connection
// has committed since its last transaction, only so that a file that changed size is
// mapped again; under steady writes every reader then unmapped and faulted its pages in
// again on nearly every request, which cost more than reading them. The map is a shared
// mapping of the file, so what it shows is always the file's content. It reaches past
// the file's end, so that a growing file stays under it; only pages below the size last
// seen are handed out, and it is made again only when the file outgrows it.

//
// It also can gather the frames a commit appends to the write-ahead log into one write:
// SQLite writes each frame as two calls (its header, then the page), and on this kind of
// machine the system calls of a commit cost the writer more than the copying.
#include <sqlite3.h>

namespace orvane::service {

// The VFS's name for sqlite3_open_v2, registered on first use. Connections opened with it
// read through the map once "PRAGMA mmap_size" is above zero.
const char* kept_map_vfs();

// From now on the connection's log gathers contiguous writes and writes them before any
// other call on the log, its sync first of all. Only for a connection that syncs the log
// at every commit (synchronous=FULL): the sync comes before SQLite shows the commit to
// other connections, so they never read frames still gathered. False when the
// connection's log is not open yet or not this VFS's.
bool gather_log_writes(sqlite3* db);

}  // namespace orvane::service
