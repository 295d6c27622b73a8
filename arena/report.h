// The run's page, DIR/report.html: one self-contained file (no network, no scripts from
// elsewhere) with the summary table, plots drawn as inline SVG, and a row per game with links to
// its log and its replay page.
#ifndef TAVRIK_ARENA_REPORT_H
#define TAVRIK_ARENA_REPORT_H

#include <functional>
#include <string>
#include <vector>

#include "arena/result.h"
#include "arena/store.h"

namespace arena {

// The most game rows the page lists; the rest are counted in a note (results.jsonl has them).
constexpr size_t MaxReportRows = 10000;
// The most replay pages a summary writes, for the first games the page lists; tavrik-replay
// writes the others when asked.
constexpr size_t MaxReplayPages = 1000;

struct TReportInput {
  std::string title;  // shown as the page's heading
  TRunSettings settings;
  std::vector<TGameResult> results;  // in any order; the page sorts them
  // The replay page of a game, and the file with what its robot printed, relative to the run's
  // directory, or "" when there is none.
  std::function<std::string(const TGameResult&)> replayOf, outputOf;
};

// The whole page.
std::string ReportHtml(const TReportInput& in);

// The games in the page's order: by labyrinth, digest, start and robot.
std::vector<TGameResult> SortedForReport(std::vector<TGameResult> games);

// Text made safe for HTML content and attribute values.
std::string HtmlEscape(const std::string& s);

}  // namespace arena

#endif  // TAVRIK_ARENA_REPORT_H
