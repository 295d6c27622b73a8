// The index of several games: one row per log, linked to its page.
#include <string>

#include "platform/console.h"
#include "replay/page.h"
#include "replay/svg.h"
#include "replay/text.h"

namespace replay {

namespace {

std::string Row(const TIndexEntry& e) {
  const std::string log = platform::HtmlText(e.log);
  if (!e.record)
    return "<tr class=\"bad\"><td>" + log + "</td><td colspan=\"5\">" +
           platform::HtmlText(e.error) + "</td></tr>\n";
  const TGameRecord& r = *e.record;
  const int n = r.StateCount() - 1;
  const std::string name =
      e.link.empty() ? log : "<a href=\"" + platform::HtmlText(e.link) + "\">" + log + "</a>";
  const std::string verdict =
      r.outcome == TOutcome::unfinished ? "unfinished" : platform::HtmlText(r.message);
  return "<tr class=\"" + std::string(OutcomeName(r.outcome)) + "\"><td>" + name + "</td><td>" +
         BoardThumbnail(r.board, 60) + "<br>" + std::to_string(r.board.W()) + " &#215; " +
         std::to_string(r.board.H()) + ", vis " + std::to_string(r.board.Vis()) + "</td><td>" +
         platform::HtmlText(r.playerName) + "</td><td>" + OutcomeName(r.outcome) + "<br><small>" +
         verdict + "</small></td><td class=\"n\">" + std::to_string(n) + "</td><td class=\"n\">" +
         std::to_string(r.Stats(n).TotalCost()) + "</td></tr>\n";
}

}  // namespace

// Rows follow the order of "entries"; an empty list gives a table with its headings only.
std::string IndexPage(const std::vector<TIndexEntry>& entries) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Game replays</title>\n<style>\n"
      "body { font: 14px/1.4 system-ui, sans-serif; margin: 16px; color: #1d2330; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { border-bottom: 1px solid #e4e7ec; padding: 4px 10px; text-align: left; "
      "vertical-align: top; }\n"
      "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
      "tr.won td:nth-child(4) { color: #1a7f37; } tr.error td:nth-child(4), tr.bad td "
      "{ color: #c4320a; }\n"
      "svg { border: 1px solid #d0d5dd; }\n</style>\n</head>\n<body>\n"
      "<h1>Game replays</h1>\n<table>\n<tr><th>Game</th><th>Labyrinth</th><th>Robot</th>"
      "<th>Verdict</th><th>Moves</th><th>Cost</th></tr>\n";
  for (const TIndexEntry& e : entries) page += Row(e);
  return page + "</table>\n</body>\n</html>\n";
}

}  // namespace replay
