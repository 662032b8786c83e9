#pragma once
// Items reach the search indexes once per transaction, just before its commit, instead
// of at every statement. FTS5 writes the terms it holds in memory to disk at the start
// and end of every statement and savepoint of a transaction that has touched it, so in a
// batch of changes (one savepoint each) every new item made segments of its own in both
// indexes, and merging them cost the writer more than the rest of the insert. Triggers
// now only note each changed item in `search_pending` (with the text the indexes hold
// for it, if any); this indexes what is noted. Whoever writes items through other
// connections leaves notes too, and the next writer to open the file indexes them.
#include "store/database.h"

namespace orvane::service {

// Indexes every noted item and clears the notes, inside the caller's transaction or else
// in one of its own. Does nothing on a connection that cannot write, or when nothing is
// noted.
void index_noted_items(Database& db);

// For a search about to run in a transaction that may have changed items: the writer
// indexes its own changes first, so it finds them as it did when triggers indexed them.
void index_own_changes_before_search(Database& db);

}  // namespace orvane::service
