// A thin owner of one SQLite connection and its prepared statements.
//
// Every statement that takes outside input is prepared with "?" parameters and bound: no text
// from a request, a file or a command line is ever put into SQL.  A failure of the database (a
// full disk, a locked or damaged file) throws TDbError with SQLite's own words; the callers turn
// it into one line for the person.  The connection is not shared between threads: each thread
// opens its own, and SQLite's write-ahead log lets readers go on while one writer writes.
#ifndef TAVRIK_LEAGUE_DB_H
#define TAVRIK_LEAGUE_DB_H

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace league {

class TDbError : public std::runtime_error {
 public:
  explicit TDbError(const std::string& what) : std::runtime_error(what) {}
};

class TDb;

// One prepared statement.  Parameters are numbered from 1, columns from 0.  Move-only.
class TStatement {
 public:
  TStatement(TDb& db, const char* sql);
  ~TStatement();
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int i, int64_t v);
  TStatement& Bind(int i, int v) { return Bind(i, int64_t(v)); }
  TStatement& Bind(int i, double v);
  TStatement& Bind(int i, const std::string& v);
  TStatement& BindBlob(int i, const std::string& bytes);
  TStatement& BindNull(int i);
  // The next row: true while there is one.  Throws TDbError on failure.
  bool Step();
  // Steps a statement that gives no row (an insert, an update).
  void Run();
  // Back to before the first row, the bindings kept.
  void Reset();

  int64_t Int(int col) const;
  double Real(int col) const;
  std::string Text(int col) const;
  bool IsNull(int col) const;

 private:
  TDb& db;
  sqlite3_stmt* stmt = nullptr;  // owned
};

class TDb {
 public:
  // Opens (creating when "create") the database file "path" with the write-ahead log, foreign
  // keys on and a wait of up to "busyMs" for a lock that another connection holds.
  TDb(const std::string& path, bool create, int busyMs = 10000);
  ~TDb();
  TDb(const TDb&) = delete;
  TDb& operator=(const TDb&) = delete;

  // Runs SQL that takes no parameters (the schema, pragmas, BEGIN and COMMIT).
  void Exec(const char* sql);
  int64_t LastInsertId() const;
  // The rows the last insert, update or delete changed.
  int Changes() const;
  sqlite3* Handle() const { return db; }
  // The connection's last error as one line.
  std::string Error() const;

 private:
  sqlite3* db = nullptr;  // owned
};

// A write transaction: BEGIN IMMEDIATE now, ROLLBACK when destroyed before Commit.
class TTransaction {
 public:
  explicit TTransaction(TDb& db);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit();

 private:
  TDb& db;
  bool done = false;
};

}  // namespace league

#endif  // TAVRIK_LEAGUE_DB_H
