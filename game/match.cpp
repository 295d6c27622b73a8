/*
 * Referees one game and records it in the log. Play passes a move to the game and keeps the
 * outcome in a few flags, while Stop and Fault add an ending found by the caller; Over and Verdict
 * derive their answers from these flags. Finish then hands the verdict to the log and the
 * observers, once. Run drives the same steps with a behaviour in this process.
 */
#include "game/match.h"

#include <cerrno>
#include <cstdarg>

// ---------------------------------------------------------------------------------------------
// The endings

const TEndingInfo& InfoOf(TEnding e) { return Endings[EndingIndex(e)]; }

int EndingIndex(TEnding e) {
  REQUIRE(e != TEnding::none);
  REQUIRE(int(e) <= EndingCount);
  // TEnding::none is 0 and has no row, so each ending sits one place lower: moveLimit is 3 and
  // gives index 2.
  return int(e) - 1;
}

TEnding EndingOfName(const std::string& name) {
  for (const TEndingInfo& i : Endings)
    if (name == i.name) return i.ending;
  return TEnding::none;
}

// ---------------------------------------------------------------------------------------------
// The game log

TGameLog::TGameLog(FILE* f, TFailureHandler onFailure) : f(f), onFailure(std::move(onFailure)) {}

void TGameLog::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(f, fmt, args);
  va_end(args);
  if (std::fflush(f) == 0 && !std::ferror(f)) return;
  // Saved at once, before a later call can change it. The stream's error flag stays set after a
  // failed write, so later lines get here too; "failed" keeps the handler to a single call.
  const int error = errno;
  if (failed) return;
  failed = true;
  if (onFailure) onFailure(error);
}

void TGameLog::WriteHeader(const TBoard& board, const std::string& playerName) {
  // The labyrinth is flushed with the name's line.
  board.Save(f);
  Printf("PlayerName %s\n", playerName.c_str());
}

void TGameLog::WriteMove(TMove_ move) { Printf("Move %s\n", LogMoveName(move)); }

void TGameLog::WriteVerdict(const TVerdict& verdict) {
  Printf("%s %s\n", verdict.won ? "Won" : "Error", verdict.message.c_str());
}

void AddMoveTimeStats(const TMoveTimings& times, std::vector<TExtraStat>& extra) {
  // With no moves timed the summary is all zeros, and the four lines are still added.
  const TMoveTimingSummary t = times.Summary();
  extra.push_back({"MoveMsMean", t.meanMs});
  extra.push_back({"MoveMsMedian", t.medianMs});
  extra.push_back({"MoveMsP95", t.p95Ms});
  extra.push_back({"MoveMsMax", t.maxMs});
}

void TGameLog::WriteStats(const TGameStats& s, const std::vector<TExtraStat>& extra) {
  // The member pointer in each row selects the counter, so names and order both come from
  // Counters.
  for (const TCounter& c : Counters) Printf("Stats %s %d\n", c.name, s.*c.field);
  Printf("Stats TotalMoves %d\n", s.TotalMoves());
  Printf("Stats TotalCost %d\n", s.TotalCost());
  for (const TExtraStat& e : extra) Printf("Stats %s %.3f\n", e.name.c_str(), e.value);
}

// ---------------------------------------------------------------------------------------------
// The match

TMatch::TMatch(TGame& game, const TMatchRules& rules, TGameLog* log, const std::string& playerName)
    : game(game), rules(rules), log(log) {
  if (log) log->WriteHeader(game.Board(), playerName);
}

bool TMatch::Over() const {
  return reachedExit || illegal || stopped != TEnding::none || nMoves >= rules.moveLimit;
}

void TMatch::Ask() {
  REQUIRE(!Over());
  for (IMatchObserver* o : observers) o->OnAsk(*this);
}

bool TMatch::Play(TMove_ move) {
  REQUIRE(!Over());
  // The observers see the move first: a console trace names it even when the rules refuse it.
  for (IMatchObserver* o : observers) o->OnMove(*this, move);
  if (log) log->WriteMove(move);
  const bool legal = game.Step(move, reason);
  if (legal) {
    ++nMoves;
    // Judged by where the robot stands after any legal move, not only a step: on a game started on
    // an exit, a turn is enough.
    reachedExit = game.Board().Get(game.X(), game.Y()) == tileExit;
  } else {
    illegal = true;
  }
  // The flags and the count are already updated, so an observer that asks Over() here gets the
  // state after the move.
  for (IMatchObserver* o : observers) o->OnApplied(*this, move, legal);
  return legal;
}

void TMatch::Stop(TEnding why) {
  REQUIRE(why == TEnding::cpuTime || why == TEnding::moveTime);
  // Over() is not refused here, because a limit may be found exceeded just after the move that
  // reached the exit.
  REQUIRE(!finished && stopped == TEnding::none && !illegal);
  stopped = why;
}

void TMatch::Fault(TEnding why, const std::string& message) {
  REQUIRE(why == TEnding::crash || why == TEnding::protocol);
  REQUIRE(!finished && stopped == TEnding::none && !illegal);
  stopped = why;
  // Neither fault has a fixed text in Endings, so Verdict returns this message.
  reason = message;
}

TVerdict TMatch::Verdict() const {
  REQUIRE(Over());
  // The robot's fault is judged first; then the move limit before an outside limit, and an
  // outside limit before the win: a move that reaches an exit while over a limit does not win.
  TEnding e = TEnding::illegalMove;
  // With a limit of 100, a 100th move onto an exit wins; after Stop(cpuTime) the same move gives
  // moveLimit, and at move 99 it gives cpuTime. An illegal move passes every test and leaves the
  // initial value, since Play accepts no move once the match is over.
  if (stopped == TEnding::crash || stopped == TEnding::protocol)
    e = stopped;
  else if (stopped != TEnding::none)
    e = nMoves >= rules.moveLimit ? TEnding::moveLimit : stopped;
  else if (reachedExit)
    e = TEnding::won;
  else if (nMoves >= rules.moveLimit)
    e = TEnding::moveLimit;
  const char* fixed = EndingMessage(e);
  return {e, e == TEnding::won, fixed ? std::string(fixed) : reason};
}

void TMatch::Finish(const std::vector<TExtraStat>& extra) {
  REQUIRE(!finished);
  const TVerdict v = Verdict();
  // Set after Verdict has checked that the match is over, and before the observers are called, so
  // they find Finished() true.
  finished = true;
  if (log && !InfoOf(v.ending).robotsFault) {
    log->WriteVerdict(v);
    if (rules.statsInLog) log->WriteStats(game.Stats(), extra);
  }
  // Observers get the verdict after a robot's fault too, when the log does not.
  for (IMatchObserver* o : observers) o->OnVerdict(*this, v);
}

void TMatch::Run(IBehavior& behavior, TCpuTimer& tm) {
  REQUIRE(!finished && nMoves == 0);
  tm.Start();
  behavior.NewGame(game.W(), game.H(), game.Vis());
  tm.Stop();
  while (!Over()) {
    // Outside the timed interval, so the observers' work is not charged to the robot.
    Ask();
    // The copy of the view that the behaviour is given is made inside the timed interval.
    tm.Start();
    const TMove_ move = behavior.GetMove(game.Burden(), game.VisibleTiles());
    tm.Stop();
    Play(move);
  }
  // The behaviour hears the result before Finish writes it to the log. With a move limit of 0 it
  // gets NewGame and GameOver with no GetMove between.
  const TVerdict v = Verdict();
  tm.Start();
  behavior.GameOver(v.won, v.message);
  tm.Stop();
  Finish();
}
