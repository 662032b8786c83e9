#pragma once
// A VFS over SQLite's own that keeps a connection's memory map of its database file for
// as long as the connection lives. SQLite drops the whole map whenever another connection
// has committed since its last transaction, only so that a file that changed size is
// mapped again; under steady writes every reader then unmapped and faulted its pages in
// again on nearly every request, which cost more than reading them. The map is a shared
// mapping of the file, so what it shows is always the file's content: only its size can
// go out of date, and pages past its end are read the ordinary way until it is renewed.

namespace orvane::service {

// The VFS's name for sqlite3_open_v2, registered on first use. Connections opened with it
// read through the map once "PRAGMA mmap_size" is above zero.
const char* kept_map_vfs();

}  // namespace orvane::service
