// The run's page, DIR/report.html: one self-contained file (no network, nothing fetched) that
// fits a phone and a desktop: the robots ranked by their score (score/score.h) with the rule
// stated, plots drawn as inline SVG (ratios on a logarithmic axis, each robot paired with the
// best one game by game, win rates by kind and size), and a table of the games that a small
// script of the page sorts, filters and pages, with links to each game's log, its replay page
// and the page of what its robot printed.
//
// And that page of a robot's output, beside its game log: the output shown as text, never as
// markup of its own, whatever the robot printed.
#ifndef TAVRIK_ARENA_REPORT_H
#define TAVRIK_ARENA_REPORT_H

#include <functional>
#include <string>
#include <vector>

#include "arena/result.h"
#include "arena/store.h"
#include "arena/summary.h"

namespace arena {

// The most games the page lists; the rest are counted in a note (results.jsonl has them).  The
// summary writes a replay page for each game listed.
constexpr size_t MaxReportRows = 100000;

// The most bytes of a robot's output that its page shows; the page says how many more there are.
constexpr size_t MaxOutputShown = 1 << 20;

struct TReportInput {
  std::string title;  // shown as the page's heading
  TRunSettings settings;
  std::vector<TGameResult> results;  // in any order; the page sorts them
  // Summarize(results, settings.maxMoves): the ranking, made once for the page and the table.
  std::vector<TRobotSummary> summary;
  // The replay page of a game, and the page of what its robot printed, relative to the run's
  // directory, or "" when there is none.
  std::function<std::string(const TGameResult&)> replayOf, outputOf;
  // The page comparing a game with another robot's on the same labyrinth and start, relative to
  // the run's directory, or "" when there is none.
  std::function<std::string(const TGameResult&)> compareOf;
};

// The whole page.  REQUIRES: in.summary is the summary of in.results (its games add up to them).
std::string ReportHtml(const TReportInput& in);

// The games in the page's first order: by labyrinth, digest, start and robot.
std::vector<TGameResult> SortedForReport(std::vector<TGameResult> games);

// The page of what a robot printed in a game: "output" (its first bytes, at most
// MaxOutputShown) as text, of "size" bytes in all, from the file named "file".  "heading" says
// whose output it is.
std::string OutputPageHtml(const std::string& heading, const std::string& file,
                           const std::string& output, long long size);

}  // namespace arena

#endif  // TAVRIK_ARENA_REPORT_H
