/*
 * Referees a robot over a wire: a login first, then games, each a wake-up, a ready line and an
 * exchange of views and moves until the match is over. Waits report how they ended as a TWait,
 * which EndByWait turns into the match's ending. What breaks the session is kept in "fault", and a
 * login that came too late in "pending"; PlayGame looks at both before it sends anything, so a
 * game after either is decided without the robot. Login therefore has to come before the first
 * game.
 */
#include "referee/referee.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// What the robot's crashes are told by.
constexpr char ClosedText[] = "the robot closed the connection";
constexpr char EndedText[] = "the robot program ended during the game";

std::string TooLongText() {
  return "the robot sent a line longer than " + std::to_string(MaxLineLength) + " bytes";
}

// Meant for the failures only: AwaitAnswer deals with line, timedOut and stopped itself.
platform::TLineStatus LineStatusOf(TAnswerStatus s) {
  switch (s) {
    case TAnswerStatus::closed: return platform::TLineStatus::closed;
    case TAnswerStatus::tooLong: return platform::TLineStatus::tooLong;
    default: return platform::TLineStatus::error;
  }
}

}  // namespace

TReferee::TReferee(IRobotWire& wire, const TRefereeRules& rules, const IRobotProgram* program)
    : wire(wire),
      rules(rules),
      program(program),
      answers(std::make_unique<TAnswerReader>(wire.Lines(), rules.answers)) {}

// A session has at most one fault: a second one fails the contract, so callers return as soon as
// they have set it.
void TReferee::SetFault(TEnding why, const std::string& message) {
  REQUIRE(fault == TEnding::none);
  fault = why;
  faultMessage = message;
}

// Keeps the complaint's kind and the offending text apart as well as in the finished message.
void TReferee::Breach(TComplaint what, const std::string& text) {
  breachWhat = what;
  breachText = text;
  SetFault(TEnding::protocol, Complaint(what, text));
}

void TReferee::Forfeit(TEnding why, const std::string& message) {
  REQUIRE(why == TEnding::crash || why == TEnding::protocol);
  SetFault(why, message);
}

// ---------------------------------------------------------------------------------------------
// Waiting for the robot

TReferee::TWait TReferee::NoLine(platform::TLineStatus status, std::string& line) {
  // Saved first, because the calls below may change errno before the message is made from it.
  const int error = errno;
  // The wire may supply a line in place of the failure; it then counts as received and no fault is
  // set.
  if (std::optional<std::string> text = wire.InPlaceOf(status)) {
    line = std::move(*text);
    wire.Received(line);
    return TWait::line;
  }
  switch (status) {
    case platform::TLineStatus::closed: SetFault(TEnding::crash, ClosedText); break;
    case platform::TLineStatus::tooLong: SetFault(TEnding::protocol, TooLongText()); break;
    default:
      SetFault(TEnding::crash, std::string("the connection failed: ") + std::strerror(error));
  }
  return TWait::failed;
}

// Waits in slices when there is something to watch, otherwise in one read up to the deadline, or
// without end when loginMs is 0. Each round reads before it asks whether the program has ended, so
// a login already there wins over the exit.
TReferee::TWait TReferee::AwaitLogin(std::string& line) {
  const bool watch = whileWaiting || (rules.endWithProgram && program);
  const bool limited = rules.loginMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(rules.loginMs);
  for (;;) {
    int wait = -1;
    if (limited) {
      // Rounded up: with 0.4 ms left the read waits 1 ms, where rounding down would give 0 and
      // spin until the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = int(std::max<int64_t>(0, left.count()));
    }
    if (watch)
      wait = wait < 0 ? TAnswerReader::CheckEveryMs : std::min(wait, TAnswerReader::CheckEveryMs);
    const platform::TLineStatus status = wire.Lines().Read(line, wait);
    if (status == platform::TLineStatus::line) {
      wire.Received(line);
      return TWait::line;
    }
    if (status != platform::TLineStatus::timedOut) return NoLine(status, line);
    // A timed-out read may only have used up its slice, so the deadline itself decides.
    if (limited && Clock::now() >= deadline) return TWait::late;
    if (whileWaiting) whileWaiting();
    if (rules.endWithProgram && program && program->Ended()) return TWait::ended;
  }
}

TReferee::TWait TReferee::AwaitAnswer(bool judgeCpu, std::string& line) {
  // The check below can only say "stop"; these two flags carry the reason to the switch, and must
  // not be left over from the last wait.
  ended = overCpu = false;
  const bool watchLife = rules.endWithProgram && program;
  TAnswerReader::TCheck check;
  if (judgeCpu || watchLife || whileWaiting)
    check = [this, judgeCpu, watchLife] {
      if (whileWaiting) whileWaiting();
      // Tested before the program's end, so a program that is over its limit and has also ended is
      // reported as over the limit.
      if (judgeCpu && MeasureCpu()) return overCpu = true;
      if (watchLife && program->Ended()) return ended = true;
      return false;
    };
  const TAnswerStatus s =
      answers->Read(line, check, [this](const std::string& late) { wire.Received(late); });
  switch (s) {
    case TAnswerStatus::line: wire.Received(line); return TWait::line;
    case TAnswerStatus::timedOut: return TWait::late;
    case TAnswerStatus::stopped: return overCpu ? TWait::cpu : TWait::ended;
    default: return NoLine(LineStatusOf(s), line);
  }
}

bool TReferee::MeasureCpu() {
  if (!program) return false;
  const double now = program->CpuSeconds();
  // A negative reading keeps the last value. With cpu0 = 2.0 and a reading of 3.5, cpu is 1.5,
  // which a limit of 1.5 still allows; a limit of 0 measures without judging.
  if (now >= 0) cpu = std::max(0.0, now - cpu0);
  return rules.maxCpuSeconds > 0 && cpu > rules.maxCpuSeconds;
}

// Running out of time stops this match only and sets no fault, so the next game can still be
// played. For "failed", NoLine has already set the fault.
void TReferee::EndByWait(TMatch& match, TWait how) {
  switch (how) {
    case TWait::late: match.Stop(TEnding::moveTime); break;
    case TWait::cpu: match.Stop(TEnding::cpuTime); break;
    case TWait::ended:
      SetFault(TEnding::crash, EndedText);
      match.Fault(fault, faultMessage);
      break;
    case TWait::failed: match.Fault(fault, faultMessage); break;
    case TWait::line: break;
  }
}

// ---------------------------------------------------------------------------------------------
// The session

bool TReferee::Login(std::string& name) {
  REQUIRE(fault == TEnding::none && pending == TEnding::none);
  if (!wire.Send(GreetingLine)) {
    SetFault(TEnding::crash, ClosedText);
    return false;
  }
  std::string line;
  switch (AwaitLogin(line)) {
    case TWait::line: break;
    // No fault: PlayGame stops the match with this ending.
    case TWait::late: pending = TEnding::moveTime; return false;
    case TWait::ended: SetFault(TEnding::crash, EndedText); return false;
    default: return false;
  }
  if (!ParseLogin(line, name)) {
    Breach(TComplaint::login, line);
    return false;
  }
  if (wire.Send(LoginAcceptedLine)) return true;
  SetFault(TEnding::crash, ClosedText);
  return false;
}

TVerdict TReferee::PlayGame(TGame& game, TGameLog* log, const std::string& playerName,
                            const std::vector<IMatchObserver*>& observers) {
  TMatch match(game, TMatchRules{rules.maxMoves, true}, log, playerName);
  match.AddObserver(*this);
  for (IMatchObserver* o : observers) match.AddObserver(*o);
  asked = 0;
  word.clear();
  times.Clear();
  cpu0 = cpu = 0;
  if (fault != TEnding::none)
    match.Fault(fault, faultMessage);
  else if (pending != TEnding::none)
    match.Stop(pending);
  else
    ReadyLine(match);
  // ReadyLine may have ended the match already.
  if (!match.Over()) Moves(match);
  // The game's processor time is the program's until its end.
  if (fault == TEnding::none && pending == TEnding::none) MeasureCpu();
  // ExtraStats reads "cpu", so the last measurement has to come before this.
  match.Finish(ExtraStats());
  return match.Verdict();
}

void TReferee::ReadyLine(TMatch& match) {
  const TGame& g = match.Game();
  views.Prepare(g.Vis());
  // The processor time counts from the wake-up until the ready line, and from there anew.
  cpu0 = program ? std::max(0.0, program->CpuSeconds()) : 0;
  if (!wire.Send(FormatWakeUp(g.W(), g.H(), g.Vis()))) {
    SetFault(TEnding::crash, ClosedText);
    return match.Fault(fault, faultMessage);
  }
  answers->WakeUpSent();
  // A robot that still owes the answer of a game it lost may be computing for that game, and so
  // is judged from the wake-up on.
  const bool judgeCpu = JudgesCpu() && (rules.cpuBeforeReady || answers->Owed() > 0);
  std::string line;
  const TWait how = AwaitAnswer(judgeCpu, line);
  if (how != TWait::line) return EndByWait(match, how);
  if (!IsReadyLine(line)) {
    Breach(TComplaint::ready, line);
    return match.Fault(fault, faultMessage);
  }
  // What was spent before the ready line is dropped, so the first move starts with the full
  // budget.
  cpu = 0;
  cpu0 = program ? std::max(0.0, program->CpuSeconds()) : 0;
}

void TReferee::Moves(TMatch& match) {
  const TGame& g = match.Game();
  std::string line;
  while (!match.Over()) {
    // Asked before the count goes up: an observer that reads the move number here, ahead of the
    // third view, still gets 2.
    match.Ask();
    ++asked;
    if (!wire.Send(views.Write(g.Burden(), g.VisibleTiles()))) {
      SetFault(TEnding::crash, ClosedText);
      return match.Fault(fault, faultMessage);
    }
    answers->ViewSent();
    const TWait how = AwaitAnswer(JudgesCpu(), line);
    if (how != TWait::line) return EndByWait(match, how);
    TMove_ move = moveForward;
    switch (ParseMoveLine(line, word, move)) {
      case TMoveLine::move: break;
      case TMoveLine::notAMove:
        Breach(TComplaint::move, line);
        return match.Fault(fault, faultMessage);
      case TMoveLine::badWord:
        // Here the complaint quotes only the word that the parser left in "word", not the whole
        // line.
        Breach(TComplaint::moveWord, word);
        return match.Fault(fault, faultMessage);
    }
    if (rules.timeMoves) times.Add(answers->LastMoveNs());
    // After a legal move the processor time is judged before the match judges the win.
    if (match.Play(move) && JudgesCpu() && MeasureCpu()) match.Stop(TEnding::cpuTime);
  }
}

// A robot at fault gets no farewell; one that merely ran out of time does.
void TReferee::Farewell() {
  if (fault == TEnding::none) wire.Send(FarewellLine);
}

std::vector<TExtraStat> TReferee::ExtraStats() const {
  std::vector<TExtraStat> extra;
  // Reported whenever there is a program to measure, even without a limit.
  if (program) extra.push_back({"CpuTimeSec", cpu});
  if (rules.timeMoves) AddMoveTimeStats(times, extra);
  return extra;
}

void TReferee::OnVerdict(const TMatch& /*match*/, const TVerdict& verdict) {
  // A robot at fault has left the game.  Whether the verdict reaches the robot changes nothing
  // of it.
  if (!InfoOf(verdict.ending).robotsFault) wire.Send(FormatVerdict(verdict.won, verdict.message));
}
