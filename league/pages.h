// The league's HTML pages.  Each is self-contained (its style and script inside) and fetches
// nothing from elsewhere; the standings page fetches /api/standings of its own server to update
// itself.  Every text from outside (a name, a labyrinth's name, a message) is escaped.
#ifndef TAVRIK_LEAGUE_PAGES_H
#define TAVRIK_LEAGUE_PAGES_H

#include <string>
#include <vector>

#include "league/entrants.h"
#include "league/season.h"
#include "league/standings.h"

namespace league {

// What every page says about the league.
struct TPageFrame {
  bool unboxed = false;  // the robots play outside the box
  int seasonLabyrinths = 0;
  int seasonGames = 0;  // per version
  int practiceLabyrinths = 0;
};

// The text as HTML (platform::HtmlText).
std::string Html(const std::string& text);

std::string StandingsPage(const TPageFrame& f, const std::vector<TStanding>& rows);

struct TEntrantView {
  TEntrant entrant;
  std::vector<TVersionView> versions;   // oldest first
  const TVersionView* shown = nullptr;  // the version whose groups and worst games are shown
  std::vector<TGroupScore> groups;
  std::vector<TGameRow> worst;
};
std::string EntrantPage(const TPageFrame& f, const TEntrantView& v);

// A version's games, "games" from offset "first" of "total".
std::string VersionPage(const TPageFrame& f, const TVersionView& v,
                        const std::vector<TGameRow>& games, int first, int total, int pageSize);

std::string PracticePage(const TPageFrame& f, const std::vector<const TSeasonLabyrinth*>& labs);

std::string ErrorPage(const TPageFrame& f, int status, const std::string& message);

}  // namespace league

#endif  // TAVRIK_LEAGUE_PAGES_H
