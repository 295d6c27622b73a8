// The league's JSON, as /api/ serves it and "tavrik-league standings --json" prints it: written
// by platform::JsonText, which gives its texts (a verdict, a refusal's reason that quotes a robot
// or a file name) the project's one text policy.
#ifndef TAVRIK_LEAGUE_JSON_H
#define TAVRIK_LEAGUE_JSON_H

#include <nlohmann/json.hpp>

#include "league/entrants.h"
#include "league/season.h"
#include "league/standings.h"

namespace league {

// [{"entrant", "version", "submission", "state", "rank", "rank_best", "rank_worst", "score",
//   "ci_low", "ci_high", "games", "won"}, ...], best first; "rank" is the range as text ("2-4").
nlohmann::json StandingsJson(const std::vector<TStanding>& rows);
// {"id", "entrant", "version", "file", "bytes", "sha256", "submitted", "state", "state_text",
//  "reason", "played", "games", "ranked"}.
nlohmann::json SubmissionJson(const TSubmission& s, int seasonGames);
nlohmann::json ScoreJson(const score::TScore& s);
nlohmann::json ComparisonJson(const score::TComparison& c, int previousVersion);
// Every field of a game.  The public one (the API) names a season's labyrinth by its recipe
// without the seed (PublicLabyrinthName); the organiser's (the export) names it whole.
enum class TAudience { everyone, organiser };
nlohmann::json GameJson(const TGameRow& g, TAudience audience = TAudience::everyone);

// {"name", "added"}.
nlohmann::json EntrantJson(const TEntrant& e);
// A group of games by labyrinth kind and size: its score with "kind", "w", "h", "games", "won".
nlohmann::json GroupJson(const TGroupScore& g);
// {"id", "name", "kind", "w", "h", "vis", "full_cost", "file"} of a practice labyrinth.
nlohmann::json PracticeJson(const TSeasonLabyrinth& l);
// {"error": MESSAGE}.
nlohmann::json ErrorJson(const std::string& message);

// The columns of the export's CSV, and a game as one CSV line (without the line feed), for the
// organiser.
std::string GameCsvHeader();
std::string GameCsvLine(const TGameRow& g);

}  // namespace league

#endif  // TAVRIK_LEAGUE_JSON_H
