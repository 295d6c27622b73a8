// The league's one database, DIR/league.db: its schema, its version and the opening of it.
//
// The schema is docs/league.md's, version SchemaVersion, kept in SQLite's user_version.  A
// database of an older version is migrated when opened; one of a newer version, written by a
// later release, is refused rather than misread.
#ifndef TAVRIK_LEAGUE_SCHEMA_H
#define TAVRIK_LEAGUE_SCHEMA_H

#include <memory>
#include <string>

#include "game/tavrik.h"
#include "league/db.h"

namespace league {

constexpr int SchemaVersion = 1;

// The column of the games table that holds counter "c": its name without the leading "n", in
// lower case with "_" between a lower-case letter and a capital ("nUTurnsWoBurden" is
// "uturns_wo_burden").  The schema holds a column for every counter of Counters, in its order.
std::string CounterColumn(const TCounter& c);

// The counters' columns in the order of Counters, each after "prefix" ("g."), with ", " between.
std::string CounterColumns(const std::string& prefix = "");

// The database file of the league in "dir".
std::string DatabasePath(const std::string& dir);

// Creates the database of a new league in "dir" with the current schema.  Throws TDbError when
// the file exists already or cannot be made.
std::unique_ptr<TDb> CreateLeagueDb(const std::string& dir);

// Opens the database of the league in "dir", migrating an older schema.  Throws TDbError when
// there is none, or when it is of a schema this program does not know.
std::unique_ptr<TDb> OpenLeagueDb(const std::string& dir);

}  // namespace league

#endif  // TAVRIK_LEAGUE_SCHEMA_H
