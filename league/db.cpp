/*
 * Turns SQLite's C calls into objects whose destructors release the handles and whose failures
 * throw TDbError. A statement is prepared on a connection, bound, stepped row by row and read by
 * column; a transaction sends its BEGIN, COMMIT and ROLLBACK through the connection's Exec. Both
 * keep a reference to the connection, so it must outlive them.
 */
#include "league/db.h"

#include <sqlite3.h>

namespace league {

TStatement::TStatement(TDb& db, const char* sql) : db(db) {
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
    throw TDbError(db.Error());
}

TStatement::~TStatement() { sqlite3_finalize(stmt); }

// SQLite refuses to bind to a statement that was stepped and not Reset; that throws here.
TStatement& TStatement::Bind(int i, int64_t v) {
  if (sqlite3_bind_int64(stmt, i, v) != SQLITE_OK) throw TDbError(db.Error());
  return *this;
}

TStatement& TStatement::Bind(int i, double v) {
  if (sqlite3_bind_double(stmt, i, v) != SQLITE_OK) throw TDbError(db.Error());
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may die before the statement steps.
TStatement& TStatement::Bind(int i, const std::string& v) {
  if (sqlite3_bind_text(stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    throw TDbError(db.Error());
  return *this;
}

TStatement& TStatement::BindBlob(int i, const std::string& bytes) {
  if (sqlite3_bind_blob(stmt, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    throw TDbError(db.Error());
  return *this;
}

TStatement& TStatement::BindNull(int i) {
  if (sqlite3_bind_null(stmt, i) != SQLITE_OK) throw TDbError(db.Error());
  return *this;
}

bool TStatement::Step() {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before the reset, since a later call on the connection may replace the message.
  const std::string why = db.Error();
  sqlite3_reset(stmt);
  throw TDbError(why);
}

void TStatement::Run() {
  Step();
  Reset();
}

void TStatement::Reset() { sqlite3_reset(stmt); }

int64_t TStatement::Int(int col) const { return sqlite3_column_int64(stmt, col); }
double TStatement::Real(int col) const { return sqlite3_column_double(stmt, col); }
bool TStatement::IsNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }

// Serves text and blobs: the length comes from SQLite, so zero bytes inside a value are kept. NULL
// and a zero-length value both give an empty string.
std::string TStatement::Text(int col) const {
  const void* p = sqlite3_column_blob(stmt, col);
  const int n = sqlite3_column_bytes(stmt, col);
  return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
}

TDb::TDb(const std::string& path, bool create, int busyMs) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed.
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    db = nullptr;
    throw TDbError(path + ": " + why);
  }
  sqlite3_busy_timeout(db, busyMs);
  // The write-ahead log keeps every committed transaction across a kill of the process, and
  // lets the web server read while a worker writes.  NORMAL syncs at checkpoints: a committed
  // game survives the process's death; only the machine's could lose the last ones.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA foreign_keys=ON");
}

TDb::~TDb() { sqlite3_close(db); }

void TDb::Exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    const std::string why = msg ? msg : Error();
    sqlite3_free(msg);
    throw TDbError(why);
  }
}

int64_t TDb::LastInsertId() const { return sqlite3_last_insert_rowid(db); }
int TDb::Changes() const { return sqlite3_changes(db); }
std::string TDb::Error() const { return sqlite3_errmsg(db); }

TTransaction::TTransaction(TDb& db) : db(db) { db.Exec("BEGIN IMMEDIATE"); }

// A failed ROLLBACK is swallowed, because an exception leaving a destructor would end the program.
TTransaction::~TTransaction() {
  if (!done) {
    try {
      db.Exec("ROLLBACK");
    } catch (const TDbError&) {
    }
  }
}

void TTransaction::Commit() {
  db.Exec("COMMIT");
  // Not reached when COMMIT throws, so the destructor then still rolls back.
  done = true;
}

}  // namespace league
