#include "store/migrations.h"

namespace orvane::service {

namespace {

const char* k001_init = R"SQL(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  locale TEXT NOT NULL,
  timezone TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE challenges (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  locale TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  used_ms INTEGER,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  remote TEXT NOT NULL DEFAULT ''
);
CREATE INDEX challenges_by_email ON challenges(email, created_ms);
CREATE INDEX challenges_by_remote ON challenges(remote, created_ms);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);

CREATE TABLE items (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  subtype TEXT,
  title TEXT NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  tags TEXT NOT NULL DEFAULT '[]',
  revision INTEGER NOT NULL DEFAULT 1,
  due_date TEXT,
  follow_up_date TEXT,
  review_date TEXT,
  focus_date TEXT,
  waiting_since TEXT,
  happens_at TEXT,
  completed_at TEXT,
  period TEXT,
  snapshot TEXT,
  project_id TEXT REFERENCES items(id) ON DELETE SET NULL,
  goal_id TEXT REFERENCES items(id) ON DELETE SET NULL,
  needs_review INTEGER NOT NULL DEFAULT 0,
  review_note TEXT,
  outcome TEXT,
  definition_of_done TEXT,
  source_url TEXT,
  source_ref TEXT,
  source_kind TEXT,
  origin_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  created_by TEXT,
  updated_by TEXT
);
CREATE INDEX items_by_type_status ON items(account_id, type, status);
CREATE INDEX items_by_updated ON items(account_id, updated_at);
CREATE INDEX items_by_created ON items(account_id, created_at);
CREATE INDEX items_by_due ON items(account_id, due_date);
CREATE INDEX items_by_project ON items(project_id);
CREATE INDEX items_by_goal ON items(goal_id);

CREATE VIRTUAL TABLE items_fts USING fts5(
  title, content, content='items', content_rowid='seq',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER items_fts_insert AFTER INSERT ON items BEGIN
  INSERT INTO items_fts(rowid, title, content) VALUES (new.seq, new.title, new.content);
END;
CREATE TRIGGER items_fts_delete AFTER DELETE ON items BEGIN
  INSERT INTO items_fts(items_fts, rowid, title, content)
    VALUES ('delete', old.seq, old.title, old.content);
END;
CREATE TRIGGER items_fts_update AFTER UPDATE OF title, content ON items BEGIN
  INSERT INTO items_fts(items_fts, rowid, title, content)
    VALUES ('delete', old.seq, old.title, old.content);
  INSERT INTO items_fts(rowid, title, content) VALUES (new.seq, new.title, new.content);
END;

CREATE TABLE item_people (
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  person_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (item_id, person_id, role)
);
CREATE INDEX item_people_by_person ON item_people(person_id, role);

CREATE TABLE relations (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  from_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (from_id, to_id, kind)
);
CREATE INDEX relations_by_to ON relations(to_id, kind);

CREATE TABLE events (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  field TEXT,
  from_value TEXT,
  to_value TEXT,
  note TEXT,
  at TEXT NOT NULL,
  actor TEXT
);
CREATE INDEX events_by_item ON events(item_id, seq);

CREATE TABLE notes (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_by TEXT,
  updated_at TEXT NOT NULL,
  updated_by TEXT,
  revision INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX notes_by_item ON notes(item_id, seq);
)SQL";

// List pages filter by type and order by one date; these indexes give that order
// without sorting the whole account (items without the date sort last).
const char* k002_list_indexes = R"SQL(
CREATE INDEX items_list_due ON items(account_id, type, (due_date IS NULL), due_date);
CREATE INDEX items_list_follow_up ON items(account_id, type, (follow_up_date IS NULL), follow_up_date);
CREATE INDEX items_list_updated ON items(account_id, type, updated_at);
CREATE INDEX items_list_created ON items(account_id, type, created_at);

-- Prefix indexes make "word*" searches fast.
DROP TRIGGER items_fts_insert;
DROP TRIGGER items_fts_delete;
DROP TRIGGER items_fts_update;
DROP TABLE items_fts;
CREATE VIRTUAL TABLE items_fts USING fts5(
  title, content, content='items', content_rowid='seq',
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'
);
CREATE TRIGGER items_fts_insert AFTER INSERT ON items BEGIN
  INSERT INTO items_fts(rowid, title, content) VALUES (new.seq, new.title, new.content);
END;
CREATE TRIGGER items_fts_delete AFTER DELETE ON items BEGIN
  INSERT INTO items_fts(items_fts, rowid, title, content)
    VALUES ('delete', old.seq, old.title, old.content);
END;
CREATE TRIGGER items_fts_update AFTER UPDATE OF title, content ON items BEGIN
  INSERT INTO items_fts(items_fts, rowid, title, content)
    VALUES ('delete', old.seq, old.title, old.content);
  INSERT INTO items_fts(rowid, title, content) VALUES (new.seq, new.title, new.content);
END;
INSERT INTO items_fts(items_fts) VALUES ('rebuild');
)SQL";

// Migrations are appended, never rewritten: a data folder made by any earlier build
// upgrades by running the ones it lacks, in order.

// The tag directory, kept by the database itself so that every write path (requests,
// later imports) keeps it right in the same transaction: how many items of each type
// in an account use each tag.
const char* k003_tag_uses = R"SQL(
CREATE TABLE tag_uses (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  tag TEXT NOT NULL,
  uses INTEGER NOT NULL,
  PRIMARY KEY (account_id, type, tag)
) WITHOUT ROWID;
INSERT INTO tag_uses (account_id, type, tag, uses)
  SELECT i.account_id, i.type, jt.value, count(DISTINCT i.seq)
  FROM items i, json_each(CASE WHEN json_valid(i.tags) THEN CASE WHEN json_type(i.tags) = 'array' THEN i.tags ELSE '[]' END ELSE '[]' END) jt GROUP BY 1, 2, 3;
CREATE TRIGGER tag_uses_insert AFTER INSERT ON items BEGIN
  INSERT INTO tag_uses (account_id, type, tag, uses)
    SELECT DISTINCT new.account_id, new.type, value, 1 FROM json_each(CASE WHEN json_valid(new.tags) THEN CASE WHEN json_type(new.tags) = 'array' THEN new.tags ELSE '[]' END ELSE '[]' END) WHERE true
    ON CONFLICT (account_id, type, tag) DO UPDATE SET uses = uses + 1;
END;
CREATE TRIGGER tag_uses_delete AFTER DELETE ON items BEGIN
  UPDATE tag_uses SET uses = uses - 1 WHERE account_id = old.account_id AND type = old.type
    AND tag IN (SELECT value FROM json_each(CASE WHEN json_valid(old.tags) THEN CASE WHEN json_type(old.tags) = 'array' THEN old.tags ELSE '[]' END ELSE '[]' END));
  DELETE FROM tag_uses WHERE account_id = old.account_id AND type = old.type AND uses <= 0;
END;
CREATE TRIGGER tag_uses_update AFTER UPDATE OF tags, type, account_id ON items BEGIN
  UPDATE tag_uses SET uses = uses - 1 WHERE account_id = old.account_id AND type = old.type
    AND tag IN (SELECT value FROM json_each(CASE WHEN json_valid(old.tags) THEN CASE WHEN json_type(old.tags) = 'array' THEN old.tags ELSE '[]' END ELSE '[]' END));
  DELETE FROM tag_uses WHERE account_id = old.account_id AND type = old.type AND uses <= 0;
  INSERT INTO tag_uses (account_id, type, tag, uses)
    SELECT DISTINCT new.account_id, new.type, value, 1 FROM json_each(CASE WHEN json_valid(new.tags) THEN CASE WHEN json_type(new.tags) = 'array' THEN new.tags ELSE '[]' END ELSE '[]' END) WHERE true
    ON CONFLICT (account_id, type, tag) DO UPDATE SET uses = uses + 1;
END;
)SQL";

// A person's open waiting-fors (linked as responsible) and open agendas (any link),
// counted as links and items change instead of on every read of the directory.
const char* k004_person_counts = R"SQL(
CREATE TABLE person_counts (
  person_id TEXT PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE,
  waiting INTEGER NOT NULL DEFAULT 0,
  agenda INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
INSERT INTO person_counts (person_id, waiting, agenda)
  SELECT ip.person_id,
    count(DISTINCT CASE WHEN ip.role = 'responsible' AND i.type = 'waiting' THEN i.id END),
    count(DISTINCT CASE WHEN i.type = 'agenda' THEN i.id END)
  FROM item_people ip JOIN items i ON i.id = ip.item_id
  WHERE i.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')
  GROUP BY ip.person_id;
CREATE TRIGGER person_counts_link AFTER INSERT ON item_people BEGIN
  INSERT INTO person_counts (person_id, waiting, agenda)
    SELECT new.person_id,
      new.role = 'responsible' AND i.type = 'waiting',
      i.type = 'agenda' AND (SELECT count(*) FROM item_people
                             WHERE item_id = new.item_id AND person_id = new.person_id) = 1
    FROM items i WHERE i.id = new.item_id AND i.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')
    ON CONFLICT (person_id) DO UPDATE SET waiting = waiting + excluded.waiting,
                                          agenda = agenda + excluded.agenda;
END;
-- When the item itself is deleted its row is gone here and counts nothing: the item's
-- own delete trigger has taken it off already.
CREATE TRIGGER person_counts_unlink AFTER DELETE ON item_people BEGIN
  UPDATE person_counts SET
    waiting = waiting - coalesce((SELECT old.role = 'responsible' AND i.type = 'waiting'
                                  FROM items i WHERE i.id = old.item_id AND i.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')), 0),
    agenda = agenda - coalesce((SELECT i.type = 'agenda' AND NOT EXISTS (
                                  SELECT 1 FROM item_people WHERE item_id = old.item_id
                                  AND person_id = old.person_id)
                                FROM items i WHERE i.id = old.item_id AND i.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')), 0)
  WHERE person_id = old.person_id;
END;
CREATE TRIGGER person_counts_item_delete BEFORE DELETE ON items BEGIN
  UPDATE person_counts SET waiting = waiting - 1 WHERE old.type = 'waiting'
    AND old.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed') AND person_id IN
    (SELECT person_id FROM item_people WHERE item_id = old.id AND role = 'responsible');
  UPDATE person_counts SET agenda = agenda - 1 WHERE old.type = 'agenda'
    AND old.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed') AND person_id IN
    (SELECT person_id FROM item_people WHERE item_id = old.id);
END;
CREATE TRIGGER person_counts_item_update AFTER UPDATE OF type, status ON items BEGIN
  INSERT INTO person_counts (person_id, waiting, agenda)
    SELECT DISTINCT person_id,
      (new.type = 'waiting' AND new.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')) -
      (old.type = 'waiting' AND old.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')), 0
    FROM item_people WHERE item_id = new.id AND role = 'responsible'
    ON CONFLICT (person_id) DO UPDATE SET waiting = waiting + excluded.waiting;
  INSERT INTO person_counts (person_id, waiting, agenda)
    SELECT DISTINCT person_id, 0,
      (new.type = 'agenda' AND new.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed')) -
      (old.type = 'agenda' AND old.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', 'completed', 'processed'))
    FROM item_people WHERE item_id = new.id
    ON CONFLICT (person_id) DO UPDATE SET agenda = agenda + excluded.agenda;
END;
)SQL";

// Titles alone in their own search index: a search first lists the items whose title
// holds the words, and asking the whole index for those reads every match's positions.
// (The same text as a build that was never released had as 005, so a folder it made
// matches this one.)
const char* k005_title_search = R"SQL(
CREATE VIRTUAL TABLE items_title_fts USING fts5(
  title, content='items', content_rowid='seq',
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'
);
CREATE TRIGGER items_title_fts_insert AFTER INSERT ON items BEGIN
  INSERT INTO items_title_fts(rowid, title) VALUES (new.seq, new.title);
END;
CREATE TRIGGER items_title_fts_delete AFTER DELETE ON items BEGIN
  INSERT INTO items_title_fts(items_title_fts, rowid, title) VALUES ('delete', old.seq, old.title);
END;
CREATE TRIGGER items_title_fts_update AFTER UPDATE OF title ON items BEGIN
  INSERT INTO items_title_fts(items_title_fts, rowid, title) VALUES ('delete', old.seq, old.title);
  INSERT INTO items_title_fts(rowid, title) VALUES (new.seq, new.title);
END;
INSERT INTO items_title_fts(items_title_fts) VALUES ('rebuild');
)SQL";

// The search index's terms, so that a typed prefix can be turned into the terms it
// begins. The 'instance' form steps through a term's documents only as it is read.
const char* k006_search_terms = R"SQL(
CREATE VIRTUAL TABLE items_fts_terms USING fts5vocab(items_fts, 'instance');
)SQL";

// Open captures by their folded text (a hash of it), so that capturing the same words
// again finds the open capture instead of making a second one.
const char* k007_capture_keys = R"SQL(
CREATE TABLE capture_keys (
  item_id TEXT PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL,
  text_key TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX capture_keys_by_text ON capture_keys(account_id, text_key);
)SQL";

// The day's lists and reviews read by date: the focus of a day, what closed on a day,
// meetings of a day, a review of a kind and period, and what changed in a period; and
// the counts of items by type and status.
const char* k008_day_indexes = R"SQL(
CREATE INDEX items_by_focus ON items(account_id, focus_date);
CREATE INDEX items_by_completed ON items(account_id, completed_at);
CREATE INDEX items_by_happens ON items(account_id, type, happens_at);
CREATE INDEX items_by_review_period ON items(account_id, type, subtype, period);
CREATE INDEX events_by_account_at ON events(account_id, at);

-- How many items of each type hold each status in an account, kept by the database in
-- the same transaction as every write: the day reads its counts without counting.
CREATE TABLE item_status_counts (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  status TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (account_id, type, status)
) WITHOUT ROWID;
INSERT INTO item_status_counts (account_id, type, status, n)
  SELECT account_id, type, status, count(*) FROM items GROUP BY 1, 2, 3;
CREATE TRIGGER item_status_counts_insert AFTER INSERT ON items BEGIN
  INSERT INTO item_status_counts (account_id, type, status, n)
    VALUES (new.account_id, new.type, new.status, 1)
    ON CONFLICT (account_id, type, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER item_status_counts_delete AFTER DELETE ON items BEGIN
  UPDATE item_status_counts SET n = n - 1
    WHERE account_id = old.account_id AND type = old.type AND status = old.status;
END;
CREATE TRIGGER item_status_counts_update AFTER UPDATE OF account_id, type, status ON items BEGIN
  UPDATE item_status_counts SET n = n - 1
    WHERE account_id = old.account_id AND type = old.type AND status = old.status;
  INSERT INTO item_status_counts (account_id, type, status, n)
    VALUES (new.account_id, new.type, new.status, 1)
    ON CONFLICT (account_id, type, status) DO UPDATE SET n = n + 1;
END;
)SQL";

// Google Calendar: the connection of each account (tokens sealed, never in the clear),
// the pending authorisations, the calendars with their sync position, the events, and
// the user's links from attendees to people and from events to meeting records.
const char* k009_calendar = R"SQL(
CREATE TABLE calendar_oauth_states (
  state_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  verifier TEXT NOT NULL,
  client TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  code TEXT,
  provider_error TEXT,
  used INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE calendar_connections (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  access_token TEXT,
  refresh_token TEXT,
  expires_ms INTEGER NOT NULL DEFAULT 0,
  account_name TEXT,
  syncing_since_ms INTEGER,
  last_synced_at TEXT,
  last_error TEXT,
  result TEXT
) WITHOUT ROWID;
CREATE TABLE calendar_calendars (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  is_primary INTEGER NOT NULL DEFAULT 0,
  selected INTEGER NOT NULL DEFAULT 0,
  available INTEGER NOT NULL DEFAULT 1,
  position INTEGER NOT NULL DEFAULT 0,
  sync_token TEXT,
  page_token TEXT,
  page_mode TEXT,
  generation INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, id)
) WITHOUT ROWID;
CREATE TABLE calendar_events (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  calendar_id TEXT NOT NULL,
  google_id TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  url TEXT,
  conference_url TEXT,
  starts_at TEXT,
  ends_at TEXT,
  start_date TEXT,
  end_date TEXT,
  series_id TEXT,
  ical_uid TEXT,
  original_start TEXT,
  attendees TEXT NOT NULL DEFAULT '[]',
  generation INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, id)
) WITHOUT ROWID;
CREATE INDEX calendar_events_by_start ON calendar_events(account_id, starts_at);
CREATE INDEX calendar_events_by_date ON calendar_events(account_id, start_date);
CREATE INDEX calendar_events_by_series ON calendar_events(account_id, series_id);
CREATE TABLE calendar_attendee_people (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  person_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  PRIMARY KEY (account_id, email)
) WITHOUT ROWID;
CREATE TABLE calendar_event_meetings (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL,
  meeting_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  PRIMARY KEY (account_id, event_id, meeting_id)
) WITHOUT ROWID;
)SQL";

// Most items belong to no project or goal, have no focus day and are not closed. Indexed
// with their NULLs, the statistics say one project's items (or one day's focus) are the
// whole table, and the planner walks every item instead.
const char* k010_partial_sparse_indexes = R"SQL(
DROP INDEX items_by_project;
CREATE INDEX items_by_project ON items(project_id) WHERE project_id IS NOT NULL;
DROP INDEX items_by_goal;
CREATE INDEX items_by_goal ON items(goal_id) WHERE goal_id IS NOT NULL;
DROP INDEX items_by_focus;
CREATE INDEX items_by_focus ON items(account_id, focus_date) WHERE focus_date IS NOT NULL;
DROP INDEX items_by_completed;
CREATE INDEX items_by_completed ON items(account_id, completed_at) WHERE completed_at IS NOT NULL;
)SQL";

// Import and its repetitions. Which item of this account an imported record became, by
// the file's source and the record's id there, so importing the same source again finds
// it instead of making a copy. And the answers of requests sent with an Idempotency-Key
// (by account, route and key, with the hash of the request), so a repeated request gets
// the stored answer instead of running twice.
const char* k011_transfer = R"SQL(
CREATE TABLE import_links (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  source TEXT NOT NULL,
  original_id TEXT NOT NULL,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  PRIMARY KEY (account_id, source, original_id)
) WITHOUT ROWID;
CREATE INDEX import_links_by_item ON import_links(item_id);
CREATE TABLE idempotency_keys (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  route TEXT NOT NULL,
  key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  state TEXT NOT NULL,
  status INTEGER,
  answer TEXT,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (account_id, route, key)
) WITHOUT ROWID;
)SQL";

// Agent credentials: API keys and assistants' connections, secrets kept only as hashes;
// the autonomy rules an account sets for its agents.
const char* k012_agents = R"SQL(
CREATE TABLE agents (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  auth_type TEXT NOT NULL,
  perm_gtd TEXT NOT NULL DEFAULT 'read',
  perm_export INTEGER NOT NULL DEFAULT 0,
  perm_import INTEGER NOT NULL DEFAULT 0,
  perm_autonomy INTEGER NOT NULL DEFAULT 0,
  key_hash TEXT UNIQUE,
  client_id TEXT,
  created_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE INDEX agents_by_account ON agents(account_id, created_at);
CREATE TABLE autonomy_rules (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  operation TEXT NOT NULL,
  allowed INTEGER NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, operation)
) WITHOUT ROWID;
)SQL";

// The OAuth authorisation server of assistants: registered clients, consent requests,
// single-use codes and tokens, every secret kept only as a hash.
const char* k013_assistants = R"SQL(
CREATE TABLE oauth_clients (
  client_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  redirect_uris TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE oauth_requests (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL REFERENCES oauth_clients(client_id) ON DELETE CASCADE,
  redirect_uri TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  state TEXT,
  scope TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE oauth_codes (
  code_hash TEXT PRIMARY KEY,
  agent_id TEXT NOT NULL REFERENCES agents(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  scope TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE oauth_tokens (
  token_hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  agent_id TEXT NOT NULL REFERENCES agents(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX oauth_tokens_by_agent ON oauth_tokens(agent_id);
)SQL";

// The lists of open items in each of their orders. Without them a page deep in a list
// read every skipped row from the table only to test its status. The condition is the
// one the list query writes for open items, word for word, so the planner can use them.
const char* k014_open_list_indexes = R"SQL(
CREATE INDEX items_open_due ON items(account_id, type, (due_date IS NULL), due_date)
  WHERE status NOT IN ('done','cancelled','resolved','discarded','promoted','archived','completed','processed');
CREATE INDEX items_open_follow_up ON items(account_id, type, (follow_up_date IS NULL), follow_up_date)
  WHERE status NOT IN ('done','cancelled','resolved','discarded','promoted','archived','completed','processed');
CREATE INDEX items_open_updated ON items(account_id, type, updated_at)
  WHERE status NOT IN ('done','cancelled','resolved','discarded','promoted','archived','completed','processed');
CREATE INDEX items_open_created ON items(account_id, type, created_at)
  WHERE status NOT IN ('done','cancelled','resolved','discarded','promoted','archived','completed','processed');
)SQL";

// How many people and dependencies each item has, kept by triggers: a list row asks for
// its people and whether it is blocked only when it has any, instead of probing both
// tables for every row of every page.
const char* k015_item_link_counts = R"SQL(
ALTER TABLE items ADD COLUMN linked_people INTEGER NOT NULL DEFAULT 0;
ALTER TABLE items ADD COLUMN dependencies INTEGER NOT NULL DEFAULT 0;
UPDATE items SET linked_people = (SELECT count(*) FROM item_people WHERE item_id = items.id)
  WHERE id IN (SELECT item_id FROM item_people);
UPDATE items SET dependencies =
    (SELECT count(*) FROM relations WHERE from_id = items.id AND kind = 'depends_on')
  WHERE id IN (SELECT from_id FROM relations WHERE kind = 'depends_on');
CREATE TRIGGER linked_people_insert AFTER INSERT ON item_people BEGIN
  UPDATE items SET linked_people = linked_people + 1 WHERE id = new.item_id;
END;
CREATE TRIGGER linked_people_delete AFTER DELETE ON item_people BEGIN
  UPDATE items SET linked_people = linked_people - 1 WHERE id = old.item_id;
END;
CREATE TRIGGER dependencies_insert AFTER INSERT ON relations WHEN new.kind = 'depends_on' BEGIN
  UPDATE items SET dependencies = dependencies + 1 WHERE id = new.from_id;
END;
CREATE TRIGGER dependencies_delete AFTER DELETE ON relations WHEN old.kind = 'depends_on' BEGIN
  UPDATE items SET dependencies = dependencies - 1 WHERE id = old.from_id;
END;
CREATE TRIGGER dependencies_update AFTER UPDATE OF from_id, kind ON relations BEGIN
  UPDATE items SET dependencies = dependencies - 1
    WHERE old.kind = 'depends_on' AND id = old.from_id;
  UPDATE items SET dependencies = dependencies + 1
    WHERE new.kind = 'depends_on' AND id = new.from_id;
END;
CREATE TRIGGER linked_people_update AFTER UPDATE OF item_id ON item_people BEGIN
  UPDATE items SET linked_people = linked_people - 1 WHERE id = old.item_id;
  UPDATE items SET linked_people = linked_people + 1 WHERE id = new.item_id;
END;
)SQL";

// Changed items are noted for the search indexes instead of indexed by each statement;
// the writer indexes the notes once per transaction (store/search_sync.h). A note keeps
// the text the indexes hold for the item, if they hold any, from its first change in the
// transaction: that text is what removing its entry needs.
const char* k016_noted_search = R"SQL(
CREATE TABLE search_pending (
  seq INTEGER PRIMARY KEY,
  indexed INTEGER NOT NULL,
  title TEXT,
  content TEXT
);
DROP TRIGGER items_fts_insert;
DROP TRIGGER items_fts_delete;
DROP TRIGGER items_fts_update;
DROP TRIGGER items_title_fts_insert;
DROP TRIGGER items_title_fts_delete;
DROP TRIGGER items_title_fts_update;
CREATE TRIGGER search_note_insert AFTER INSERT ON items BEGIN
  INSERT INTO search_pending(seq, indexed) SELECT new.seq, 0
    WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE seq = new.seq);
END;
CREATE TRIGGER search_note_delete AFTER DELETE ON items BEGIN
  INSERT INTO search_pending(seq, indexed, title, content) SELECT old.seq, 1, old.title, old.content
    WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE seq = old.seq);
END;
CREATE TRIGGER search_note_update AFTER UPDATE OF seq, title, content ON items BEGIN
  INSERT INTO search_pending(seq, indexed, title, content) SELECT old.seq, 1, old.title, old.content
    WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE seq = old.seq);
  INSERT INTO search_pending(seq, indexed) SELECT new.seq, 0
    WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE seq = new.seq);
END;
)SQL";
}  // namespace

const std::vector<std::string>& migrations() {
  static const std::vector<std::string> all = {
      k001_init,         k002_list_indexes,           k003_tag_uses,     k004_person_counts,
      k005_title_search, k006_search_terms,           k007_capture_keys, k008_day_indexes,
      k009_calendar,     k010_partial_sparse_indexes, k011_transfer,     k012_agents,
      k013_assistants,   k014_open_list_indexes,      k015_item_link_counts,
      k016_noted_search};
  return all;
}

}  // namespace orvane::service
