// The HTML documents of the replay: one self-contained page per game, and an index of games.
// Both open from disk and fetch nothing.  The page's embedding interface, window.tavrikReplay,
// is described in docs/replay.md.
#ifndef TAVRIK_REPLAY_PAGE_H
#define TAVRIK_REPLAY_PAGE_H

#include <map>
#include <string>
#include <vector>

#include "replay/notes.h"
#include "replay/record.h"

namespace replay {

// The most a page holds of what the robot wrote: the text of its notes, and of its output where
// no page of that output stands beside.  A robot that writes more makes no bigger page: the page
// says what it leaves out and where that is.
constexpr size_t MaxPageNotesBytes = 256 << 10;
constexpr size_t MaxPageOutputBytes = 64 << 10;

// What a page holds besides the game.
struct TPageExtras {
  // The page stands in a frame of the comparison of two games: it shows only the board and the
  // panel, and the page around it moves it (docs/replay.md).
  bool embedded = false;
  // The page is served by tavrik-replay --live: it asks its server for the moves after the ones
  // it holds, and shows them as they come (TLiveMoves).
  bool live = false;
  // What the robot wrote while it played: its notes by move, shown beside the board at their
  // moves (the first MaxPageNotesBytes of them), and the first bytes of its output (of
  // "outputSize" in all), shown as text (the first MaxPageOutputBytes).
  std::vector<TNote> notes;
  std::string output;
  long long outputSize = 0;
  // The page that shows the robot's output, as a link from this page's folder ("" for none):
  // the page links it instead of holding the output, and sends the reader there for the notes it
  // leaves out.
  std::string outputPage;
};

// What stands beside a log of tavrik-arena's (logs/X.log): the robot's notes (logs/X.notes) and
// output (logs/X.out), into "extras"; where the page of that output stands beside it as well
// (logs/X.out.html), the page links that instead.  False, with "err" set, when the notes are
// there but cannot be read; the output is left out when it is not there.
bool ExtrasBeside(const std::string& log, int moves, TPageExtras& extras, std::string& err);

// The page of one game: the board, the robot and its cone, what it has seen, its path, the
// counters, the regret, and controls to move through the game.
std::string ReplayPage(const TGameRecord& record, const TPageExtras& extras = {});

// The moves of a game still being played, as a live page asks for them: the page is made of the
// game's start alone (ReplayPage of a record without moves) and is sent every move after it.
// The views are sent once each, as masks of the cone cells they see.
class TLiveMoves {
 public:
  // "head": the game's start, of which the page was made.
  explicit TLiveMoves(const TGameRecord& head);
  // The moves from "from" (at most "most" of them) of "record", a later record of the same game,
  // with the full-knowledge costs "full" of its states (FullKnowledgeCosts), the views the page
  // lacks when it holds "viewsKnown", the verdict, and whether the game has "ended" with the
  // last of them: a JSON document, as docs/replay.md says.
  // REQUIRES: 0 <= from <= the record's moves; "full" of its states.
  std::string Json(const TGameRecord& record, const std::vector<int>& full, int from,
                   int viewsKnown, size_t most, bool ended);

 private:
  int EntryOf(const TGameRecord& record, int view);  // the page's number of a record's view

  int vis;
  std::map<std::string, int> index;  // the cells a view sees -> its number on the page
  std::vector<std::string> masks;    // per number from 1: the cells, as Base64 of their bits
  std::vector<int> ofView;           // per view of the record: its number, -1 until it is sent
  int count = 0;                     // numbers given
  std::vector<int> first;            // per board cell: the first state that saw it, -1 for none
  int seenUpTo = -1;                 // the states looked at for "first"
};

// One game of an index.
struct TIndexEntry {
  std::string log;                      // the log as named on the command line
  std::string link;                     // the page, relative to the index; "" when none
  const TGameRecord* record = nullptr;  // null when the log could not be replayed
  std::string error;                    // why not, when record is null
};

// A page listing the games with their labyrinth, robot, verdict, moves and cost, each linked to
// its replay.
std::string IndexPage(const std::vector<TIndexEntry>& entries);

}  // namespace replay

#endif  // TAVRIK_REPLAY_PAGE_H
