// The local game loop: a behaviour plays one game in this process, timed by processor time, with
// a console trace, a game log and a report.
#include "game/tavrik.h"

#include "platform/cputime.h"

void TCpuTimer::Start() {
  if (depth++ == 0) start = platform::ProcessUserTime();
}

void TCpuTimer::Stop() {
  if (--depth == 0) total += platform::ProcessUserTime() - start;
}

int64_t TCpuTimer::Elapsed() const {
  return depth > 0 ? total + (platform::ProcessUserTime() - start) : total;
}

void TGame::RunGame(IBehavior* behavior, FILE* log, FILE* out) {
  // Step 1. The log starts with the labyrinth, so that it loads back as one.  It is flushed after
  // every line: it stays complete up to the last move asked for if the process dies.
  if (log) {
    board->Save(log);
    std::fprintf(log, "PlayerName %s\n", behavior->GetName().c_str());
    std::fflush(log);
  }

  // Step 2. Every call into the behaviour, with the copying of its arguments, is timed.
  TCpuTimer tm;
  tm.Start();
  behavior->NewGame(w, h, vis);
  tm.Stop();

  // Step 3. Ask for moves until an exit, an illegal move or the move limit.
  bool won = false;
  std::string err;
  int nMoves = 0;
  while (nMoves < LocalMoveLimit) {
    tm.Start();
    const TMove_ move = behavior->GetMove(burden, visibleTiles);
    tm.Stop();
    std::fprintf(out, "Move %d: %s\n", nMoves, MoveName(move));
    if (log) {
      std::fprintf(log, "Move %s\n", LogMoveName(move));
      std::fflush(log);
    }
    const bool ok = Step(move, err);
    std::fprintf(out, "New state: (%d, %d), dir %d; CPU time = %.2f sec\n", x, y, dir,
                 tm.Seconds());
    if (!ok) break;
    if (board->Get(x, y) == tileExit) {
      won = true;
      ++nMoves;
      break;
    }
    ++nMoves;
  }

  // Step 4. The verdict.
  if (won)
    err = "Cestitamo, prisel si do izhoda.";
  else if (nMoves >= LocalMoveLimit)
    err = "Naredil si prevec korakov.";
  tm.Start();
  behavior->GameOver(won, err);
  tm.Stop();
  if (log) {
    std::fprintf(log, "%s %s\n", won ? "Won" : "Error", err.c_str());
    std::fflush(log);
  }
  PrintReport(out, won, nMoves, err, tm);
}

void TGame::PrintReport(FILE* out, bool won, int nMoves, const std::string& err,
                        const TCpuTimer& tm) const {
  std::fprintf(out, "RunGame report: board size %d * %d, visibility %d\n", w, h, vis);
  std::fprintf(out, "- %d steps w/ burden, %d steps w/o burden\n", stats.nStepsWithBurden,
               stats.nStepsWoBurden);
  std::fprintf(out, "- %d turns w/ burden, %d turns w/o burden\n", stats.nTurnsWithBurden,
               stats.nTurnsWoBurden);
  std::fprintf(out, "- %d u-turns w/ burden, %d u-turns w/o burden\n", stats.nUTurnsWithBurden,
               stats.nUTurnsWoBurden);
  std::fprintf(out, "- %d pickups, %d pickup attempts, %d drops\n", stats.nPickups,
               stats.nPickupAttempts, stats.nDrops);
  std::fprintf(out, "- Total number of moves: %d; totalCost = %d; CPU time = %.2f sec\n", nMoves,
               stats.TotalCost(), tm.Seconds());
  std::fprintf(out, "- %s (%s)\n", won ? "SUCCESS!" : "FAILURE!", err.c_str());
}
