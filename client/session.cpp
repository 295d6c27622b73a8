/*
 * Plays the robot's side of the conversation as a state machine. Run reads one line at a time and
 * HandleLine passes it to the handler for the current phase, which checks the line, calls the
 * robot, replies where a reply is due and moves the phase on. A handler that gives false has
 * already stored the reason through Fail, so Run only has to return 1. The visibility range taken
 * from a wake-up stays in force for the views of that game.
 */
#include "client/session.h"

#include <cerrno>
#include <cstring>

#include "platform/socket.h"
#include "platform/text.h"
#include "protocol/protocol.h"

namespace {

// A line shorter than the prefix compares as unequal, so no length check is needed first.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A server line as it may be quoted in a one-line message, cut short.
std::string Quote(const std::string& line) { return platform::QuoteLine(line, 80); }

// One receive call asks for no more than this.
constexpr size_t ReceiveChunk = 4096;

}  // namespace

TClientSession::TClientSession(int fd, IBehavior& robot)
    : fd(fd), reader(fd, MaxServerLine, ReceiveChunk), robot(robot) {}

int TClientSession::Run() {
  std::string line;
  // The farewell sets the phase to done, so the loop ends without another read, which would report
  // the server's normal close as a failure.
  while (phase != TPhase::done) {
    switch (reader.Read(line)) {
      case platform::TLineStatus::line: break;
      case platform::TLineStatus::closed:
        Fail(std::string("the server closed the connection ") + PhaseText());
        return 1;
      case platform::TLineStatus::error:
      case platform::TLineStatus::timedOut: {  // reads without a time limit never time out
        const int saved = errno;               // before anything else can change it
        Fail(std::string("cannot receive from the server: ") + std::strerror(saved));
        return 1;
      }
      case platform::TLineStatus::tooLong:
        Fail("a line from the server is longer than " + std::to_string(MaxServerLine) + " bytes");
        return 1;
    }
    platform::StripLineEnd(line);
    if (!HandleLine(line)) return 1;
  }
  return 0;
}

bool TClientSession::HandleLine(const std::string& line) {
  switch (phase) {
    case TPhase::greeting: return OnGreeting(line);
    case TPhase::loginReply: return OnLoginReply(line);
    case TPhase::betweenGames: return OnBetweenGames(line);
    case TPhase::inGame: return OnInGame(line);
    case TPhase::done: break;
  }
  return Unexpected(line);
}

bool TClientSession::OnGreeting(const std::string& line) {
  if (!IsLine(line, GreetingLine)) return Unexpected(line);
  phase = TPhase::loginReply;
  return Send(FormatLogin(robot.GetName()));
}

bool TClientSession::OnLoginReply(const std::string& line) {
  if (!IsLine(line, LoginAcceptedLine)) return Unexpected(line);
  phase = TPhase::betweenGames;
  return true;
}

bool TClientSession::OnBetweenGames(const std::string& line) {
  if (IsLine(line, FarewellLine)) {
    phase = TPhase::done;
    return true;
  }
  int w = 0, h = 0;
  // The range goes straight into the member, where OnView needs it later; the width and height
  // only matter to NewGame.
  if (!ParseWakeUp(line, w, h, vis)) return Unexpected(line);
  robot.NewGame(w, h, vis);
  phase = TPhase::inGame;
  return Send(ReadyPrefix);
}

bool TClientSession::OnInGame(const std::string& line) {
  if (StartsWith(line, ViewPrefix)) return OnView(line);
  if (StartsWith(line, GameOverPrefix)) return OnGameOver(line);
  return Unexpected(line);
}

bool TClientSession::OnView(const std::string& line) {
  bool burden = false;
  if (!ParseView(line, burden, tiles))
    return Fail("malformed view from the server: " + Quote(line));
  // Checked before GetMove, so the robot is not handed a tile farther ahead than its range: with
  // vis 5, a tile at y 5 passes and one at y 6 ends the session.
  for (const TVisibleTile& vt : tiles)
    if (vt.y > vis)
      return Fail("the view from the server lies beyond the visibility range " +
                  std::to_string(vis) + ": " + Quote(line));
  const TMove_ move = robot.GetMove(burden, tiles);
  return Send(FormatMoveLine(move));
}

bool TClientSession::OnGameOver(const std::string& line) {
  bool won = false;
  std::string message;
  if (!ParseVerdict(line, won, message)) return Unexpected(line);
  robot.GameOver(won, message);
  // Counted only once GameOver has returned, so a game whose verdict makes the robot throw is in
  // neither total.
  ++nGames;
  if (won) ++nWon;
  phase = TPhase::betweenGames;
  return true;
}

bool TClientSession::Send(const std::string& text) {
  outLine.assign(text);
  outLine += '\n';
  if (platform::SendAll(fd, outLine.data(), outLine.size()) == 0) return true;
  const int saved = errno;  // before anything else can change it
  return Fail(std::string("cannot send to the server: ") + std::strerror(saved));
}

bool TClientSession::Fail(const std::string& why) {
  error = why;
  return false;
}

// The message takes its wording from the current phase, so handlers must call this before they
// change the phase.
bool TClientSession::Unexpected(const std::string& line) {
  return Fail(std::string("unexpected line from the server ") + PhaseText() + ": " + Quote(line));
}

const char* TClientSession::PhaseText() const {
  switch (phase) {
    case TPhase::greeting: return "before its greeting";
    case TPhase::loginReply: return "while awaiting the login reply";
    case TPhase::betweenGames: return "between games";
    case TPhase::inGame: return "during a game";
    case TPhase::done: break;
  }
  return "after its farewell";
}
