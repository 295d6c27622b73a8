// The local game: a behaviour plays one game in this process, timed by processor time, with a
// console trace, a game log and a report.
#include "game/tavrik.h"

#include "game/match.h"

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

namespace {

// The local game's console: two lines per move and the report at the end.
class TLocalConsole : public IMatchObserver {
 public:
  TLocalConsole(FILE* out, const TCpuTimer& tm) : out(out), tm(tm) {}

  void OnMove(const TMatch& m, TMove_ move) override {
    std::fprintf(out, "Move %d: %s\n", m.Moves(), MoveName(move));
  }
  void OnApplied(const TMatch& m, TMove_ /*move*/, bool /*legal*/) override {
    const TGame& g = m.Game();
    std::fprintf(out, "New state: (%d, %d), dir %d; CPU time = %.2f sec\n", g.X(), g.Y(), g.Dir(),
                 tm.Seconds());
  }
  void OnVerdict(const TMatch& m, const TVerdict& v) override;

 private:
  FILE* out;            // the console
  const TCpuTimer& tm;  // the behaviour's processor time
};

void TLocalConsole::OnVerdict(const TMatch& m, const TVerdict& v) {
  const TGame& g = m.Game();
  const TGameStats& stats = g.Stats();
  std::fprintf(out, "RunGame report: board size %d * %d, visibility %d\n", g.W(), g.H(), g.Vis());
  std::fprintf(out, "- %d steps w/ burden, %d steps w/o burden\n", stats.nStepsWithBurden,
               stats.nStepsWoBurden);
  std::fprintf(out, "- %d turns w/ burden, %d turns w/o burden\n", stats.nTurnsWithBurden,
               stats.nTurnsWoBurden);
  std::fprintf(out, "- %d u-turns w/ burden, %d u-turns w/o burden\n", stats.nUTurnsWithBurden,
               stats.nUTurnsWoBurden);
  std::fprintf(out, "- %d pickups, %d pickup attempts, %d drops\n", stats.nPickups,
               stats.nPickupAttempts, stats.nDrops);
  std::fprintf(out, "- Total number of moves: %d; totalCost = %d; CPU time = %.2f sec\n", m.Moves(),
               stats.TotalCost(), tm.Seconds());
  std::fprintf(out, "- %s (%s)\n", v.won ? "SUCCESS!" : "FAILURE!", v.message.c_str());
}

}  // namespace

void TGame::RunGame(IBehavior* behavior, FILE* log, FILE* out) {
  // The behaviour's name is asked only for the log.  Write errors of the local game's log are
  // not checked.
  TGameLog gameLog(log);
  TMatch match(*this, TMatchRules{LocalMoveLimit, false}, log ? &gameLog : nullptr,
               log ? behavior->GetName() : std::string());
  TCpuTimer tm;
  TLocalConsole console(out, tm);
  match.AddObserver(console);
  match.Run(*behavior, tm);
}
