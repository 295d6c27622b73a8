// The entrants of a league and their submissions, as the database keeps them.
//
// A submission is one upload of an entrant: its files (unpacked into DIR/versions/ID), its time
// and its state.  It becomes a version of its entrant (numbered 1, 2, ...) when it qualifies;
// until then it is queued or qualifying, and it may be refused, with the reason.  A refused
// submission keeps only its record; its files are removed.  A version keeps its files, its
// time and its results forever.
#ifndef TAVRIK_LEAGUE_ENTRANTS_H
#define TAVRIK_LEAGUE_ENTRANTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/db.h"
#include "league/upload.h"

namespace league {

struct TEntrant {
  int64_t id = 0;
  std::string name;
  std::string added;  // UTC, ISO 8601
};

// Whether "name" may name an entrant: 1 to 40 letters, digits, ".", "_" or "-", beginning with
// a letter or a digit.
bool IsEntrantName(const std::string& name);

// Adds an entrant; its token, to be shown once.  Nothing, with "err" set, when the name is
// malformed or taken.
std::optional<std::string> AddEntrant(TDb& db, const std::string& name, std::string& err);
// Gives the entrant a new token in place of the old one; nothing when there is no such entrant.
std::optional<std::string> RenewToken(TDb& db, const std::string& name);

std::optional<TEntrant> EntrantByName(TDb& db, const std::string& name);
// The entrant whose token "token" is; nothing for a malformed or unknown token.  Takes as long
// for an unknown token as for a wrong one.
std::optional<TEntrant> EntrantOfToken(TDb& db, const std::string& token);
std::vector<TEntrant> AllEntrants(TDb& db);

struct TSubmission {
  int64_t id = 0;
  int64_t entrant = 0;
  std::string entrantName;
  int version = 0;  // 0 until qualified
  std::string fileName;
  int64_t bytes = 0;
  std::string sha256;
  std::string submitted;  // UTC, ISO 8601
  std::string state;      // queued, qualifying, playing, ranked, refused
  std::string reason;     // why refused
  std::string program;    // what to run, relative to DIR
  std::string ranked;     // when the last game ended; "" before
  int played = 0;         // season games recorded
};

// Stores an upload as a new queued submission of entrant "entrant": its files checked and
// unpacked into DIR/versions/ID.  The id; or nothing, with "reason" set to one line in words,
// when the upload is refused (see UnpackSubmission): then nothing is stored.
std::optional<int64_t> Submit(const std::string& dir, TDb& db, int64_t entrant,
                              const std::string& fileName, const std::string& bytes,
                              const TUploadLimits& limits, std::string& reason);

std::optional<TSubmission> SubmissionById(TDb& db, int64_t id);
// The submissions of an entrant, oldest first.
std::vector<TSubmission> SubmissionsOf(TDb& db, int64_t entrant);

// The state in words: "queued", "qualifying", "playing 12 of 200", "ranked" or
// "refused: REASON".
std::string StateText(const TSubmission& s, int seasonGames);

// The folder of a submission's files, relative to the league's folder.
std::string VersionFolder(int64_t id);

// The time now, UTC, as "2024-05-01T12:00:00Z".
std::string UtcNow();

}  // namespace league

#endif  // TAVRIK_LEAGUE_ENTRANTS_H
