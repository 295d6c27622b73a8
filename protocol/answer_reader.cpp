/*
 * Pairs each line from a robot with the request it answers, even when earlier answers come late.
 * WakeUpSent or ViewSent notes what is awaited and since when; Read must follow, and waits in
 * ReadBefore until the time given by Deadline. When a wait runs out or is stopped, the awaited
 * kind joins the queue of owed answers. Later calls of Read pass each arriving line through
 * TakeOwed, which uses that queue to tell a late answer from the current one.
 */
#include "protocol/answer_reader.h"

#include <algorithm>
#include <cmath>

#include "game/contract.h"
#include "protocol/protocol.h"

namespace {

using Clock = TAnswerReader::Clock;

constexpr Clock::time_point Never = Clock::time_point::max();

// A negative time means no deadline, while 0 means one that has already come.
Clock::time_point After(Clock::time_point from, int ms) {
  return ms < 0 ? Never : from + std::chrono::milliseconds(ms);
}

// The milliseconds left until "deadline", rounded up; -1 for no deadline.
int MsUntil(Clock::time_point deadline) {
  if (deadline == Never) return -1;
  // Rounding up keeps a last fraction of a millisecond from becoming a series of zero waits in
  // ReadBefore.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// A limit of the settings as a time to wait: -1 for none.
int Limit(int ms) { return ms > 0 ? ms : -1; }

bool IsKind(const std::string& line, TAnswerKind kind) {
  if (kind == TAnswerKind::ready) return IsReadyLine(line);
  return line.compare(0, sizeof MovePrefix - 1, MovePrefix) == 0;
}

TAnswerStatus StatusOf(platform::TLineStatus s) {
  switch (s) {
    case platform::TLineStatus::line: return TAnswerStatus::line;
    case platform::TLineStatus::closed: return TAnswerStatus::closed;
    case platform::TLineStatus::tooLong: return TAnswerStatus::tooLong;
    case platform::TLineStatus::error: return TAnswerStatus::error;
    case platform::TLineStatus::timedOut: return TAnswerStatus::timedOut;
  }
  return TAnswerStatus::error;
}

}  // namespace

double AllowanceMs(const TAnswerLimits& limits, bool firstMove) {
  const int ms = firstMove && limits.firstMoveMs > 0 ? limits.firstMoveMs : limits.moveMs;
  return ms > 0 ? double(ms) : HUGE_VAL;
}

TAnswerReader::TAnswerReader(platform::TLineReader& reader, const TAnswerLimits& limits)
    : reader(reader), limits(limits) {}

void TAnswerReader::WakeUpSent() {
  wakeUpAt = Clock::now();
  awaiting = true;
  awaited = TAnswerKind::ready;
  // Stays set through the ready line and is cleared in Read once a move has arrived.
  firstMove = true;
}

void TAnswerReader::ViewSent() {
  viewAt = Clock::now();
  awaiting = true;
  awaited = TAnswerKind::move;
}

// With firstMoveMs 10000 and moveMs 2000, the ready line and the first move share one deadline 10
// s after the wake-up: a ready line at 4 s leaves 6 s for the move. A later move has 2 s from its
// view.
Clock::time_point TAnswerReader::Deadline() const {
  const bool fromWakeUp = firstMove && limits.firstMoveMs > 0;
  const int moveMs = Limit(limits.moveMs), firstMoveMs = Limit(limits.firstMoveMs);
  if (awaited == TAnswerKind::ready) return After(wakeUpAt, fromWakeUp ? firstMoveMs : moveMs);
  return fromWakeUp ? After(wakeUpAt, firstMoveMs) : After(viewAt, moveMs);
}

void TAnswerReader::RestartClock() {
  const Clock::time_point now = Clock::now();
  // For a first move both times are reset, since Deadline may count from either.
  if (awaited == TAnswerKind::ready || firstMove) wakeUpAt = now;
  if (awaited == TAnswerKind::move) viewAt = now;
}

TAnswerStatus TAnswerReader::Read(std::string& line, const TCheck& check, const TDropped& dropped) {
  REQUIRE(awaiting);
  for (;;) {
    const Clock::time_point deadline =
        owed.empty() || Deadline() == Never ? Deadline() : std::max(Deadline(), owedUntil);
    const TAnswerStatus s = ReadBefore(line, deadline, check);
    if (s == TAnswerStatus::timedOut || s == TAnswerStatus::stopped) {
      owed.push_back(awaited);
      // One time serves the whole queue, so another wait that runs out extends it for the older
      // answers too.
      owedUntil = After(Clock::now(), std::max(0, limits.lateGraceMs));
    }
    // A closed connection, an overlong line or an error adds nothing to the queue.
    if (s != TAnswerStatus::line) {
      awaiting = false;
      return s;
    }
    if (!TakeOwed(line)) break;
    if (dropped) dropped(line);
    if (owed.empty()) RestartClock();
  }
  awaiting = false;
  if (awaited == TAnswerKind::move) {
    lastMoveNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - viewAt).count();
    firstMove = false;
  }
  return TAnswerStatus::line;
}

TAnswerStatus TAnswerReader::ReadBefore(std::string& line, Clock::time_point deadline,
                                        const TCheck& check) {
  for (;;) {
    int wait = MsUntil(deadline);
    // The wait is cut into slices of at most 50 ms so that the check gets its turn.
    if (check) wait = wait < 0 ? CheckEveryMs : std::min(wait, CheckEveryMs);
    const platform::TLineStatus s = reader.Read(line, wait);
    if (s != platform::TLineStatus::timedOut) return StatusOf(s);
    // A timeout of the reader may be just the end of a slice, so the real deadline is tested here,
    // ahead of the check.
    if (deadline != Never && Clock::now() >= deadline) return TAnswerStatus::timedOut;
    if (check && check()) return TAnswerStatus::stopped;
  }
}

// If a ready line and a move are owed and a move line arrives, the ready entry is discarded, the
// move entry matches and the line is dropped. If just a move is owed and a ready line arrives, the
// queue empties and the line counts as the current answer.
bool TAnswerReader::TakeOwed(const std::string& line) {
  while (!owed.empty()) {
    const TAnswerKind kind = owed.front();
    owed.pop_front();
    if (IsKind(line, kind)) return true;
    // The robot never sent that answer: this line is not it.
  }
  return false;
}
