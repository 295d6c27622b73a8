#include "arena/report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include "arena/summary.h"
#include "arena/svg.h"

namespace arena {

namespace {

std::string Fixed(std::optional<double> v, int decimals) {
  if (!v) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

// The length of the UTF-8 sequence that starts at s[i], or 0 when it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = (unsigned char)s[i];
  const size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xe  ? 3
                   : (c >> 3) == 0x1e ? 4
                                      : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (((unsigned char)s[i + k] >> 6) != 0x2) return 0;
  return n;
}

const char* css = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
th { background: #f0f0f0; }
td.t, th.t { text-align: left; }
tr.lost td { background: #fff3f3; }
.note { color: #666; }
figure { margin: 0.5em 0 1.5em; }
)";

std::vector<std::string> RobotNames(const std::vector<TRobotSummary>& rows) {
  std::vector<std::string> names;
  for (const TRobotSummary& r : rows) names.push_back(r.robot);
  return names;
}

std::string SummaryTableHtml(const std::vector<TRobotSummary>& rows) {
  std::string s =
      "<table id=\"summary\"><tr><th class=\"t\">robot</th><th>games</th><th>won</th>"
      "<th>win rate</th><th>cost mean</th><th>cost median</th><th>ratio mean</th>";
  for (int c = causeIllegal; c < causeCount; ++c)
    s += std::string("<th>") + CauseName(TCause_(c)) + "</th>";
  s += "<th>cpu s</th><th>wall s</th></tr>\n";
  for (const TRobotSummary& r : rows) {
    s += "<tr><td class=\"t\">" + HtmlEscape(r.robot) + "</td><td>" + std::to_string(r.games) +
         "</td><td>" + std::to_string(r.won) + "</td><td>" + Fixed(100 * r.WinRate(), 1) +
         "%</td><td>" + Fixed(r.costMean, 1) + "</td><td>" + Fixed(r.costMedian, 1) + "</td><td>" +
         Fixed(r.ratioMean, 3) + "</td>";
    for (int c = causeIllegal; c < causeCount; ++c)
      s += "<td>" + std::to_string(r.byCause[size_t(c)]) + "</td>";
    s += "<td>" + Fixed(r.cpuSeconds, 2) + "</td><td>" + Fixed(r.wallSeconds, 2) + "</td></tr>\n";
  }
  return s + "</table>\n";
}

std::string RatioPlot(const std::vector<std::string>& robots,
                      const std::vector<TGameResult>& games) {
  std::vector<std::vector<double>> values(robots.size());
  for (const TGameResult& g : games)
    if (const auto ratio = g.Ratio())
      values[size_t(std::find(robots.begin(), robots.end(), g.robot) - robots.begin())].push_back(
          *ratio);
  return SvgBoxPlot(robots, values, "cost / full-knowledge cost (won games)");
}

// The mean cost of each robot's won games on each labyrinth.
std::string CostPlot(const std::vector<std::string>& robots,
                     const std::vector<TGameResult>& games) {
  std::vector<std::string> labs;
  std::map<std::pair<std::string, std::string>, std::pair<double, int>> sums;
  for (const TGameResult& g : games) {
    if (labs.empty() || labs.back() != g.labyrinth) labs.push_back(g.labyrinth);
    if (!g.Won()) continue;
    auto& [sum, n] = sums[{g.robot, g.labyrinth}];
    sum += g.stats.TotalCost();
    ++n;
  }
  std::vector<std::vector<std::optional<double>>> values(robots.size());
  for (size_t k = 0; k < robots.size(); ++k)
    for (const std::string& l : labs) {
      const auto it = sums.find({robots[k], l});
      values[k].push_back(it == sums.end()
                              ? std::nullopt
                              : std::optional<double>(it->second.first / it->second.second));
    }
  return SvgLineChart(labs, robots, values, "mean cost of the won games");
}

std::string WinRatePlot(const std::vector<std::string>& robots,
                        const std::vector<TGameResult>& games) {
  // Categories by kind, then by area, then by width.
  std::map<std::tuple<std::string, int, int>, std::map<std::string, std::pair<int, int>>> counts;
  for (const TGameResult& g : games) {
    auto& [won, n] = counts[{g.kind, g.w * g.h, g.w}][g.robot];
    won += g.Won();
    ++n;
  }
  std::vector<std::string> cats;
  std::vector<std::vector<std::optional<double>>> values(robots.size());
  for (const auto& [cat, byRobot] : counts) {
    const int w = std::get<2>(cat), h = std::get<1>(cat) / std::max(1, w);
    cats.push_back(std::get<0>(cat) + " " + std::to_string(w) + "x" + std::to_string(h));
    for (size_t k = 0; k < robots.size(); ++k) {
      const auto it = byRobot.find(robots[k]);
      values[k].push_back(it == byRobot.end() ? std::nullopt
                                              : std::optional<double>(double(it->second.first) /
                                                                      it->second.second));
    }
  }
  return SvgGroupedBars(cats, robots, values, "win rate");
}

std::string GamesTableHtml(const TReportInput& in, const std::vector<TGameResult>& games) {
  std::string s =
      "<table id=\"games\"><tr><th class=\"t\">labyrinth</th><th>start</th>"
      "<th class=\"t\">robot</th><th class=\"t\">verdict</th><th class=\"t\">message</th>"
      "<th>moves</th><th>cost</th><th>full cost</th><th>ratio</th><th>cpu s</th>"
      "<th>move ms p95</th><th class=\"t\">log</th></tr>\n";
  for (size_t i = 0; i < games.size() && i < MaxReportRows; ++i) {
    const TGameResult& g = games[i];
    const std::string replay = in.replayOf ? in.replayOf(g) : "";
    const std::string output = in.outputOf ? in.outputOf(g) : "";
    s += std::string("<tr") + (g.Won() ? "" : " class=\"lost\"") + "><td class=\"t\">" +
         HtmlEscape(g.labyrinth) + "</td><td>" + std::to_string(g.startIndex) + " (" +
         std::to_string(g.x) + "," + std::to_string(g.y) + " " + DirLetter(g.dir) +
         ")</td><td class=\"t\">" + HtmlEscape(g.robot) + "</td><td class=\"t\">" +
         CauseName(g.cause) + "</td><td class=\"t\">" + HtmlEscape(g.message) + "</td><td>" +
         std::to_string(g.moves) + "</td><td>" + std::to_string(g.stats.TotalCost()) + "</td><td>" +
         (g.fullCost >= 0 ? std::to_string(g.fullCost) : "") + "</td><td>" + Fixed(g.Ratio(), 3) +
         "</td><td>" + Fixed(g.cpuSeconds, 3) + "</td><td>" + Fixed(g.moveMs.p95, 3) +
         "</td><td class=\"t\">" +
         (g.log.empty() ? "" : "<a href=\"" + HtmlEscape(g.log) + "\">log</a>") +
         (replay.empty() ? "" : " <a href=\"" + HtmlEscape(replay) + "\">replay</a>") +
         (output.empty() ? "" : " <a href=\"" + HtmlEscape(output) + "\">output</a>") +
         "</td></tr>\n";
  }
  s += "</table>\n";
  if (games.size() > MaxReportRows)
    s += "<p class=\"note\">The first " + std::to_string(MaxReportRows) + " of " +
         std::to_string(games.size()) + " games; results.jsonl holds them all.</p>\n";
  return s;
}

std::string SettingsLine(const TRunSettings& st) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "move limit %d, processor limit %s, move time %s, first move %s, "
                "extra starts %d, seed %llu",
                st.maxMoves, st.maxCpu > 0 ? (Fixed(st.maxCpu, 3) + " s").c_str() : "none",
                st.moveMs > 0 ? (std::to_string(st.moveMs) + " ms").c_str() : "none",
                st.firstMoveMs > 0 ? (std::to_string(st.firstMoveMs) + " ms").c_str() : "as others",
                st.starts, (unsigned long long)st.seed);
  return buf;
}

}  // namespace

std::vector<TGameResult> SortedForReport(std::vector<TGameResult> v) {
  std::sort(v.begin(), v.end(), [](const TGameResult& a, const TGameResult& b) {
    return std::tie(a.labyrinth, a.digest, a.startIndex, a.robot) <
           std::tie(b.labyrinth, b.digest, b.startIndex, b.robot);
  });
  return v;
}

std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default: break;
    }
    // The page is UTF-8: a byte that starts no valid sequence (the game's own 8-bit texts)
    // shows as the replacement character rather than breaking the page.
    const size_t n = Utf8Length(s, i);
    if (n == 0 || (n == 1 && (unsigned char)c < 0x20 && c != '\t' && c != '\n')) {
      out += "&#xfffd;";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string ReportHtml(const TReportInput& in) {
  const std::vector<TGameResult> games = SortedForReport(in.results);
  const std::vector<TRobotSummary> rows = Summarize(games);
  const std::vector<std::string> robots = RobotNames(rows);
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
                  HtmlEscape(in.title) + "</title>\n<style>" + css + "</style></head>\n<body>\n";
  s += "<h1>" + HtmlEscape(in.title) + "</h1>\n<p class=\"note\">" + std::to_string(games.size()) +
       " games; " + HtmlEscape(SettingsLine(in.settings)) + ".</p>\n<h2>Summary</h2>\n" +
       SummaryTableHtml(rows);
  s += "<h2>Cost against the full-knowledge cost</h2>\n<figure id=\"plot-ratio\">" +
       RatioPlot(robots, games) + "</figure>\n";
  s += "<h2>Cost per labyrinth</h2>\n<figure id=\"plot-cost\">" + CostPlot(robots, games) +
       "</figure>\n";
  s += "<h2>Win rate by labyrinth kind and size</h2>\n<figure id=\"plot-winrate\">" +
       WinRatePlot(robots, games) + "</figure>\n";
  s += "<h2>Games</h2>\n";
  if (games.size() > MaxReplayPages)
    s += "<p class=\"note\">Replay pages are written for the first " +
         std::to_string(MaxReplayPages) +
         " games; <code>tavrik-replay logs/</code> in the run's directory writes one beside every "
         "log, and <code>tavrik-arena report</code> then links them.</p>\n";
  s += GamesTableHtml(in, games);
  return s + "</body></html>\n";
}

}  // namespace arena
