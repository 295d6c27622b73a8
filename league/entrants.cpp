/*
 * Keeps the league's entrants and their submissions in the database, and the submitted files in
 * folders beside it. An entrant is added with a new token, of which the row holds an ID, a salt
 * and a hash; a token presented later is looked up by its ID and then checked against the hash. A
 * submission is unpacked into a staging folder, recorded as queued and moved to a folder named by
 * its row's id. Writers do their checks and changes inside one transaction, and an early return
 * rolls it back.
 */
#include "league/entrants.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "league/token.h"
#include "platform/text.h"

namespace league {

namespace {

// SubmissionOfRow reads these columns by position, so the two must change together. The games are
// counted in a subquery, which gives 0 for a submission without games and still one row. The
// closing space lets callers append a WHERE clause.
constexpr char SubmissionColumns[] =
    "SELECT s.id, s.entrant, e.name, COALESCE(s.version, 0), s.file_name, s.bytes, s.sha256, "
    "s.submitted, s.state, s.reason, s.program, COALESCE(s.ranked, ''), "
    "(SELECT COUNT(*) FROM games g WHERE g.submission = s.id) "
    "FROM submissions s JOIN entrants e ON e.id = s.entrant ";

TSubmission SubmissionOfRow(const TStatement& st) {
  TSubmission s;
  s.id = st.Int(0);
  s.entrant = st.Int(1);
  s.entrantName = st.Text(2);
  s.version = int(st.Int(3));
  s.fileName = st.Text(4);
  s.bytes = st.Int(5);
  s.sha256 = st.Text(6);
  s.submitted = st.Text(7);
  s.state = st.Text(8);
  s.reason = st.Text(9);
  s.program = st.Text(10);
  s.ranked = st.Text(11);
  s.played = int(st.Int(12));
  return s;
}

// Expects id, name and added as the first three columns; a query may add more after them, as
// EntrantOfToken does.
TEntrant EntrantOfRow(const TStatement& st) { return {st.Int(0), st.Text(1), st.Text(2)}; }

// A path that exists already counts as success, so Submit can call this each time. Parents are not
// made.
bool MakeDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The empty test comes first because name[0] is read next. The casts matter: isalnum is undefined
// for a negative char. For example "a.b-1" passes and "-a" does not.
bool IsEntrantName(const std::string& name) {
  if (name.empty() || name.size() > 40 || !std::isalnum((unsigned char)name[0])) return false;
  for (const char c : name)
    if (!std::isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::optional<std::string> AddEntrant(TDb& db, const std::string& name, std::string& err) {
  if (!IsEntrantName(name)) {
    err = "the entrant's name " + platform::QuoteLine(name) +
          " must be 1 to 40 letters, digits, '.', '_' or '-', beginning with a letter or digit";
    return std::nullopt;
  }
  // BEGIN IMMEDIATE takes the write lock before the name is looked up, so no other connection can
  // add the same name between the check and the insert.
  TTransaction t(db);
  if (EntrantByName(db, name)) {
    err = "an entrant named \"" + name + "\" is there already";
    return std::nullopt;
  }
  TStoredToken stored;
  const std::string token = NewToken(stored);
  TStatement(db,
             "INSERT INTO entrants (name, added, token_id, token_salt, token_hash) "
             "VALUES (?, ?, ?, ?, ?)")
      .Bind(1, name)
      .Bind(2, UtcNow())
      .Bind(3, stored.id)
      .BindBlob(4, stored.salt)
      .BindBlob(5, stored.hash)
      .Run();
  t.Commit();
  // The token itself is not written to the row, so the caller must hand it on now.
  return token;
}

// Overwrites ID, salt and hash together, so the entrant's earlier token stops matching. Gives
// nothing when the name is unknown.
std::optional<std::string> RenewToken(TDb& db, const std::string& name) {
  TTransaction t(db);
  if (!EntrantByName(db, name)) return std::nullopt;
  TStoredToken stored;
  const std::string token = NewToken(stored);
  TStatement(db, "UPDATE entrants SET token_id = ?, token_salt = ?, token_hash = ? WHERE name = ?")
      .Bind(1, stored.id)
      .BindBlob(2, stored.salt)
      .BindBlob(3, stored.hash)
      .Bind(4, name)
      .Run();
  t.Commit();
  return token;
}

std::optional<TEntrant> EntrantByName(TDb& db, const std::string& name) {
  TStatement st(db, "SELECT id, name, added FROM entrants WHERE name = ?");
  st.Bind(1, name);
  if (!st.Step()) return std::nullopt;
  return EntrantOfRow(st);
}

std::optional<TEntrant> EntrantOfToken(TDb& db, const std::string& token) {
  TStoredToken stored;
  std::optional<TEntrant> e;
  const std::string id = TokenId(token);
  if (!id.empty()) {
    TStatement st(
        db, "SELECT id, name, added, token_salt, token_hash FROM entrants WHERE token_id = ?");
    st.Bind(1, id);
    if (st.Step()) {
      e = EntrantOfRow(st);
      stored.salt = st.Text(3);
      stored.hash = st.Text(4);
    }
  }
  // An unknown token is hashed too, so that the answer's time does not tell a known ID.
  if (!e) stored.salt = std::string(16, '\0');
  // TokenMatches stands left of the && so that it runs even when no entrant was found; swapping
  // the two would skip the hashing.
  const bool match = TokenMatches(token, stored) && e.has_value();
  return match ? e : std::nullopt;
}

std::vector<TEntrant> AllEntrants(TDb& db) {
  std::vector<TEntrant> out;
  TStatement st(db, "SELECT id, name, added FROM entrants ORDER BY name");
  while (st.Step()) out.push_back(EntrantOfRow(st));
  return out;
}

std::string VersionFolder(int64_t id) { return "versions/" + std::to_string(id); }

// On refusal gives nothing and sets "reason"; a database failure throws TDbError instead.
std::optional<int64_t> Submit(const std::string& dir, TDb& db, int64_t entrant,
                              const std::string& fileName, const std::string& bytes,
                              const TUploadLimits& limits, std::string& reason) {
  namespace fs = std::filesystem;
  // Step 1. Unpack into a folder of its own under uploads/, so that a refused upload leaves
  // nothing where the versions are.
  if (!MakeDir(dir + "/uploads") || !MakeDir(dir + "/versions")) {
    reason = "cannot make the league's folders: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  // A random name keeps simultaneous uploads apart. Unpacking happens before the transaction
  // opens, so a large archive does not hold the write lock.
  const std::string staging = dir + "/uploads/" + Hex(RandomBytes(8));
  std::string program;
  if (!UnpackSubmission(fileName, bytes, staging, limits, program, reason)) return std::nullopt;

  // Step 2. The record and the files' final place in one step: the folder is renamed into place
  // inside the transaction, so a kill leaves either both or a folder without a record, which
  // the next submission of that id clears away.
  std::error_code ec;
  TTransaction t(db);
  TStatement(db,
             "INSERT INTO submissions (entrant, file_name, bytes, sha256, submitted, state, "
             "program) VALUES (?, ?, ?, ?, ?, 'queued', '')")
      .Bind(1, entrant)
      .Bind(2, fileName)
      .Bind(3, int64_t(bytes.size()))
      .Bind(4, Sha256Hex(bytes))
      .Bind(5, UtcNow())
      .Run();
  // The folder is named by the row's id, so the insert must come first, with an empty program path
  // that is filled in below.
  const int64_t id = db.LastInsertId();
  const std::string folder = VersionFolder(id);
  // A rolled-back insert can leave its id to be given out again, and rename fails on a folder that
  // is not empty. An error here is not checked, as the rename then reports it.
  fs::remove_all(dir + "/" + folder, ec);
  if (::rename(staging.c_str(), (dir + "/" + folder).c_str()) != 0) {
    reason = "cannot keep the submission's files: " + std::string(std::strerror(errno));
    fs::remove_all(staging, ec);
    // Leaving here destroys the transaction uncommitted, which takes the inserted row back.
    return std::nullopt;
  }
  // The path is stored relative to the league's folder: id 7 with program "bot" gives
  // "versions/7/bot".
  TStatement(db, "UPDATE submissions SET program = ? WHERE id = ?")
      .Bind(1, folder + "/" + program)
      .Bind(2, id)
      .Run();
  t.Commit();
  return id;
}

std::optional<TSubmission> SubmissionById(TDb& db, int64_t id) {
  TStatement st(db, (std::string(SubmissionColumns) + "WHERE s.id = ?").c_str());
  st.Bind(1, id);
  if (!st.Step()) return std::nullopt;
  return SubmissionOfRow(st);
}

std::vector<TSubmission> SubmissionsOf(TDb& db, int64_t entrant) {
  TStatement st(db, (std::string(SubmissionColumns) + "WHERE s.entrant = ? ORDER BY s.id").c_str());
  st.Bind(1, entrant);
  std::vector<TSubmission> out;
  while (st.Step()) out.push_back(SubmissionOfRow(st));
  return out;
}

// With 12 games played and a season of 30, a playing submission reads "playing 12 of 30".
std::string StateText(const TSubmission& s, int seasonGames) {
  if (s.state == "playing")
    return "playing " + std::to_string(s.played) + " of " + std::to_string(seasonGames);
  if (s.state == "refused") return "refused: " + s.reason;
  return s.state;
}

}  // namespace league
