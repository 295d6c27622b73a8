// Reading a robot's answers under time limits, so that a late answer is never taken for a later
// one.
//
// Every request of the server asks for exactly one answer line: a wake-up for a ready line, a
// view for a move line.  With a time limit an answer may come too late: its game is over then,
// but the answer is still on its way.  The reader remembers every answer owed for a request whose
// time ran out (or whose wait the caller stopped) and, before it hands out the answer to a later
// request, drops the owed answers that arrive first.  A line counts as an owed answer when it is
// of the owed kind: a line that begins with "BUDEN" for a wake-up, one that begins with "QVR "
// for a view.  A line of another kind shows that the robot never sent that answer, which is then
// no longer awaited.  So a late move is never taken for a ready line; a wake-up whose time ran
// out is answered by a ready line that is dropped before the next ready line, which the robot
// must therefore send as well.
//
// A robot reads a request only after it has sent the answers it still owed, so while an answer
// is owed the clock of the next request starts when the last owed answer arrives; that answer is
// awaited for lateGraceMs after its own time ran out (or longer, if the next request's own limit
// ends later).  A robot that answers late once thus loses only that game, and a robot that never
// answers is still stopped.
//
// The reader holds no global state and prints nothing; one reader serves one connection.
#ifndef TAVRIK_PROTOCOL_ANSWER_READER_H
#define TAVRIK_PROTOCOL_ANSWER_READER_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/line_reader.h"

// Time limits for the robot's answers, in milliseconds; 0 or less means none.
struct TAnswerLimits {
  int moveMs = 0;          // from a view to its move; also from a wake-up to its ready line when
                           // there is no firstMoveMs
  int firstMoveMs = 0;     // from a game's wake-up to its first move, the ready line included
  int lateGraceMs = 5000;  // how long an owed answer is awaited after its time ran out
};

// The allowance of a game's first move (from its wake-up), or of any later one (from its view),
// in milliseconds; infinity when there is none.
double AllowanceMs(const TAnswerLimits& limits, bool firstMove);

enum class TAnswerKind {
  ready,  // the answer to a wake-up
  move,   // the answer to a view
};

// How waiting for an answer ended.
enum class TAnswerStatus {
  line,      // the answer arrived in time
  closed,    // the robot closed the connection first (as TLineStatus::closed)
  tooLong,   // the robot sent a line that is too long (as TLineStatus::tooLong)
  error,     // a receive call failed; errno says why
  timedOut,  // the time limit ran out first; the answer is owed
  stopped,   // the caller's check ended the wait; the answer is owed
};

class TAnswerReader {
 public:
  using Clock = std::chrono::steady_clock;
  // Polled about every CheckEveryMs while an answer is awaited; true stops the wait.
  using TCheck = std::function<bool()>;
  // Told of every owed late line that is dropped, as it arrived (line feed included).
  using TDropped = std::function<void(const std::string& line)>;
  static constexpr int CheckEveryMs = 50;

  // Reads from "reader", which is not owned and must outlive this reader.
  TAnswerReader(platform::TLineReader& reader, const TAnswerLimits& limits);
  TAnswerReader(const TAnswerReader&) = delete;
  TAnswerReader& operator=(const TAnswerReader&) = delete;

  // The server has just sent a game's wake-up: the ready line is awaited, and the clock of the
  // game's first move starts.
  void WakeUpSent();
  // The server has just sent a view: its move is awaited, and the move's clock starts.
  void ViewSent();

  // Waits for the answer to the last request (the ready line after WakeUpSent, the move line
  // after ViewSent) within its time limit, dropping the owed late lines that come first; "line"
  // gets it, line feed included, with TAnswerStatus::line.  With "check", the wait stops once it
  // says so.  Without a limit and without a check it waits as long as it takes.  What the line
  // says is the caller's to judge.  REQUIRES: a request was sent.
  TAnswerStatus Read(std::string& line, const TCheck& check = nullptr,
                     const TDropped& dropped = nullptr);

  // The wall-clock time from the last view sent to its move, in nanoseconds, after Read gave
  // that move.
  int64_t LastMoveNs() const { return lastMoveNs; }
  // Answers owed for requests whose wait ended without them.
  size_t Owed() const { return owed.size(); }

 private:
  Clock::time_point Deadline() const;
  // The request's own clock starts again: the robot has sent what it owed and reads it now.
  void RestartClock();
  TAnswerStatus ReadBefore(std::string& line, Clock::time_point deadline, const TCheck& check);
  // True when "line" is an owed late answer (which it then no longer is).
  bool TakeOwed(const std::string& line);

  platform::TLineReader& reader;  // the connection's lines, not owned
  const TAnswerLimits limits;
  std::deque<TAnswerKind> owed;              // answers owed, oldest first
  bool awaiting = false;                     // a request was sent and its answer not yet read
  TAnswerKind awaited = TAnswerKind::ready;  // the kind of answer awaited
  bool firstMove = false;                    // the view sent is the first of its game
  Clock::time_point wakeUpAt{};              // when the current game's wake-up was sent
  Clock::time_point viewAt{};                // when the last view was sent
  Clock::time_point owedUntil{};             // how long the owed answers are awaited
  int64_t lastMoveNs = 0;                    // the last move's time
};

#endif  // TAVRIK_PROTOCOL_ANSWER_READER_H
