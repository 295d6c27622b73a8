/*
 * Writes finished games and cached scores to the league's database, and reads them back as game
 * rows, standings, version histories and group scores. RecordGame adds one game. UpdateScore then
 * works out the submission's cached score again from its recorded games, a separate call that must
 * follow before Standings or VersionsOf show the new games in their counts and scores. Comparisons
 * between versions and scores by group skip the cache and are computed from the games on each
 * call. The functions that return game rows share one select and one reader, which must agree on
 * column positions.
 */
#include "league/standings.h"

#include <algorithm>
#include <map>

#include "league/schema.h"

namespace league {

namespace {

// The select of a game's row for GameOfRow: the counters from column 19 on, in the order of
// Counters, then the rest.
const std::string& GameColumns() {
  // Built once, on first use. The text ends in a blank so that a caller can append its WHERE
  // directly. The joins are inner ones: a game whose submission, entrant, start or labyrinth has
  // no row is left out of the result.
  static const std::string sql =
      "SELECT g.id, g.submission, e.name, COALESCE(s.version, 0), l.name, l.kind, l.w, l.h, "
      "l.vis, st.idx, st.x, st.y, st.dir, st.full_cost, g.cause, g.message, g.moves, g.cost, "
      "g.ratio, " +
      CounterColumns("g.") +
      ", g.cpu_seconds, g.wall_seconds, g.log, g.finished, g.start "
      "FROM games g JOIN submissions s ON s.id = g.submission JOIN entrants e ON e.id = "
      "s.entrant JOIN starts st ON st.id = g.start JOIN labyrinths l ON l.id = st.labyrinth ";
  return sql;
}

// Columns 0 (g.id) to 18 (g.ratio) come first. A column added before the counters in GameColumns
// shifts this constant and the fixed indices in GameOfRow.
constexpr int FirstCounterColumn = 19;

// Reads by position, so the statement must come from GameColumns and stand on a row. The field
// "comparable" is not in the select and stays false here.
TGameRow GameOfRow(const TStatement& st) {
  TGameRow g;
  g.id = st.Int(0);
  g.submission = st.Int(1);
  g.entrant = st.Text(2);
  g.version = int(st.Int(3));
  g.labyrinth = st.Text(4);
  g.kind = st.Text(5);
  g.w = int(st.Int(6));
  g.h = int(st.Int(7));
  g.vis = int(st.Int(8));
  g.startIndex = int(st.Int(9));
  g.x = int(st.Int(10));
  g.y = int(st.Int(11));
  g.dir = int(st.Int(12));
  g.fullCost = int(st.Int(13));
  g.cause = st.Text(14);
  g.message = st.Text(15);
  g.moves = int(st.Int(16));
  g.cost = int(st.Int(17));
  g.ratio = st.Real(18);
  // The first column behind the counters: with 10 counters, 19 + 10 = 29 is cpu_seconds and 33 is
  // the start's id.
  constexpr int after = FirstCounterColumn + CounterCount;
  for (int k = 0; k < CounterCount; ++k) g.counters[k] = int(st.Int(FirstCounterColumn + k));
  g.cpuSeconds = st.Real(after);
  g.wallSeconds = st.Real(after + 1);
  g.log = st.Text(after + 2);
  g.finished = st.Text(after + 3);
  g.startId = st.Int(after + 4);
  return g;
}

// Expects games, won, score, low and high in consecutive columns from "col". The won column, col +
// 1, is skipped, as callers read it themselves. A NULL score leaves the score unset, which is how
// UpdateScore stores a submission that has none.
score::TScore CachedScore(const TStatement& st, int col) {
  score::TScore s;
  s.games = int(st.Int(col));
  if (!st.IsNull(col + 2)) {
    s.score = st.Real(col + 2);
    s.low = st.Real(col + 3);
    s.high = st.Real(col + 4);
  }
  return s;
}

// The score games of a submission from rows of (digest, start index, cause, cost, full cost).
std::vector<score::TGame> ScoreGamesOf(TStatement& st, int moveLimit) {
  std::vector<score::TGame> games;
  while (st.Step()) {
    score::TGame g;
    g.labyrinth = st.Text(0);
    // The start's index is added to the digest, so index 3 of labyrinth "ab12" is "ab12/3". The
    // same start gets the same name in the lists of two versions, which lets score::Compare pair
    // them.
    g.game = g.labyrinth + "/" + std::to_string(st.Int(1));
    g.won = st.Text(2) == "won";
    g.cost = st.Int(3);
    g.fullCost = st.Int(4);
    g.moveLimit = moveLimit;
    games.push_back(std::move(g));
  }
  return games;
}

}  // namespace

// The ratio is fixed at this point from "fullCost" and "moveLimit" and stored with the row;
// WorstGames later sorts by the stored value.
bool RecordGame(TDb& db, int64_t submission, int64_t start, int fullCost, int moveLimit,
                const arena::TGameResult& r, const std::string& log, bool ifNew) {
  score::TGame g;
  g.won = r.Won();
  g.cost = r.stats.TotalCost();
  g.fullCost = fullCost;
  g.moveLimit = moveLimit;
  // Seven placeholders for the columns up to ratio, one for each counter, and four for
  // cpu_seconds, wall_seconds, log and finished. With 10 counters that makes 21.
  std::string values = "?, ?, ?, ?, ?, ?, ?";
  for (int k = 0; k < CounterCount + 4; ++k) values += ", ?";
  const std::string sql =
      "INSERT INTO games (submission, start, cause, message, moves, cost, ratio, " +
      CounterColumns() + ", cpu_seconds, wall_seconds, log, finished) VALUES (" + values + ")" +
      (ifNew ? " ON CONFLICT (submission, start) DO NOTHING" : "");
  TStatement ins(db, sql.c_str());
  ins.Bind(1, submission).Bind(2, start).Bind(3, std::string(EndingName(r.cause)));
  ins.Bind(4, r.message).Bind(5, r.moves).Bind(6, int64_t(g.cost)).Bind(7, *score::GameRatio(g));
  // The counters' columns in the order of Counters, then the rest.
  int at = 8;
  for (const TCounter& c : Counters) ins.Bind(at++, r.stats.*c.field);
  // By now "at" is 8 + CounterCount, so the last bind, at + 3, falls on the last placeholder.
  ins.Bind(at, r.cpuSeconds).Bind(at + 1, r.wallSeconds).Bind(at + 2, log);
  ins.Bind(at + 3, UtcNow()).Run();
  // No changed row means that the conflict clause skipped a game already recorded.
  return db.Changes() > 0;
}

// The move limit comes from the caller and not from the rows, so it must be the one given to
// RecordGame for these scores to agree with the stored ratios.
std::vector<score::TGame> ScoreGames(TDb& db, int64_t submission, int moveLimit) {
  TStatement st(db,
                "SELECT l.digest, st.idx, g.cause, g.cost, st.full_cost FROM games g "
                "JOIN starts st ON st.id = g.start JOIN labyrinths l ON l.id = st.labyrinth "
                "WHERE g.submission = ?");
  st.Bind(1, submission);
  return ScoreGamesOf(st, moveLimit);
}

// Starts from the full list of games instead of adding to the old score, so a repeated call counts
// no game twice.
score::TScore UpdateScore(TDb& db, int64_t submission, int moveLimit) {
  const std::vector<score::TGame> games = ScoreGames(db, submission, moveLimit);
  const score::TScore s = score::ScoreOf(games);
  int won = 0;
  for (const score::TGame& g : games) won += g.won;
  TStatement up(db,
                "INSERT OR REPLACE INTO scores (submission, games, won, score, ci_low, ci_high, "
                "updated) VALUES (?, ?, ?, ?, ?, ?, ?)");
  up.Bind(1, submission).Bind(2, s.games).Bind(3, won);
  if (s.score)
    up.Bind(4, *s.score).Bind(5, s.low).Bind(6, s.high);
  else
    up.BindNull(4).BindNull(5).BindNull(6);
  up.Bind(7, UtcNow()).Run();
  return s;
}

// The query sorts each entrant's versions with ranked ones first, then by descending version, and
// the loop keeps the first row of each name. An entrant with ranked versions 2 and 3 and version 5
// still playing is therefore shown with version 3. A version without a scores row, or with no
// games in it, does not appear.
std::vector<TStanding> Standings(TDb& db) {
  TStatement st(db,
                "SELECT e.name, COALESCE(s.version, 0), s.id, s.state, sc.games, sc.won, "
                "sc.score, sc.ci_low, sc.ci_high FROM submissions s "
                "JOIN entrants e ON e.id = s.entrant JOIN scores sc ON sc.submission = s.id "
                "WHERE s.state IN ('ranked', 'playing') AND sc.games > 0 "
                "ORDER BY e.name, s.state = 'ranked' DESC, s.version DESC");
  std::vector<TStanding> rows;
  while (st.Step()) {
    const std::string name = st.Text(0);
    if (!rows.empty() && rows.back().entrant == name) continue;  // the first is the one
    TStanding r;
    r.entrant = name;
    r.version = int(st.Int(1));
    r.submission = st.Int(2);
    r.state = st.Text(3);
    r.games = int(st.Int(4));
    r.won = int(st.Int(5));
    r.score = CachedScore(st, 4);
    rows.push_back(std::move(r));
  }
  std::vector<score::TScore> scores;
  for (const TStanding& r : rows) scores.push_back(r.score);
  const std::vector<score::TRank> ranks = score::RankRanges(scores);
  // Ranks match rows by index, so they must be attached before the sort below moves the rows.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].rank = ranks[i];
  // Two scores of which neither ranks before the other fall back to the entrant's name, which is
  // unique in "rows" and so gives a fixed order.
  std::stable_sort(rows.begin(), rows.end(), [](const TStanding& a, const TStanding& b) {
    if (score::RanksBefore(a.score, b.score)) return true;
    if (score::RanksBefore(b.score, a.score)) return false;
    return a.entrant < b.entrant;
  });
  return rows;
}

// Each version is compared with the last one before it in the order of SubmissionsOf, so that
// order decides the pairs.
std::vector<TVersionView> VersionsOf(TDb& db, int64_t entrant, int moveLimit) {
  std::vector<TVersionView> out;
  TStatement sc(db, "SELECT games, won, score, ci_low, ci_high FROM scores WHERE submission = ?");
  std::vector<score::TGame> previous;
  int previousVersion = 0;
  for (TSubmission& sub : SubmissionsOf(db, entrant)) {
    TVersionView v;
    v.sub = std::move(sub);
    // One prepared statement serves the whole loop: it is bound, stepped at most once, and reset
    // before the next bind.
    sc.Bind(1, v.sub.id);
    if (sc.Step()) {
      v.games = int(sc.Int(0));
      v.won = int(sc.Int(1));
      v.score = CachedScore(sc, 0);
    }
    sc.Reset();
    // A submission whose version is 0 is listed, but neither compared nor remembered: with
    // versions 1, 0, 2 in the list, 2 is compared with 1.
    if (v.sub.version > 0) {
      std::vector<score::TGame> games = ScoreGames(db, v.sub.id, moveLimit);
      if (previousVersion > 0) {
        v.vsPrevious = score::Compare(games, previous);
        v.previousVersion = previousVersion;
      }
      // Moved only after Compare has used both lists, which saves loading this version's games
      // again for the next one.
      previous = std::move(games);
      previousVersion = v.sub.version;
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<TGroupScore> ScoreByGroup(TDb& db, int64_t submission, int moveLimit) {
  TStatement st(db,
                "SELECT l.digest, st.idx, g.cause, g.cost, st.full_cost, l.kind, l.w, l.h "
                "FROM games g JOIN starts st ON st.id = g.start "
                "JOIN labyrinths l ON l.id = st.labyrinth WHERE g.submission = ?");
  st.Bind(1, submission);
  // The ordered key makes the groups come out by kind, then width, then height. A group exists
  // only once a game falls in it, so ScoreOf is not called with an empty list here.
  std::map<std::tuple<std::string, int, int>, std::vector<score::TGame>> groups;
  while (st.Step()) {
    score::TGame g;
    g.labyrinth = st.Text(0);
    g.game = g.labyrinth + "/" + std::to_string(st.Int(1));
    g.won = st.Text(2) == "won";
    g.cost = st.Int(3);
    g.fullCost = st.Int(4);
    g.moveLimit = moveLimit;
    groups[{st.Text(5), int(st.Int(6)), int(st.Int(7))}].push_back(std::move(g));
  }
  std::vector<TGroupScore> out;
  for (const auto& [key, games] : groups) {
    TGroupScore gs;
    std::tie(gs.kind, gs.w, gs.h) = key;
    gs.games = int(games.size());
    for (const score::TGame& g : games) gs.won += g.won;
    gs.score = score::ScoreOf(games);
    out.push_back(std::move(gs));
  }
  return out;
}

// Equal ratios are listed by game id, so repeated calls give the same order.
std::vector<TGameRow> WorstGames(TDb& db, int64_t submission, int limit) {
  TStatement st(
      db, (GameColumns() + "WHERE g.submission = ? ORDER BY g.ratio DESC, g.id LIMIT ?").c_str());
  st.Bind(1, submission).Bind(2, limit);
  std::vector<TGameRow> out;
  while (st.Step()) out.push_back(GameOfRow(st));
  return out;
}

std::vector<TGameRow> Games(TDb& db, int64_t submission, int64_t after, int limit) {
  TStatement st(
      db, (GameColumns() + "WHERE (? = 0 OR g.submission = ?) AND g.id > ? ORDER BY g.id LIMIT ?")
              .c_str());
  // The submission is bound twice, for the test against 0 and for the comparison. SQLite takes a
  // negative LIMIT as no limit. To page, pass the last id received as "after", since the ids must
  // be greater than it.
  st.Bind(1, submission).Bind(2, submission).Bind(3, after).Bind(4, limit > 0 ? limit : -1);
  std::vector<TGameRow> out;
  while (st.Step()) out.push_back(GameOfRow(st));
  return out;
}

std::optional<TGameRow> GameById(TDb& db, int64_t id) {
  TStatement st(db, (GameColumns() + "WHERE g.id = ?").c_str());
  st.Bind(1, id);
  if (!st.Step()) return std::nullopt;
  return GameOfRow(st);
}

// At most one row can match: RecordGame's conflict clause needs a unique index on submission and
// start.
std::optional<TGameRow> SameGameOf(TDb& db, int64_t submission, int64_t startId) {
  TStatement st(db, (GameColumns() + "WHERE g.submission = ? AND g.start = ?").c_str());
  st.Bind(1, submission).Bind(2, startId);
  if (!st.Step()) return std::nullopt;
  return GameOfRow(st);
}

// Looks for exactly the version number one lower under the same entrant, then for its game on the
// same start. Version 4 is matched with 3, and not with 2 when 3 is absent.
std::optional<TGameRow> PreviousVersionsGame(TDb& db, const TGameRow& g) {
  if (g.version <= 1) return std::nullopt;
  TStatement st(db,
                "SELECT p.id FROM submissions s JOIN submissions p ON p.entrant = s.entrant "
                "WHERE s.id = ? AND p.version = ?");
  st.Bind(1, g.submission).Bind(2, g.version - 1);
  if (!st.Step()) return std::nullopt;
  return SameGameOf(db, st.Int(0), g.startId);
}

}  // namespace league
