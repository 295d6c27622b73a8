/*
 * Builds two self-contained HTML pages as strings: the report of a run and the page of one robot's
 * output. ReportHtml sorts the games, matches them to the summary's rows, and joins the ranking,
 * the plots, the paired comparison and the games table. The summary must come in rank order, since
 * the paired section takes its first row as the best robot. The games table travels as JSON, which
 * the page's own script turns into rows, so the data's layout and the script must change together.
 */
#include "arena/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "arena/summary.h"
#include "arena/svg.h"
#include "platform/console.h"

namespace arena {

namespace {

// A missing value gives an empty string, which leaves a blank table cell rather than a 0 that
// would read as a measurement. A plain double converts to the optional, so both kinds of value
// pass through here.
std::string Fixed(std::optional<double> v, int decimals) {
  if (!v) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

const char* const enDash = "\xe2\x80\x93";

// The start of a page up to its title: nothing is fetched, and nothing runs but the page's own
// script where it has one.  A robot's name or message cannot add either, since every text is
// escaped, but the page does not rely on that alone.
std::string PageHead(bool script) {
  // Ends inside the open head element: the caller must add the title and the style and then close
  // it. Without the script source, default-src 'none' governs scripts as well, which is how the
  // output page, a page with no script, is made. The styles are inline, so their source has to be
  // allowed in both cases.
  return std::string(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "style-src 'unsafe-inline'; ") +
         (script ? "script-src 'unsafe-inline'; " : "") + "img-src data:\">\n";
}

// Shared by both pages; the output page appends a rule of its own for the text block. The games
// table's classes, such as lost, lab and msg, and the data-label attribute are set by the script's
// row function, and the narrow layout prints data-label in place of the hidden column titles.
// Renaming one here means renaming it there.
const char* css = R"(
body { font-family: sans-serif; margin: 1em; color: #222; line-height: 1.35; }
h1 { font-size: 1.4em; overflow-wrap: anywhere; }
p, figcaption { max-width: 60em; overflow-wrap: anywhere; }
.scroll { overflow-x: auto; max-width: 100%; margin: 0.5em 0 1.5em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
th { background: #f0f0f0; }
th[colspan] { text-align: center; }
td.t, th.t { text-align: left; }
td.nowrap { white-space: nowrap; }
tr.lost td { background: #fff3f3; }
#games th { white-space: nowrap; }
#games td.lab { min-width: 14em; max-width: 24em; overflow-wrap: anywhere; }
#games td.msg { min-width: 10em; }
#games th.sortable { cursor: pointer; text-decoration: underline dotted; }
#games th[aria-sort=ascending]::after { content: " \25b2"; }
#games th[aria-sort=descending]::after { content: " \25bc"; }
.note { color: #666; }
figure { margin: 0.5em 0 1.5em; overflow-x: auto; }
figure svg { max-width: 100%; height: auto; }
figcaption { color: #444; font-size: 0.9em; margin-top: 0.3em; }
.panels { display: flex; flex-wrap: wrap; gap: 8px; }
.panels svg { flex: 0 1 324px; }
.controls { display: flex; flex-wrap: wrap; gap: 6px 14px; align-items: center; margin: 0.5em 0; }
.controls select, .controls button { font-size: 1em; }
/* On a narrow screen each game is a card: the labyrinth, then the other fields with their names. */
@media (max-width: 700px) {
  #games thead { display: none; }
  #games, #games tbody, #games tr { display: block; }
  #games tr { border: 1px solid #ccc; margin-bottom: 6px; padding: 3px 6px; }
  #games td { display: inline-block; border: none; padding: 1px 10px 1px 0; text-align: left; }
  #games tr.lost { background: #fff3f3; }
  #games tr.lost td { background: none; }
  #games td.lab { display: block; min-width: 0; max-width: none; font-weight: bold; }
  #games td.msg { min-width: 0; }
  #games td[data-label]:not(.lab)::before { content: attr(data-label) " "; color: #666; }
}
)";

// ---------------------------------------------------------------------------------------------
// The ranking

std::string RuleHtml(const std::vector<TRobotSummary>& rows, int moveLimit) {
  // States the scoring rule in words, with the run's own move limit put in. By that rule a game
  // not won under a limit of 1000 with a full-knowledge cost of 50 counts 1000 / 50 = 20. The
  // scoring itself is done elsewhere, so a change of the rule there needs this text changed too.
  std::string s =
      "<p id=\"rule\">Robots are ranked by their <b>score</b>: the geometric mean, over all "
      "their games, of the <b>ratio</b> of the robot's cost to the full-knowledge cost of that "
      "labyrinth and start (what a robot that knew the whole board would pay). A game not won "
      "counts at the worst ratio its move limit allows, the move limit (" +
      std::to_string(moveLimit) +
      ") over the full-knowledge cost, as if every allowed move had cost the least a move can, "
      "so no robot gains by giving up. Lower is better; 1 is the full-knowledge robot's own "
      "cost. The interval is a 95 % bootstrap confidence interval over labyrinths; robots "
      "whose intervals overlap share a rank range.</p>\n";
  // Zero converts to false, so the note appears only when some game is unscored; the two wordings
  // keep singular and plural right.
  if (const int unscored = UnscoredGames(rows))
    s += "<p class=\"note\">" + std::to_string(unscored) +
         (unscored == 1 ? " game has no full-knowledge cost (no exit can be reached from its "
                          "start) and is not scored.</p>\n"
                        : " games have no full-knowledge cost (no exit can be reached from "
                          "their start) and are not scored.</p>\n");
  return s;
}

// The two header rows must span the same columns: 7 up to the win rate, 2 for the costs of won
// games, one per way of losing, and 2 for the times. A new column therefore needs a change to a
// colspan, to the titles and to the cells of each row.
std::string SummaryTableHtml(const std::vector<TRobotSummary>& rows) {
  std::string s =
      "<div class=\"scroll\"><table id=\"summary\">\n<tr><th colspan=\"7\"></th>"
      "<th colspan=\"2\">won games</th><th colspan=\"" +
      std::to_string(EndingCount - 1) +
      "\">games lost to</th><th colspan=\"2\"></th></tr>\n"
      "<tr><th>rank</th><th class=\"t\">robot</th><th>score</th><th>95 % interval</th>"
      "<th>games</th><th>won</th><th>win rate</th><th>cost mean</th><th>cost median</th>";
  // Starts at 1 because the group lists lost games only; games won have their own column. The loop
  // over byCause below starts at the same index, which keeps each count under its title.
  for (int c = 1; c < EndingCount; ++c) s += std::string("<th>") + Endings[c].name + "</th>";
  s += "<th>cpu s</th><th>wall s</th></tr>\n";
  for (const TRobotSummary& r : rows) {
    // Without a score there is no interval either, and the cell stays empty instead of showing a
    // lone dash.
    const std::string interval =
        r.score.score ? Fixed(r.score.low, 3) + enDash + Fixed(r.score.high, 3) : "";
    s += "<tr><td class=\"rank nowrap\">" + score::RankText(r.rank, enDash) +
         "</td><td class=\"t\">" + platform::HtmlText(r.robot) + "</td><td class=\"score\">" +
         Fixed(r.score.score, 3) + "</td><td class=\"interval nowrap\">" + interval + "</td><td>" +
         std::to_string(r.games) + "</td><td>" + std::to_string(r.won) + "</td><td>" +
         Fixed(100 * r.WinRate(), 1) + "%</td><td>" + Fixed(r.costMean, 1) + "</td><td>" +
         Fixed(r.costMedian, 1) + "</td>";
    for (int c = 1; c < EndingCount; ++c)
      s += "<td>" + std::to_string(r.byCause[size_t(c)]) + "</td>";
    s += "<td>" + Fixed(r.cpuSeconds, 2) + "</td><td>" + Fixed(r.wallSeconds, 2) + "</td></tr>\n";
  }
  return s + "</table></div>\n";
}

// ---------------------------------------------------------------------------------------------
// The plots

// One robot's games as the score sees them, and the place of each among the page's games.
struct TRobotGames {
  // The two vectors run in parallel: scored[j] was made from games[place[j]]. The paired section
  // needs this to get from a position in a pair back to the game's labyrinth, start and verdict.
  std::vector<score::TGame> scored;
  std::vector<size_t> place;
};

// Each robot's games, in the order of the rows.
std::vector<TRobotGames> GamesByRow(const std::vector<TRobotSummary>& rows,
                                    const std::vector<TGameResult>& games, int moveLimit) {
  std::map<std::string, size_t> rowOf;
  for (size_t i = 0; i < rows.size(); ++i) rowOf[rows[i].robot] = i;
  std::vector<TRobotGames> out(rows.size());
  for (size_t k = 0; k < games.size(); ++k) {
    // Robots are matched by name, so the names in the rows must differ. A game whose robot has no
    // row makes at() throw instead of being dropped unnoticed.
    TRobotGames& r = out[rowOf.at(games[k].robot)];
    r.scored.push_back(ScoreGameOf(games[k], moveLimit));
    r.place.push_back(k);
  }
  return out;
}

std::string RatioPlot(const std::vector<TRobotSummary>& rows,
                      const std::vector<TRobotGames>& byRow) {
  // Gives each row one box, in the order of the rows. Games without a ratio add no value, and a
  // robot without a score gets no diamond or interval but keeps its row.
  std::vector<TBoxRow> boxes;
  for (size_t i = 0; i < rows.size(); ++i) {
    TBoxRow b;
    b.name = rows[i].robot;
    for (const score::TGame& g : byRow[i].scored)
      if (const auto r = score::GameRatio(g)) b.values.push_back(*r);
    if (rows[i].score.score) {
      b.mark = rows[i].score.score;
      b.markLow = rows[i].score.low;
      b.markHigh = rows[i].score.high;
    }
    boxes.push_back(b);
  }
  return SvgLogBoxPlot(boxes, "cost / full-knowledge cost of each game (logarithmic)");
}

// "+12.3 %" for a factor of 1.123.
std::string ChangeText(double factor) {
  // The plus flag prints the sign both ways: a factor of 0.9 gives "-10.0 %", and 1 gives "+0.0
  // %".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f %%", (factor - 1) * 100);
  return buf;
}

std::string PValueText(double p) {
  // Returns HTML, not plain text: the less-than sign is already an entity, because the table takes
  // the result without escaping it again. A p of 0.0004 takes this branch, while 0.0312 is printed
  // as 0.031.
  if (p < 0.001) return "&lt; 0.001";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", p);
  return buf;
}

// Each robot beside the best-ranked one, game by game: one panel each, and the table of their
// paired comparisons.
std::string PairedSection(const std::vector<TRobotSummary>& rows,
                          const std::vector<TGameResult>& games,
                          const std::vector<TRobotGames>& byRow) {
  // The first row stands for the best robot, so it needs a score, and there must be a second row
  // to set beside it.
  if (rows.size() < 2 || !rows[0].score.score)
    return "<p class=\"note\">With one robot, or none with a score, there is no pair to show.</p>\n";
  const std::string best = rows[0].robot;
  std::string panels, table =
                          "<div class=\"scroll\"><table id=\"paired\"><tr><th class=\"t\">robot"
                          "</th><th>games paired</th><th>better</th><th>worse</th><th>equal</th>"
                          "<th>median change</th><th>sign test p</th></tr>\n";
  for (size_t i = 1; i < rows.size(); ++i) {
    std::vector<TPairPoint> points;
    // The order of the arguments fixes the meaning of a pair: a and ra belong to this row's robot,
    // rb to the best one. Swapping them would flip the axes and make the lookup through place read
    // the wrong game.
    const std::vector<score::TPair> pairs = score::PairedRatios(byRow[i].scored, byRow[0].scored);
    // Only the drawn points are thinned, to at most MaxScatterPoints as the name of the limit
    // says; the panel is still told the full number of pairs, and the table below compares the
    // complete lists.
    for (const size_t k : EvenSample(pairs.size(), MaxScatterPoints)) {
      const score::TPair& p = pairs[k];
      // p.a is a position among this robot's scored games; place turns it into an index into the
      // sorted games of the page.
      const TGameResult& g = games[byRow[i].place[p.a]];
      TPairPoint pt;
      pt.x = p.rb;
      pt.y = p.ra;
      // Filled or hollow follows this row's robot alone; whether the best robot won the game does
      // not show in the point.
      pt.filled = g.Won();
      pt.title = g.labyrinth + " from start " + std::to_string(g.startIndex) + ": " + g.robot +
                 " " + Fixed(p.ra, 3) + (g.Won() ? "" : " (not won)") + ", " + best + " " +
                 Fixed(p.rb, 3);
      points.push_back(pt);
    }
    panels += SvgPairedScatter(points, pairs.size(), rows[i].robot, best + " (best)", rows[i].robot,
                               SeriesColour(i));
    // Works on all scored games of both robots, not on the sample drawn above, so the counts and
    // the p-value do not depend on how many points fit in a panel.
    const score::TComparison c = score::Compare(byRow[i].scored, byRow[0].scored);
    table += "<tr><td class=\"t\">" + platform::HtmlText(rows[i].robot) + "</td><td>" +
             std::to_string(c.games) + "</td><td>" + std::to_string(c.better) + "</td><td>" +
             std::to_string(c.worse) + "</td><td>" + std::to_string(c.equal) + "</td><td>" +
             (c.median ? ChangeText(*c.median) : "") + "</td><td>" + PValueText(c.pValue) +
             "</td></tr>\n";
  }
  return "<figure id=\"plot-paired\"><div class=\"panels\">" + panels +
         "</div><figcaption>One panel per robot beside the best-ranked, " +
         platform::HtmlText(best) +
         ". A point is one game that both played, the same labyrinth from the same start: across "
         "the best robot's ratio (cost / full-knowledge cost), up this robot's, both on "
         "logarithmic axes. A point above the diagonal is a game this robot paid more for; a "
         "hollow point one it did not win (at the worst ratio).</figcaption></figure>\n"
         "<p>Each robot against " +
         platform::HtmlText(best) +
         " on the same games: the games where its ratio is lower (better), higher (worse) or "
         "equal, the median of its ratio over " +
         platform::HtmlText(best) +
         "'s, and the two-sided exact sign test of better against worse.</p>\n" + table +
         "</table></div>\n";
}

std::string WinRatePlot(const std::vector<std::string>& robots,
                        const std::vector<TGameResult>& games) {
  // Categories by kind, then by area, then by width.
  std::map<std::tuple<std::string, int, int>, std::map<std::string, std::pair<int, int>>> counts;
  // One pass counts games won and games played per category and robot. Indexing either map creates
  // a missing entry with both counts at zero, and the binding refers to the stored pair, so the
  // additions land in the map.
  for (const TGameResult& g : games) {
    auto& [won, n] = counts[{g.kind, g.w * g.h, g.w}][g.robot];
    won += g.Won();
    ++n;
  }
  std::vector<std::string> cats;
  std::vector<std::vector<std::optional<double>>> values(robots.size());
  for (const auto& [cat, byRobot] : counts) {
    // The key holds kind, area and width, so that the map's own order sorts the bars; the height
    // is worked back from it. A 20x10 labyrinth has the key area 200, width 20, and 200 / 20 gives
    // 10. It comes after a 10x20 one, which has the same area but the lesser width. The max keeps
    // a width of 0 from dividing by zero.
    const int w = std::get<2>(cat), h = std::get<1>(cat) / std::max(1, w);
    cats.push_back(std::get<0>(cat) + " " + std::to_string(w) + "x" + std::to_string(h));
    for (size_t k = 0; k < robots.size(); ++k) {
      const auto it = byRobot.find(robots[k]);
      // A robot with no game in the category gets an empty value rather than a rate of 0, which
      // would say that it lost them all. Something is pushed in either case, so that each robot's
      // values stay in step with the categories.
      values[k].push_back(it == byRobot.end() ? std::nullopt
                                              : std::optional<double>(double(it->second.first) /
                                                                      it->second.second));
    }
  }
  return SvgGroupedBars(cats, robots, values, "win rate");
}

// ---------------------------------------------------------------------------------------------
// The games table: its rows as data for the page's script

// A number rounded to "decimals" places, as JSON writes it.
double Rounded(double v, int decimals) {
  // Scales, rounds to a whole number and scales back: 1.23456 at 3 places becomes 1234.56, then
  // 1235, then 1.235. This keeps long fractions out of the page's data.
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

// JSON that may stand inside a <script> element: no "<", ">" or "&" of its own (they occur
// only inside strings, where their escapes mean the same).
std::string ScriptSafe(const std::string& json) {
  // A closing script tag inside a robot's message would otherwise end the data element early.
  // JSON.parse turns the escapes back into the characters, so the script sees the text unchanged.
  // Going byte by byte is enough, since no byte of a multi-byte UTF-8 character equals one of
  // these three.
  std::string out;
  for (const char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

// The games as the script reads them: labyrinths and robots once each, a row per game of
// [labyrinth, start, x, y, facing, robot, cause, message, moves, cost, full cost, the ratio the
//  score counts, cpu s, move ms p95, log, replay, output, comparison].
std::string GamesData(const TReportInput& in, const std::vector<TGameResult>& games,
                      const std::vector<TRobotSummary>& rows) {
  // Each game becomes an array without field names, and the script reads it by fixed positions,
  // g[0] to g[17]. Inserting or moving a field here shifts each later one, so the script's
  // columns, filters and links must be changed with it. Long labyrinth names are stored once and
  // referred to by index.
  nlohmann::json labs = nlohmann::json::array(), robots = nlohmann::json::array(),
                 list = nlohmann::json::array();
  std::map<std::string, size_t> labIndex, robotIndex;
  for (const TRobotSummary& r : rows) {
    // Taken before the push, so the number is the place the name is about to get. The map is keyed
    // by the raw name, the array holds the cleaned text: lookups use the same bytes as the results
    // do.
    robotIndex[r.robot] = robots.size();
    robots.push_back(platform::Utf8Text(r.robot));
  }
  const auto text = [](const std::string& s) { return platform::Utf8Text(s); };
  // Games past the limit are left out of the data, so the script's filters and totals cover only
  // the rows sent. Since the games arrive sorted, those kept are the first by labyrinth, start and
  // robot.
  for (size_t i = 0; i < games.size() && i < MaxReportRows; ++i) {
    const TGameResult& g = games[i];
    // The digest is part of the key, so a file that changed between games under the same name gets
    // an entry for each content. The line feed separates the two parts.
    const std::string labKey = g.labyrinth + '\n' + g.digest;
    // emplace keeps an entry that is already there, and the offered index is the one the next
    // labyrinth would get. The first labyrinth gets 0, and its later games find that 0 again
    // without adding to labs.
    const auto [it, added] = labIndex.emplace(labKey, labs.size());
    if (added) labs.push_back({text(g.labyrinth), text(g.kind), g.w, g.h});
    // Each of the three callbacks may be unset, and an empty result means there is no such page:
    // the script leaves out a link whose address is empty.
    const std::string replay = in.replayOf ? in.replayOf(g) : "";
    const std::string output = in.outputOf ? in.outputOf(g) : "";
    const std::string compared = in.compareOf ? in.compareOf(g) : "";
    // The ratio the score counts: for a game not won, the worst its move limit allows.
    const auto ratio = score::GameRatio(ScoreGameOf(g, in.settings.maxMoves));
    // A game without a full-knowledge cost or ratio carries null in that place. The script shows
    // null as a blank cell and sorts it after the other games in both directions, which a number
    // such as -1 would not do.
    list.push_back({it->second, g.startIndex, g.x, g.y, DirLetter(g.dir), robotIndex.at(g.robot),
                    EndingName(g.cause), text(g.message), g.moves, g.stats.TotalCost(),
                    g.fullCost >= 0 ? nlohmann::json(g.fullCost) : nlohmann::json(),
                    ratio ? nlohmann::json(Rounded(*ratio, 3)) : nlohmann::json(),
                    Rounded(g.cpuSeconds, 3), Rounded(g.moveMs.p95, 3), text(g.log), text(replay),
                    text(output), text(compared)});
  }
  // Each inner list is a pair that begins with a string, which is why the library builds an object
  // here and not an array of arrays.
  const nlohmann::json data = {{"labs", labs}, {"robots", robots}, {"games", list}};
  // Written compactly, with characters beyond ASCII left as they are. The replace handler puts a
  // substitute for bytes that are not valid UTF-8; the library's default would throw and lose the
  // whole report over one bad string.
  return ScriptSafe(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The script of the games table: filters, sorting by a column, pages, all kept in the page's
// address after "#" so that a return from a replay finds the table as it was left.
const char* gamesScript = R"JS(
(function () {
  "use strict";
  const data = JSON.parse(document.getElementById("games-data").textContent);
  const labs = data.labs, robots = data.robots, games = data.games;
  const table = document.getElementById("games");
  const el = (tag, text, cls) => {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  };
  const fixed = v => (v === null ? "" : v.toFixed(3));
  // A labyrinth file by its name alone (its path on hover); a generator recipe as it is.
  const shortName = name => name.slice(name.lastIndexOf("/") + 1);
  const size = g => labs[g[0]][2] + "x" + labs[g[0]][3];
  // Each column: its title, the text of a cell, the value it sorts by, and a class.
  const columns = [
    ["labyrinth", g => shortName(labs[g[0]][0]), g => labs[g[0]][0], "t lab"],
    ["kind", g => labs[g[0]][1], g => labs[g[0]][1], "t"],
    ["size", size, g => labs[g[0]][2] * labs[g[0]][3] * 1000 + labs[g[0]][2], "nowrap"],
    ["start", g => g[1] + " (" + g[2] + "," + g[3] + " " + g[4] + ")", g => g[1], "nowrap"],
    ["robot", g => robots[g[5]], g => g[5], "t"],
    ["verdict", g => g[6], g => g[6], "t"],
    ["message", g => g[7], g => g[7], "t msg"],
    ["moves", g => g[8], g => g[8], ""],
    ["cost", g => g[9], g => g[9], ""],
    ["full cost", g => (g[10] === null ? "" : g[10]), g => g[10], ""],
    ["ratio", g => fixed(g[11]), g => g[11], ""],
    ["cpu s", g => fixed(g[12]), g => g[12], ""],
    ["move ms p95", g => fixed(g[13]), g => g[13], ""],
  ];
  const filters = {
    robot: { label: "robot", of: g => robots[g[5]], all: robots.slice() },
    kind: { label: "kind", of: g => labs[g[0]][1] },
    size: { label: "size", of: size },
    verdict: { label: "verdict", of: g => g[6] },
  };
  // The distinct values, by "key" and then as text.
  const distinct = (list, key = () => 0) =>
    [...new Set(list)].sort((a, b) => key(a) - key(b) || (a < b ? -1 : a > b ? 1 : 0));
  filters.kind.all = distinct(games.map(filters.kind.of));
  filters.size.all = distinct(games.map(size), s => { const [w, h] = s.split("x").map(Number); return w * h * 1000 + w; });
  filters.verdict.all = ["won", "lost"].concat(distinct(games.filter(g => g[6] !== "won").map(g => g[6])));

  const state = { robot: "", kind: "", size: "", verdict: "", sort: -1, desc: false, page: 0, per: 50 };
  try {
    const p = new URLSearchParams(location.hash.slice(1));
    for (const k of ["robot", "kind", "size", "verdict"]) if (p.has(k)) state[k] = p.get(k);
    if (p.has("sort")) state.sort = Math.max(-1, Math.min(columns.length - 1, parseInt(p.get("sort"), 10) || 0));
    state.desc = p.get("desc") === "1";
    if (p.has("page")) state.page = Math.max(0, parseInt(p.get("page"), 10) || 0);
    if ([25, 50, 100, 500].includes(parseInt(p.get("per"), 10))) state.per = parseInt(p.get("per"), 10);
  } catch (e) { /* a damaged address: the table as it first is */ }

  const controls = document.getElementById("games-controls");
  const selects = {};
  for (const [key, f] of Object.entries(filters)) {
    const label = el("label", f.label + " ");
    const s = el("select");
    s.name = key;
    s.appendChild(el("option", "all")).value = "";
    for (const v of f.all) s.appendChild(el("option", v)).value = v;
    s.value = f.all.includes(state[key]) ? state[key] : "";
    state[key] = s.value;
    s.addEventListener("change", () => { state[key] = s.value; state.page = 0; show(); });
    label.appendChild(s);
    controls.appendChild(label);
    selects[key] = s;
  }
  const sortLabel = el("label", "sort by ");
  const sortBy = el("select");
  sortBy.name = "sort";
  sortBy.appendChild(el("option", "labyrinth, start, robot")).value = "";
  columns.forEach(([title], i) => {
    sortBy.appendChild(el("option", title + " \u25b2")).value = i + ":0";
    sortBy.appendChild(el("option", title + " \u25bc")).value = i + ":1";
  });
  sortBy.addEventListener("change", () => {
    const [i, desc] = sortBy.value ? sortBy.value.split(":").map(Number) : [-1, 0];
    state.sort = i;
    state.desc = desc === 1;
    state.page = 0;
    show();
  });
  sortLabel.appendChild(sortBy);
  controls.appendChild(sortLabel);
  const perLabel = el("label", "per page ");
  const per = el("select");
  per.name = "per";
  for (const n of [25, 50, 100, 500]) per.appendChild(el("option", n)).value = String(n);
  per.value = String(state.per);
  per.addEventListener("change", () => { state.per = parseInt(per.value, 10); state.page = 0; show(); });
  perLabel.appendChild(per);
  controls.appendChild(perLabel);

  const pager = document.getElementById("games-pager");
  const button = (text, to) => {
    const b = el("button", text);
    b.type = "button";
    b.addEventListener("click", () => { state.page = to(); show(); });
    return b;
  };
  const first = button("\u00ab first", () => 0), prev = button("\u2039 previous", () => state.page - 1);
  const where = el("span", "", "where");
  const next = button("next \u203a", () => state.page + 1), last = button("last \u00bb", () => Infinity);
  for (const e of [first, prev, where, next, last]) pager.appendChild(e);

  const head = table.tHead || table.createTHead();
  const titles = head.insertRow();
  columns.forEach(([title, , , cls], i) => {
    const th = el("th", title, (cls.startsWith("t") ? "t " : "") + "sortable");
    if (title === "ratio") th.title = "cost / full-knowledge cost, as the score counts it: a game not won at move limit / full-knowledge cost";
    th.tabIndex = 0;
    const sortBy = () => {
      state.desc = state.sort === i ? !state.desc : false;
      state.sort = i;
      state.page = 0;
      show();
    };
    th.addEventListener("click", sortBy);
    th.addEventListener("keydown", e => { if (e.key === "Enter" || e.key === " ") { e.preventDefault(); sortBy(); } });
    titles.appendChild(th);
  });
  titles.appendChild(el("th", "links", "t"));
  const body = table.tBodies[0] || table.createTBody();

  // In the order asked ("sign" 1 up, -1 down), and the games without a value (no full-knowledge
  // cost) after the others either way, so that the dearest games come first when sorted down.
  const compare = (a, b, sign) =>
    (a === b ? 0 : a === null ? 1 : b === null ? -1 : sign * (a < b ? -1 : 1));
  function chosen() {
    const list = [];
    games.forEach((g, i) => {
      for (const [key, f] of Object.entries(filters)) {
        if (!state[key]) continue;
        const v = f.of(g);
        // "lost" is every verdict but "won".
        if (key === "verdict" && state[key] === "lost" ? v === "won" : v !== state[key]) return;
      }
      list.push(i);
    });
    if (state.sort >= 0) {
      const key = columns[state.sort][2], sign = state.desc ? -1 : 1;
      list.sort((a, b) => compare(key(games[a]), key(games[b]), sign) || a - b);
    }
    return list;
  }
  function link(text, href) {
    const a = el("a", text);
    a.setAttribute("href", href);
    return a;
  }
  function row(g) {
    const tr = el("tr", undefined, g[6] === "won" ? "" : "lost");
    for (const [title, text, , cls] of columns) {
      const td = el("td", text(g), cls);
      td.dataset.label = title;
      if (title === "labyrinth" && td.textContent !== labs[g[0]][0]) td.title = labs[g[0]][0];
      tr.appendChild(td);
    }
    const td = el("td", undefined, "t nowrap links");
    [["log", g[14]], ["replay", g[15]], ["output", g[16]], ["compare", g[17]]].forEach(([text, href]) => {
      if (!href) return;
      if (td.firstChild) td.appendChild(document.createTextNode(" "));
      td.appendChild(link(text, href));
    });
    tr.appendChild(td);
    return tr;
  }
  function show() {
    const list = chosen();
    const pages = Math.max(1, Math.ceil(list.length / state.per));
    state.page = Math.min(Math.max(0, state.page), pages - 1);
    const from = state.page * state.per, to = Math.min(list.length, from + state.per);
    body.replaceChildren(...list.slice(from, to).map(i => row(games[i])));
    sortBy.value = state.sort >= 0 ? state.sort + ":" + (state.desc ? 1 : 0) : "";
    [...titles.cells].forEach((th, i) => {
      if (i === state.sort) th.setAttribute("aria-sort", state.desc ? "descending" : "ascending");
      else th.removeAttribute("aria-sort");
    });
    where.textContent = list.length === 0 ? "no game matches" :
      "games " + (from + 1) + "\u2013" + to + " of " + list.length +
      (list.length < games.length ? " (of " + games.length + ")" : "") + ", page " + (state.page + 1) + " of " + pages;
    first.disabled = prev.disabled = state.page === 0;
    next.disabled = last.disabled = state.page >= pages - 1;
    const p = new URLSearchParams();
    for (const k of ["robot", "kind", "size", "verdict"]) if (state[k]) p.set(k, state[k]);
    if (state.sort >= 0) p.set("sort", state.sort);
    if (state.desc) p.set("desc", "1");
    if (state.page) p.set("page", state.page);
    if (state.per !== 50) p.set("per", state.per);
    try { history.replaceState(null, "", p.toString() ? "#" + p.toString() : location.pathname); } catch (e) { /* kept only in the page */ }
  }
  show();
})();
)JS";

// Writes the empty table, the places for its controls and pager, the data and the script that
// fills them. In the script each control only changes the shared state and calls show, which
// filters, sorts, redraws the rows and stores the state in the address. show also brings the page
// number into range, which the button for the last page relies on when it asks for page Infinity.
std::string GamesSection(const TReportInput& in, const std::vector<TGameResult>& games,
                         const std::vector<TRobotSummary>& rows) {
  std::string s =
      "<p>Choose the games to list by robot, labyrinth kind, size and verdict; a column's title "
      "sorts by it (again for the reverse order). The ratio is the one the score counts, a "
      "game not won at its worst. Each game links to its log, its replay, when its robot "
      "printed something to that output as text, and, when another robot played the same game, "
      "to the two replays side by side.</p>\n"
      "<div class=\"controls\" id=\"games-controls\"></div>\n"
      "<noscript><p class=\"note\">The table of games needs JavaScript; results.jsonl holds "
      "every game.</p></noscript>\n"
      "<div class=\"scroll\"><table id=\"games\"><thead></thead><tbody></tbody></table></div>\n"
      "<div class=\"controls\" id=\"games-pager\"></div>\n";
  // Without this note the totals under the table would seem to disagree with the number of games
  // at the top of the page.
  if (games.size() > MaxReportRows)
    s += "<p class=\"note\">The first " + std::to_string(MaxReportRows) + " of " +
         std::to_string(games.size()) + " games; results.jsonl holds them all.</p>\n";
  // Comes after the table, the controls and the pager, because the script looks them up by id as
  // soon as it runs. For the same reason the data element precedes the script. GamesData has
  // already made its text fit for a script element; HTML escaping would be wrong here, since
  // entities are not decoded inside one.
  s += "<script type=\"application/json\" id=\"games-data\">" + GamesData(in, games, rows) +
       "</script>\n<script>" + gamesScript + "</script>\n";
  return s;
}

// Limits of 0 are put into words: none for the processor and move times, and "as others" for the
// first move, which matches the fallback in MoveAllowanceMs.
std::string SettingsLine(const TRunSettings& st) {
  char buf[256];
  // The temporary strings behind the c_str() calls live until the end of this whole expression, so
  // they are still there while snprintf reads them. The seed is cast because %llu needs exactly
  // that type, whatever uint64_t is on the platform.
  std::snprintf(buf, sizeof buf,
                "move limit %d, processor limit %s, move time %s, first move %s, "
                "extra starts %d, seed %llu",
                st.maxMoves, st.maxCpu > 0 ? (Fixed(st.maxCpu, 3) + " s").c_str() : "none",
                st.moveMs > 0 ? (std::to_string(st.moveMs) + " ms").c_str() : "none",
                st.firstMoveMs > 0 ? (std::to_string(st.firstMoveMs) + " ms").c_str() : "as others",
                st.starts, (unsigned long long)st.seed);
  return buf;
}

// The end of the longest prefix of "s" no longer than "n" that cuts no UTF-8 sequence.
size_t Utf8Cut(const std::string& s, size_t n) {
  // Also makes s[n] below a valid read, as n is then less than the size.
  if (n >= s.size()) return s.size();
  // s[at] is the first byte to be left out. While it is a continuation byte the cut would fall
  // inside a character, so it moves back, at most three times, the most continuation bytes a
  // character has. For "ab" followed by the three bytes of an en dash, n = 4 goes to 3 and then 2,
  // and the whole dash is left out.
  size_t at = n;
  while (at > 0 && n - at < 3 && ((unsigned char)s[at] >> 6) == 0x2) --at;
  // Still on a continuation byte: the text is not valid UTF-8 at this place, there is no character
  // to keep whole, and the cut stays at n.
  return ((unsigned char)s[at] >> 6) == 0x2 ? n : at;
}

}  // namespace

std::vector<TGameResult> SortedForReport(std::vector<TGameResult> v) {
  // Sorts its own copy and leaves the caller's results alone. The digest comes before the start so
  // that labyrinths of one name but different content are not mixed. This is also the order the
  // games table shows at first and falls back to when the chosen column ties.
  std::sort(v.begin(), v.end(), [](const TGameResult& a, const TGameResult& b) {
    return std::tie(a.labyrinth, a.digest, a.startIndex, a.robot) <
           std::tie(b.labyrinth, b.digest, b.startIndex, b.robot);
  });
  return v;
}

std::string ReportHtml(const TReportInput& in) {
  const std::vector<TGameResult> games = SortedForReport(in.results);
  const int moveLimit = in.settings.maxMoves;
  const std::vector<TRobotSummary>& rows = in.summary;
  size_t summarized = 0;
  for (const TRobotSummary& r : rows) summarized += size_t(r.games);
  // The summary and the results arrive separately; unequal totals mean that they do not describe
  // the same set of games, and the ranking would contradict the table below it. An equal total
  // does not prove that the names match, which GamesByRow finds out through its lookup.
  REQUIRE(summarized == games.size());
  std::vector<std::string> robots;
  for (const TRobotSummary& r : rows) robots.push_back(r.robot);
  // Built once from the sorted games and used by both the ratio plot and the paired section. The
  // places in it are indexes into this very vector, so it must not be reordered afterwards.
  const std::vector<TRobotGames> byRow = GamesByRow(rows, games, moveLimit);

  // The title comes from the caller and is escaped both here and in the heading; the style sheet
  // is a constant and goes in as it is.
  std::string s = PageHead(true) + "<title>" + platform::HtmlText(in.title) + "</title>\n<style>" +
                  css + "</style></head>\n<body>\n";
  s += "<h1>" + platform::HtmlText(in.title) + "</h1>\n<p class=\"note\">" +
       std::to_string(games.size()) + " games; " + platform::HtmlText(SettingsLine(in.settings)) +
       ".</p>\n<h2>Ranking</h2>\n" + RuleHtml(rows, moveLimit) + SummaryTableHtml(rows);
  s += "<h2>Cost against the full-knowledge cost</h2>\n<figure id=\"plot-ratio\">" +
       RatioPlot(rows, byRow) +
       "<figcaption>One row per robot, in rank order, over the ratios of its games (cost / "
       "full-knowledge cost; a game not won at its worst ratio) on a logarithmic axis: the "
       "whiskers reach the least and the greatest, the box spans the middle half, the line in "
       "it is the median. The black diamond is the score, the bar under it its 95 % "
       "interval.</figcaption></figure>\n";
  s += "<h2>Paired with the best robot</h2>\n" + PairedSection(rows, games, byRow);
  // The robots go in by the order of the summary, so the bars within a category follow the
  // ranking.
  s += "<h2>Win rate by labyrinth kind and size</h2>\n<figure id=\"plot-winrate\">" +
       WinRatePlot(robots, games) +
       "<figcaption>A bar is the share of one robot's games that it won on the labyrinths of one "
       "kind and size.</figcaption></figure>\n";
  s += "<h2>Games</h2>\n" + GamesSection(in, games, rows);
  return s + "</body></html>\n";
}

// The size is passed apart from the text, so a caller may hand over only the beginning of a large
// file and the page still states the file's full length. The note about a shortened text appears
// when size exceeds what is shown, whether the cut was made here or before the call.
std::string OutputPageHtml(const std::string& heading, const std::string& file,
                           const std::string& output, long long size) {
  // Cut before escaping: the limit then counts the robot's own bytes, which the note can compare
  // with the file's size, and the cut cannot fall inside an entity such as the one for an
  // ampersand.
  const std::string shown = output.substr(0, Utf8Cut(output, MaxOutputShown));
  std::string s =
      PageHead(false) + "<title>" + platform::HtmlText(heading) + "</title>\n<style>" + css +
      "pre { white-space: pre-wrap; overflow-wrap: anywhere; border: 1px solid #ccc; "
      "padding: 0.5em; background: #fafafa; }</style></head>\n<body>\n<h1>" +
      platform::HtmlText(heading) + "</h1>\n<p class=\"note\">" + platform::HtmlText(file) + ", " +
      std::to_string(size) + " bytes" +
      (size > (long long)shown.size()
           ? "; the first " + std::to_string(shown.size()) + " are shown, as text"
           : ", shown as text") +
      ".</p>\n<pre id=\"output\">" + platform::HtmlText(shown) + "</pre>\n</body></html>\n";
  return s;
}

}  // namespace arena
