/*
 * Creates and opens the league's SQLite database and derives the names of the counter columns in
 * its games table. CreateLeagueDb runs the whole schema in one transaction, whose last statement
 * sets user_version; OpenLeagueDb reads that number back and hands out the database only when it
 * equals SchemaVersion. The column names are computed from Counters while the table's text is
 * written by hand, so the two must be changed together, or queries built from the computed names
 * would name columns that the table does not have.
 */
#include "league/schema.h"

#include <sys/stat.h>

#include "game/contract.h"

namespace league {

namespace {

// Version 1.  docs/league.md describes every table and column; keep the two the same.
constexpr char SchemaV1[] = R"SQL(
CREATE TABLE settings (
  name  TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE labyrinths (
  id       INTEGER PRIMARY KEY,
  practice INTEGER NOT NULL CHECK (practice IN (0, 1)),
  name     TEXT NOT NULL,
  kind     TEXT NOT NULL,
  w        INTEGER NOT NULL,
  h        INTEGER NOT NULL,
  vis      INTEGER NOT NULL,
  digest   TEXT NOT NULL,
  board    TEXT NOT NULL
);
CREATE TABLE starts (
  id         INTEGER PRIMARY KEY,
  labyrinth  INTEGER NOT NULL REFERENCES labyrinths (id),
  idx        INTEGER NOT NULL,
  x          INTEGER NOT NULL,
  y          INTEGER NOT NULL,
  dir        INTEGER NOT NULL,
  full_cost  INTEGER NOT NULL CHECK (full_cost > 0),
  UNIQUE (labyrinth, idx)
);
CREATE TABLE entrants (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL UNIQUE,
  added      TEXT NOT NULL,
  token_id   TEXT NOT NULL UNIQUE,
  token_salt BLOB NOT NULL,
  token_hash BLOB NOT NULL
);
CREATE TABLE submissions (
  id        INTEGER PRIMARY KEY,
  entrant   INTEGER NOT NULL REFERENCES entrants (id),
  version   INTEGER,
  file_name TEXT NOT NULL,
  bytes     INTEGER NOT NULL,
  sha256    TEXT NOT NULL,
  submitted TEXT NOT NULL,
  state     TEXT NOT NULL
            CHECK (state IN ('queued', 'qualifying', 'playing', 'ranked', 'refused')),
  reason    TEXT NOT NULL DEFAULT '',
  program   TEXT NOT NULL DEFAULT '',
  ranked    TEXT,
  UNIQUE (entrant, version)
);
CREATE INDEX submissions_by_state ON submissions (state, id);
CREATE TABLE games (
  id                 INTEGER PRIMARY KEY,
  submission         INTEGER NOT NULL REFERENCES submissions (id),
  start              INTEGER NOT NULL REFERENCES starts (id),
  cause              TEXT NOT NULL,
  message            TEXT NOT NULL,
  moves              INTEGER NOT NULL,
  cost               INTEGER NOT NULL,
  ratio              REAL NOT NULL,
  steps_wo_burden    INTEGER NOT NULL,
  steps_with_burden  INTEGER NOT NULL,
  turns_wo_burden    INTEGER NOT NULL,
  turns_with_burden  INTEGER NOT NULL,
  uturns_wo_burden   INTEGER NOT NULL,
  uturns_with_burden INTEGER NOT NULL,
  pickups            INTEGER NOT NULL,
  pickup_attempts    INTEGER NOT NULL,
  drops              INTEGER NOT NULL,
  cpu_seconds        REAL NOT NULL,
  wall_seconds       REAL NOT NULL,
  log                TEXT NOT NULL,
  finished           TEXT NOT NULL,
  UNIQUE (submission, start)
);
CREATE TABLE scores (
  submission INTEGER PRIMARY KEY REFERENCES submissions (id),
  games      INTEGER NOT NULL,
  won        INTEGER NOT NULL,
  score      REAL,
  ci_low     REAL,
  ci_high    REAL,
  updated    TEXT NOT NULL
);
PRAGMA user_version = 1;
)SQL";

// SQLite reports 0 for a database whose version was not set, so such a file does not match
// SchemaVersion.
int UserVersion(TDb& db) {
  TStatement st(db, "PRAGMA user_version");
  return st.Step() ? int(st.Int(0)) : 0;
}

// True for anything at the path, a folder included; a stat that fails for whatever reason counts
// as absent.
bool Exists(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0;
}

}  // namespace

// The schema's games table holds the nine counters of this release; a counter more is a column
// more, and so a schema of its own with its migration.
static_assert(CounterCount == 9, "a new counter needs a new schema version with its column");

// Skips the "n" and lowers each capital, putting "_" before it only when the character before it
// is a lower-case letter. In "nUTurnsWoBurden" the "T" follows a capital and gets none, while the
// "W" after "s" does, hence "uturns_wo".
std::string CounterColumn(const TCounter& c) {
  const std::string name = c.name;
  // The loop starts at index 1, so a name needs its "n" and at least one character more.
  REQUIRE(name.size() > 1 && name[0] == 'n');
  std::string column;
  for (size_t k = 1; k < name.size(); ++k) {
    const char ch = name[k];
    const bool upper = ch >= 'A' && ch <= 'Z';
    if (upper && k > 1 && name[k - 1] >= 'a' && name[k - 1] <= 'z') column += '_';
    column += upper ? char(ch - 'A' + 'a') : ch;
  }
  return column;
}

// The prefix is repeated for each column, so "g." gives a list that can stand in a join where the
// games table is named g.
std::string CounterColumns(const std::string& prefix) {
  std::string out;
  for (const TCounter& c : Counters) out += (out.empty() ? "" : ", ") + prefix + CounterColumn(c);
  return out;
}

std::string DatabasePath(const std::string& dir) { return dir + "/league.db"; }

std::unique_ptr<TDb> CreateLeagueDb(const std::string& dir) {
  const std::string path = DatabasePath(dir);
  // Checked before the file is opened for creation, so that an existing league is left as it is.
  if (Exists(path)) throw TDbError(path + ": a league is there already");
  auto db = std::make_unique<TDb>(path, true);
  // Tables and version number are committed together: a database that carries the version also has
  // its tables.
  TTransaction t(*db);
  db->Exec(SchemaV1);
  t.Commit();
  return db;
}

std::unique_ptr<TDb> OpenLeagueDb(const std::string& dir) {
  const std::string path = DatabasePath(dir);
  if (!Exists(path)) throw TDbError(path + ": no league there (make one with tavrik-league init)");
  auto db = std::make_unique<TDb>(path, false);
  // The version is compared before the caller gets the database, so no query of the league runs on
  // tables of another layout.
  const int version = UserVersion(*db);
  // A later schema adds its step here: "if (version == 1) { ...; version = 2; }".
  if (version != SchemaVersion)
    throw TDbError(path + ": schema version " + std::to_string(version) + ", this program knows " +
                   std::to_string(SchemaVersion));
  return db;
}

}  // namespace league
