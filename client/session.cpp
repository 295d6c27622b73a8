#include "client/session.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "server/protocol.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A fixed server message without its "\r\n".
std::string Bare(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// A server line as it may be quoted in a one-line message: printable ASCII only, cut short.
std::string Quote(const std::string& line) {
  constexpr size_t MaxQuoted = 80;
  std::string q = "\"";
  for (size_t i = 0; i < line.size() && i < MaxQuoted; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    q += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
  }
  if (line.size() > MaxQuoted) q += "...";
  return q + "\"";
}

// Reads "w h vis" after the wake-up prefix: three decimal numbers between single spaces, each
// within the game's limits.
bool ParseWakeUp(const std::string& rest, int& w, int& h, int& vis) {
  const char* p = rest.data();
  const char* const end = p + rest.size();
  int v[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (p == end || *p++ != ' ')) return false;
    if (p == end || *p < '0' || *p > '9') return false;
    const std::from_chars_result r = std::from_chars(p, end, v[i]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  if (p != end) return false;
  if (v[0] < 1 || v[0] > MaxW || v[1] < 1 || v[1] > MaxH || v[2] < 1 || v[2] > MaxVis)
    return false;
  w = v[0], h = v[1], vis = v[2];
  return true;
}

}  // namespace

TClientSession::TClientSession(int fd, IBehavior& robot) : channel(fd), robot(robot) {}

int TClientSession::Run() {
  std::string line;
  while (phase != TPhase::done) {
    switch (channel.ReadLine(line)) {
      case TLineChannel::TStatus::ok:
        break;
      case TLineChannel::TStatus::closed:
        Fail(std::string("the server closed the connection ") + PhaseText());
        return 1;
      case TLineChannel::TStatus::error: {
        const int saved = errno;  // before anything else can change it
        Fail(std::string("cannot receive from the server: ") + std::strerror(saved));
        return 1;
      }
      case TLineChannel::TStatus::tooLong:
        Fail("a line from the server is longer than " +
             std::to_string(TLineChannel::DefaultMaxLine) + " bytes");
        return 1;
    }
    if (!HandleLine(line)) return 1;
  }
  return 0;
}

bool TClientSession::HandleLine(const std::string& line) {
  switch (phase) {
    case TPhase::greeting:
      return OnGreeting(line);
    case TPhase::loginReply:
      return OnLoginReply(line);
    case TPhase::betweenGames:
      return OnBetweenGames(line);
    case TPhase::inGame:
      return OnInGame(line);
    case TPhase::done:
      break;
  }
  return Unexpected(line);
}

bool TClientSession::OnGreeting(const std::string& line) {
  if (line != Bare(GreetingLine)) return Unexpected(line);
  phase = TPhase::loginReply;
  return Send(LoginPrefix + robot.GetName());
}

bool TClientSession::OnLoginReply(const std::string& line) {
  if (line != Bare(LoginAcceptedLine)) return Unexpected(line);
  phase = TPhase::betweenGames;
  return true;
}

bool TClientSession::OnBetweenGames(const std::string& line) {
  if (line == Bare(FarewellLine)) {
    phase = TPhase::done;
    return true;
  }
  int w = 0, h = 0;
  if (!StartsWith(line, WakeUpPrefix) ||
      !ParseWakeUp(line.substr(std::strlen(WakeUpPrefix)), w, h, vis))
    return Unexpected(line);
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
  if (!ParseView(line, burden, tiles)) return Fail("malformed view from the server: " + Quote(line));
  for (const TVisibleTile& vt : tiles)
    if (vt.y > vis)
      return Fail("the view from the server lies beyond the visibility range " +
                  std::to_string(vis) + ": " + Quote(line));
  const TMove_ move = robot.GetMove(burden, tiles);
  return Send(std::string(MovePrefix) + MoveWord(move));
}

bool TClientSession::OnGameOver(const std::string& line) {
  const std::string rest = line.substr(std::strlen(GameOverPrefix));
  const size_t space = rest.find(' ');
  const std::string word = rest.substr(0, space);
  if (word != WonWord && word != LostWord) return Unexpected(line);
  const bool won = word == WonWord;
  const std::string message = space == std::string::npos ? "" : rest.substr(space + 1);
  robot.GameOver(won, message);
  ++nGames;
  if (won) ++nWon;
  phase = TPhase::betweenGames;
  return true;
}

bool TClientSession::Send(const std::string& text) {
  if (channel.WriteLine(text)) return true;
  const int saved = errno;  // before anything else can change it
  return Fail(std::string("cannot send to the server: ") + std::strerror(saved));
}

bool TClientSession::Fail(const std::string& why) {
  error = why;
  return false;
}

bool TClientSession::Unexpected(const std::string& line) {
  return Fail(std::string("unexpected line from the server ") + PhaseText() + ": " + Quote(line));
}

const char* TClientSession::PhaseText() const {
  switch (phase) {
    case TPhase::greeting:
      return "before its greeting";
    case TPhase::loginReply:
      return "while awaiting the login reply";
    case TPhase::betweenGames:
      return "between games";
    case TPhase::inGame:
      return "during a game";
    case TPhase::done:
      break;
  }
  return "after its farewell";
}
