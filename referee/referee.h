// The referee of an external robot's games: the whole conversation with one robot program over
// one connection, as the protocol has it (protocol/protocol.h).  The greeting and the login;
// then per game the wake-up and the ready line, a view and a move per turn under the move limit,
// the time allowed for every answer and the robot's processor time, the verdict in the game log
// and to the robot; and the farewell.  Every game is a TMatch (game/match.h) on the caller's
// game.
//
// The callers supply only what differs between them: the wire to the robot (referee/wire.h), its
// program when it is known (referee/seat.h: the processor time, the program's life), the rules
// below, and the observers of each game.  The test server plays many games on one connection
// and watches them for its console; the arena starts a program for every game and records it.
//
// A session:
//   TReferee ref(wire, rules, &program);
//   std::string name;
//   if (!ref.Login(name)) ...                  // the robot is at fault: ref.Fault() says how
//   TVerdict v = ref.PlayGame(game, &log, name, {&observer});   // as often as there are games
//   ref.Farewell();
//
// How a wait for the robot can end, and what the game's ending is then:
//   the answer came and is well formed      the game goes on
//   its time ran out                        moveTime (the late answer is still owed, and will be
//                                           dropped when it comes: protocol/answer_reader.h)
//   the processor time ran out meanwhile    cpuTime
//   the program ended meanwhile             crash, when the rules watch the program
//   the connection closed or failed         crash (unless the wire gives a line in its place)
//   a line too long, or of the wrong form   protocol
// After a crash or a breach of the protocol the robot is out: nothing more is sent to it, its
// game log stops after its last move, and every later game ends at once the same way.
//
// The referee holds no global state and prints nothing; one referee serves one connection on one
// thread at a time.
#ifndef TAVRIK_REFEREE_REFEREE_H
#define TAVRIK_REFEREE_REFEREE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/match.h"
#include "game/move_timings.h"
#include "game/tavrik.h"
#include "protocol/answer_reader.h"
#include "protocol/protocol.h"
#include "referee/seat.h"
#include "referee/wire.h"

// The rules of a robot's games beyond those of the game.
struct TRefereeRules {
  int maxMoves = 1000;  // most legal moves per game; at 0 or less a game ends at its ready line
  double maxCpuSeconds = 0;     // most processor seconds of the program per game, counted from the
                                // ready line; 0 or less: none.  Judged only with a known program.
  TAnswerLimits answers;        // the wall-clock time of every answer
  int loginMs = 0;              // most milliseconds from the greeting to the login; 0 or less: none
  bool cpuBeforeReady = false;  // the processor time since the wake-up is judged while the ready
                                // line is awaited, also when no late answer is owed (a robot
                                // started for its game may be busy starting)
  bool endWithProgram = false;  // a program that ends while an answer is awaited has crashed
                                // (else only its closed connection says so)
  bool timeMoves = false;       // keep every move's wall-clock time, and write it to the log
};

class TReferee : private IMatchObserver {
 public:
  // Speaks over "wire"; "program" (may be null: none is known, so no processor time is judged or
  // reported) is the robot's.  Neither is owned; both must outlive the referee.
  TReferee(IRobotWire& wire, const TRefereeRules& rules, const IRobotProgram* program = nullptr);
  TReferee(const TReferee&) = delete;
  TReferee& operator=(const TReferee&) = delete;

  // Called about every 50 ms while the robot is awaited (and whenever a wait looks at the robot),
  // for a caller that follows the robot meanwhile, such as one reading its output.  With it, no
  // wait blocks without a pause.
  void WhileWaiting(std::function<void()> f) { whileWaiting = std::move(f); }

  // Greets the robot and reads its login, within rules.loginMs.  True with "name" set.  False
  // when the login did not come in time (Pending() is then moveTime: the next game ends at once
  // by it) or the robot is at fault (Fault()).  REQUIRES: called once, first.
  bool Login(std::string& name);
  // Ends the session before the login by the robot's fault, "why" crash or protocol, with what
  // happened: the robot could not be started or reached.  REQUIRES: no fault yet.
  void Forfeit(TEnding why, const std::string& message);

  // Plays one game on "game", from its current state: a match with the rules' move limit and
  // the game log "log" (may be null; its header gets "playerName"), told to "observers" after the
  // referee, which sends the verdict to the robot.  Gives the verdict.  A game after the robot's
  // fault, or after a login that came too late, ends at once with it, without a word to the
  // robot.  "game" and "log" must outlive the call only.
  TVerdict PlayGame(TGame& game, TGameLog* log, const std::string& playerName,
                    const std::vector<IMatchObserver*>& observers = {});

  // Says farewell, unless the robot is at fault.
  void Farewell();

  // The robot's fault, crash or protocol, or TEnding::none while there is none.
  TEnding Fault() const { return fault; }
  // The ending that the next game gets at once (the robot's fault, or a login too late), or none.
  TEnding Pending() const { return fault != TEnding::none ? fault : pending; }
  // After a breach of the protocol: what the referee expected, and the line that came instead
  // (for TComplaint::moveWord: the word).  The verdict's message is Complaint() of the two.
  TComplaint BreachWhat() const { return breachWhat; }
  const std::string& BreachText() const { return breachText; }

  // During a game, for its observers; after it, of the game just played.
  // The moves asked for so far (the one awaited included); 0 before the first view.
  int MoveNumber() const { return asked; }
  // The last move word, as the robot wrote it.
  const std::string& MoveWord() const { return word; }
  // Whether the robot's processor time is known, and its seconds in this game so far, counted
  // from the ready line (while that is awaited: from the wake-up).
  bool CpuKnown() const { return program != nullptr; }
  double CpuSeconds() const { return cpu; }
  // Every move's wall-clock time, from its view to its line, with rules.timeMoves.
  const TMoveTimings& MoveTimes() const { return times; }

 private:
  // How a wait for an answer ended.
  enum class TWait { line, late, cpu, ended, failed };

  // The wait for the robot's next line: the login's, or an answer's.
  TWait AwaitLogin(std::string& line);
  TWait AwaitAnswer(bool judgeCpu, std::string& line);
  // A read that ended with "status" instead of a line: the line the wire gives in its place
  // (TWait::line), or the robot's fault, which is recorded (TWait::failed).
  TWait NoLine(platform::TLineStatus status, std::string& line);
  // The game's steps.
  void ReadyLine(TMatch& match);
  void Moves(TMatch& match);
  // Ends "match" by a wait that brought no answer.
  void EndByWait(TMatch& match, TWait how);
  // Records the robot's fault; "Breach" for the protocol, with what was expected.
  void SetFault(TEnding why, const std::string& message);
  void Breach(TComplaint what, const std::string& text);
  // Measures the processor time since "cpu0"; true when it is over the limit.
  bool MeasureCpu();
  bool JudgesCpu() const { return program && rules.maxCpuSeconds > 0; }
  // The counters of the log beyond the match's own.
  std::vector<TExtraStat> ExtraStats() const;
  // The verdict to the robot.
  void OnVerdict(const TMatch& match, const TVerdict& verdict) override;

  IRobotWire& wire;  // the connection, not owned
  const TRefereeRules rules;
  const IRobotProgram* const program;      // the robot's program, or null; not owned
  std::unique_ptr<TAnswerReader> answers;  // the ready lines and the moves, from wire.Lines()
  std::function<void()> whileWaiting;      // the caller's, or empty
  TViewWriter views;                       // writes the view lines
  TEnding fault = TEnding::none;           // the robot's crash or breach
  std::string faultMessage;                // what happened
  TEnding pending = TEnding::none;         // a limit that ended the login
  TComplaint breachWhat = TComplaint::login;
  std::string breachText;
  // The current game.
  int asked = 0;         // moves asked for
  std::string word;      // the last move word
  double cpu0 = 0;       // the program's processor time where this game's count starts
  double cpu = 0;        // the seconds counted
  bool ended = false;    // the check of a wait found the program ended
  bool overCpu = false;  // the check of a wait found the processor time over the limit
  TMoveTimings times;    // the moves' times, with rules.timeMoves
};

#endif  // TAVRIK_REFEREE_REFEREE_H
