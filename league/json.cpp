/*
 * Turns records already loaded from the database into JSON objects and, for the organiser's
 * export, a game into a CSV line. ScoreJson is the base that a standings row and a group of games
 * extend with keys of their own. A score, version number or ranking time that does not exist yet
 * goes out as null, so a reader can tell it from a real 0. The CSV header and the CSV line are two
 * separate lists of the same columns and have to be changed together.
 */
#include "league/json.h"

#include "platform/console.h"
#include "replay/record.h"

namespace league {

namespace {

// Both arms are spelled out as JSON values because the conditional operator needs one common type,
// which a double and nullptr do not have.
nlohmann::json Optional(const std::optional<double>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: the text a,"b" becomes "a,""b""". Without this a labyrinth's recipe, which has commas,
// would spread over several columns.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// A number as games.jsonl writes it: the shortest text that reads back as the same double, so
// that the CSV and the JSON of the export agree to the last bit.
std::string Number(double v) { return nlohmann::json(v).dump(); }

// Text from the game (a verdict message, a name) as valid UTF-8 for the CSV.
std::string Utf8(const std::string& s) { return platform::Utf8Text(s); }

}  // namespace

nlohmann::json ScoreJson(const score::TScore& s) {
  nlohmann::json j;
  j["score"] = Optional(s.score);
  // The bounds are plain numbers with no empty state of their own, so they follow the score:
  // without one they mean nothing and are sent as null.
  j["ci_low"] = s.score ? nlohmann::json(s.low) : nlohmann::json(nullptr);
  j["ci_high"] = s.score ? nlohmann::json(s.high) : nlohmann::json(nullptr);
  return j;
}

nlohmann::json StandingsJson(const std::vector<TStanding>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const TStanding& r : rows) {
    nlohmann::json j = ScoreJson(r.score);
    j["entrant"] = r.entrant;
    j["version"] = r.version;
    j["submission"] = r.submission;
    j["state"] = r.state;
    j["rank"] = score::RankText(r.rank);
    j["rank_best"] = r.rank.best;
    j["rank_worst"] = r.rank.worst;
    j["games"] = r.games;
    j["won"] = r.won;
    out.push_back(std::move(j));
  }
  return out;
}

nlohmann::json SubmissionJson(const TSubmission& s, int seasonGames) {
  nlohmann::json j;
  j["id"] = s.id;
  j["entrant"] = s.entrantName;
  // Version 0 stands for not yet qualified and is sent as null.
  j["version"] = s.version > 0 ? nlohmann::json(s.version) : nlohmann::json(nullptr);
  j["file"] = s.fileName;
  j["bytes"] = s.bytes;
  j["sha256"] = s.sha256;
  j["submitted"] = s.submitted;
  j["state"] = s.state;
  j["state_text"] = StateText(s, seasonGames);
  j["reason"] = s.reason;
  j["played"] = s.played;
  // This is the length of the season, not a count of games done: played 12 with games 200 is the
  // progress that state_text puts in words.
  j["games"] = seasonGames;
  j["ranked"] = s.ranked.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.ranked);
  return j;
}

nlohmann::json ComparisonJson(const score::TComparison& c, int previousVersion) {
  nlohmann::json j;
  j["previous_version"] = previousVersion;
  j["games"] = c.games;
  j["better"] = c.better;
  j["worse"] = c.worse;
  j["equal"] = c.equal;
  j["median_ratio_change"] = Optional(c.median);
  j["sign_test_p"] = c.pValue;
  return j;
}

nlohmann::json GameJson(const TGameRow& g, TAudience audience) {
  nlohmann::json j;
  j["id"] = g.id;
  j["entrant"] = g.entrant;
  j["version"] = g.version;
  j["submission"] = g.submission;
  // The audience changes this field alone, and GameJson defaults to the public name, so a caller
  // has to ask for the whole one.
  j["labyrinth"] =
      audience == TAudience::organiser ? g.labyrinth : PublicLabyrinthName(g.labyrinth, g.kind);
  j["kind"] = g.kind;
  j["w"] = g.w;
  j["h"] = g.h;
  j["vis"] = g.vis;
  j["start"] = g.startIndex;
  j["x"] = g.x;
  j["y"] = g.y;
  j["dir"] = g.dir;
  j["full_cost"] = g.fullCost;
  j["cause"] = g.cause;
  j["won"] = g.cause == "won";
  j["message"] = g.message;
  j["moves"] = g.moves;
  j["cost"] = g.cost;
  j["ratio"] = g.ratio;
  nlohmann::json stats;
  // One index picks both the name and the value, so g.counters must keep the order of Counters.
  for (int k = 0; k < CounterCount; ++k) stats[Counters[k].name] = g.counters[k];
  j["stats"] = stats;
  j["cpu_seconds"] = g.cpuSeconds;
  j["wall_seconds"] = g.wallSeconds;
  j["log"] = g.log;
  j["finished"] = g.finished;
  return j;
}

nlohmann::json EntrantJson(const TEntrant& e) { return {{"name", e.name}, {"added", e.added}}; }

nlohmann::json GroupJson(const TGroupScore& g) {
  nlohmann::json j = ScoreJson(g.score);
  j["kind"] = g.kind;
  j["w"] = g.w;
  j["h"] = g.h;
  j["games"] = g.games;
  j["won"] = g.won;
  return j;
}

nlohmann::json PracticeJson(const TSeasonLabyrinth& l) {
  // The cost is that of the first start, or 0 for a labyrinth without starts. The file is the path
  // the practice page links to as well.
  return {{"id", l.id},
          {"name", l.name},
          {"kind", l.kind},
          {"w", l.w},
          {"h", l.h},
          {"vis", l.vis},
          {"full_cost", l.starts.empty() ? 0 : l.starts[0].fullCost},
          {"file", "/practice/" + std::to_string(l.id) + ".lab"}};
}

// The double braces make an object with one pair; single ones would make an array of two texts.
nlohmann::json ErrorJson(const std::string& message) { return {{"error", message}}; }

std::string GameCsvHeader() {
  std::string h =
      "id,entrant,version,submission,labyrinth,kind,w,h,vis,start,x,y,dir,full_cost,cause,won,"
      "message,moves,cost,ratio";
  // The counters stand between ratio and cpu_seconds, as in GameCsvLine; a column added to one
  // function alone shifts the values after it under wrong names.
  for (int k = 0; k < CounterCount; ++k) h += std::string(",") + Counters[k].name;
  return h + ",cpu_seconds,wall_seconds,log,finished";
}

std::string GameCsvLine(const TGameRow& g) {
  std::string l =
      std::to_string(g.id) + "," + CsvField(g.entrant) + "," + std::to_string(g.version) + "," +
      std::to_string(g.submission) + "," + CsvField(Utf8(g.labyrinth)) + "," + g.kind + "," +
      std::to_string(g.w) + "," + std::to_string(g.h) + "," + std::to_string(g.vis) + "," +
      std::to_string(g.startIndex) + "," + std::to_string(g.x) + "," + std::to_string(g.y) + "," +
      std::to_string(g.dir) + "," + std::to_string(g.fullCost) + "," + g.cause + "," +
      (g.cause == "won" ? "1" : "0") + "," + CsvField(Utf8(g.message)) + "," +
      std::to_string(g.moves) + "," + std::to_string(g.cost) + "," + Number(g.ratio);
  for (int k = 0; k < CounterCount; ++k) l += "," + std::to_string(g.counters[k]);
  // Number is used for the seconds, as for the ratio, because std::to_string keeps only six
  // decimals: 0.0000001 would be written as 0.000000.
  return l + "," + Number(g.cpuSeconds) + "," + Number(g.wallSeconds) + "," + CsvField(g.log) +
         "," + g.finished;
}

}  // namespace league
