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

-- Prefix indexes make "word*" searches fast.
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
)SQL";

}  // namespace

const std::vector<std::string>& migrations() {
  static const std::vector<std::string> all = {k001_init, k002_list_indexes};
  return all;
}

}  // namespace orvane::service
