/*
 * Turns a run's game results into one summary per robot and writes the summaries as an aligned
 * terminal table or as CSV text. Summarize groups the results by robot, scores each group, sorts
 * the rows and ranks them; PrintSummaryTable and SummaryCsv take those rows in the order given and
 * neither sort nor rank again. The table rests on two parallel lists, TableColumns and TableRow,
 * which must agree in length and order. Table and CSV draw their columns of lost games from the
 * same range, LossBegin to LossEnd, so both follow the entries of Endings.
 */
#include "arena/summary.h"

#include <algorithm>
#include <map>

namespace arena {

namespace {

// The endings of a lost game, one column each: all but the win.  The table and the page title
// them by the ending's name, the CSV as "lost_" and the name with "_" for "-".
const TEndingInfo* LossBegin() { return Endings + 1; }
// One past the last entry, as the loops with != need it. The range holds all the losses only while
// the win is entry 0 of Endings.
const TEndingInfo* LossEnd() { return Endings + EndingCount; }

std::string CsvColumn(const TEndingInfo& e) {
  std::string name = std::string("lost_") + e.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// Looks the count up by EndingIndex, the same index by which Summarize counts, so the two agree
// whatever the order in which a caller walks Endings.
int LostTo(const TRobotSummary& r, const TEndingInfo& e) {
  return r.byCause[size_t(EndingIndex(e.ending))];
}

// No value gives an empty string: a blank cell in the table, an empty field in the CSV. Text
// beyond 63 characters is cut to fit the buffer.
std::string Fixed(std::optional<double> v, int decimals) {
  if (!v) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  // Quotes inside the field are doubled: a"b becomes "a""b".
  std::string q = "\"";
  for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Nothing for an empty list, so a robot without a win gets a blank cost and not the result of 0 /
// 0.
std::optional<double> Mean(const std::vector<double>& v) {
  if (v.empty()) return std::nullopt;
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / double(v.size());
}

// A column of the terminal table: the group it belongs to (shown on the header's first line
// over its columns), its title, and whether it is aligned left.
struct TColumn {
  // Neighbouring columns with the same text here stand under one title in GroupLine; "" gives a
  // blank stretch.
  const char* group;
  std::string title;
  bool left;
};

// The order here must match the cells of TableRow one for one: PrintSummaryTable reads a row's
// cells by the index of the column.
std::vector<TColumn> TableColumns() {
  std::vector<TColumn> c = {{"", "rank", true},
                            {"", "robot", true},
                            {"", "score", false},
                            {"", "95 % interval", false},
                            {"", "games", false},
                            {"", "won", false},
                            {"", "win%", false},
                            {"won games", "cost mean", false},
                            {"won games", "cost med", false}};
  for (const TEndingInfo* e = LossBegin(); e != LossEnd(); ++e)
    c.push_back({"games lost to", e->name, false});
  c.push_back({"", "cpu s", false});
  c.push_back({"", "wall s", false});
  return c;
}

// The cells of one robot, in the order of TableColumns. The interval is left blank when there is
// no score, since its ends mean nothing then.
std::vector<std::string> TableRow(const TRobotSummary& r) {
  std::vector<std::string> v = {
      score::RankText(r.rank),
      r.robot,
      Fixed(r.score.score, 3),
      r.score.score ? "[" + Fixed(r.score.low, 3) + ", " + Fixed(r.score.high, 3) + "]" : "",
      std::to_string(r.games),
      std::to_string(r.won),
      Fixed(100.0 * r.WinRate(), 1),
      Fixed(r.costMean, 1),
      Fixed(r.costMedian, 1)};
  for (const TEndingInfo* e = LossBegin(); e != LossEnd(); ++e)
    v.push_back(std::to_string(LostTo(r, *e)));
  v.push_back(Fixed(r.cpuSeconds, 2));
  v.push_back(Fixed(r.wallSeconds, 2));
  return v;
}

// Text wider than "width" comes back whole; the test also keeps the unsigned subtraction from
// wrapping round.
std::string Padded(const std::string& s, size_t width, bool left) {
  const std::string pad(width > s.size() ? width - s.size() : 0, ' ');
  return left ? s + pad : pad + s;
}

// The line of group titles: each group's title at the start of its first column, over the
// columns it spans.
std::string GroupLine(const std::vector<TColumn>& cols, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cols.size();) {
    // The span counts the single spaces between columns too: widths 9 and 8 give 9 + 8 + 1 = 18. A
    // column always matches its own group, so j moves on by at least one and the outer loop ends.
    size_t j = i, span = 0;
    while (j < cols.size() && std::string(cols[j].group) == cols[i].group)
      span += widths[j++] + (span ? 1 : 0);
    line += (i ? " " : "") + Padded(cols[i].group, span, true);
    i = j;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

score::TGame ScoreGameOf(const TGameResult& r, int moveLimit) {
  score::TGame g;
  g.labyrinth = r.digest;
  // The digest D with a start at 3,4 gives "D 3,4 " and the letter of the facing, so two starts in
  // one labyrinth are two games.
  g.game =
      r.digest + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + DirLetter(r.dir);
  g.won = r.Won();
  g.cost = r.stats.TotalCost();
  // A negative fullCost stands for none and is not passed on as a number.
  if (r.fullCost >= 0) g.fullCost = r.fullCost;
  g.moveLimit = moveLimit;
  return g;
}

std::vector<TRobotSummary> Summarize(const std::vector<TGameResult>& results, int moveLimit) {
  struct TAcc {
    TRobotSummary s;
    std::vector<double> costs, ratios;
    std::vector<score::TGame> scored;
  };
  // The map hands the robots out in the order of their names, which the stable sort below relies
  // on for equal scores.
  std::map<std::string, TAcc> byRobot;
  for (const TGameResult& r : results) {
    TAcc& a = byRobot[r.robot];
    a.s.robot = r.robot;
    ++a.s.games;
    ++a.s.byCause[size_t(EndingIndex(r.cause))];
    a.s.cpuSeconds += r.cpuSeconds;
    a.s.wallSeconds += r.wallSeconds;
    // Comes before the test for a win, because lost games count towards the score as well; the
    // costs and ratios below are of won games only.
    a.scored.push_back(ScoreGameOf(r, moveLimit));
    if (!r.Won()) continue;
    ++a.s.won;
    a.costs.push_back(r.stats.TotalCost());
    // A won game may have no ratio, so "ratios" can be shorter than "costs" and the two means may
    // cover different games.
    if (const auto ratio = r.Ratio()) a.ratios.push_back(*ratio);
  }
  std::vector<TRobotSummary> rows;
  for (auto& [name, a] : byRobot) {
    a.s.costMean = Mean(a.costs);
    a.s.costMedian = Median(a.costs);
    a.s.ratioMean = Mean(a.ratios);
    a.s.score = score::ScoreOf(a.scored);
    rows.push_back(a.s);
  }
  // Stable: robots of equal scores stay in the order of their names.
  std::stable_sort(rows.begin(), rows.end(), [](const TRobotSummary& a, const TRobotSummary& b) {
    return score::RanksBefore(a.score, b.score);
  });
  // Ranks are worked out after the sort, from the scores in row order, so that ranks[i] belongs to
  // rows[i]. Sorting again after this, before the ranks are stored, would give them to the wrong
  // robots.
  std::vector<score::TScore> scores;
  for (const TRobotSummary& r : rows) scores.push_back(r.score);
  const std::vector<score::TRank> ranks = score::RankRanges(scores);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].rank = ranks[i];
  return rows;
}

// Adds up over the robots, so a start that counts for neither of two robots adds 2.
int UnscoredGames(const std::vector<TRobotSummary>& rows) {
  int n = 0;
  for (const TRobotSummary& r : rows) n += r.score.games - r.score.scored;
  return n;
}

// All cells are made before anything is printed, because a column is as wide as its widest cell or
// its title. With no rows the header still comes out, at the widths of the titles.
void PrintSummaryTable(const std::vector<TRobotSummary>& rows, FILE* out) {
  const std::vector<TColumn> cols = TableColumns();
  std::vector<std::vector<std::string>> cells;
  for (const TRobotSummary& r : rows) cells.push_back(TableRow(r));
  std::vector<size_t> widths;
  for (size_t c = 0; c < cols.size(); ++c) {
    size_t w = cols[c].title.size();
    for (const auto& row : cells) w = std::max(w, row[c].size());
    widths.push_back(w);
  }
  std::string titles;
  for (size_t c = 0; c < cols.size(); ++c)
    titles += (c ? " " : "") + Padded(cols[c].title, widths[c], cols[c].left);
  std::fprintf(out, "%s\n%s\n", GroupLine(cols, widths).c_str(), titles.c_str());
  for (const auto& row : cells) {
    std::string line;
    for (size_t c = 0; c < cols.size(); ++c)
      line += (c ? " " : "") + Padded(row[c], widths[c], cols[c].left);
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fprintf(out,
               "score: the geometric mean over all games of cost / full-knowledge cost; a game "
               "not won counts\n       as move limit / full-knowledge cost.  Lower is better; "
               "robots whose 95 %% intervals overlap share ranks.\n");
  if (const int unscored = UnscoredGames(rows))
    std::fprintf(out, "%d %s without a full-knowledge cost (no exit reachable) %s not scored\n",
                 unscored, unscored == 1 ? "game" : "games", unscored == 1 ? "is" : "are");
}

// The header and the rows are built apart and must keep the same order of fields. The win rate is
// a fraction here (0.7500), where the table shows a percentage (75.0).
std::string SummaryCsv(const std::vector<TRobotSummary>& rows) {
  std::string csv = "robot,games,won,win_rate,cost_mean,cost_median,ratio_mean";
  for (const TEndingInfo* e = LossBegin(); e != LossEnd(); ++e) csv += "," + CsvColumn(*e);
  csv += ",cpu_s,wall_s,score,score_low,score_high,rank_best,rank_worst,games_scored\n";
  for (const TRobotSummary& r : rows) {
    csv += CsvField(r.robot) + "," + std::to_string(r.games) + "," + std::to_string(r.won) + "," +
           Fixed(r.WinRate(), 4) + "," + Fixed(r.costMean, 3) + "," + Fixed(r.costMedian, 3) + "," +
           Fixed(r.ratioMean, 6);
    for (const TEndingInfo* e = LossBegin(); e != LossEnd(); ++e)
      csv += "," + std::to_string(LostTo(r, *e));
    csv += "," + Fixed(r.cpuSeconds, 3) + "," + Fixed(r.wallSeconds, 3);
    // Without a score the interval and the ranks are empty too. The lone "," stands for two empty
    // fields, so each row keeps as many fields as the header.
    const bool scored = r.score.score.has_value();
    csv += "," + Fixed(r.score.score, 6) + "," +
           (scored ? Fixed(r.score.low, 6) + "," + Fixed(r.score.high, 6) : std::string(",")) +
           "," +
           (scored ? std::to_string(r.rank.best) + "," + std::to_string(r.rank.worst)
                   : std::string(",")) +
           "," + std::to_string(r.score.scored) + "\n";
  }
  return csv;
}

}  // namespace arena
