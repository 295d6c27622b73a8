// The game-log reader: the labyrinth by the labyrinth reader itself, then one line at a time by
// a small state machine over the layout (player, moves, verdict, statistics).
#include "replay/gamelog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "game/match.h"
#include "platform/file.h"

namespace replay {

TReplayError::TReplayError(const std::string& fileName, int line, const std::string& reason)
    : std::runtime_error(fileName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         reason),
      fileName(fileName),
      line(line) {}

TReplayError::TReplayError(const std::string& description, const std::string& fileName, int line)
    : std::runtime_error(description), fileName(fileName), line(line) {}

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A line as it may be quoted in a one-line message: short, with control bytes spelled out.
std::string Quote(const std::string& s) {
  constexpr size_t MaxQuoted = 60;
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < MaxQuoted; ++i) {
    const unsigned char c = s[i];
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      q += buf;
    } else {
      q += char(c);
    }
  }
  if (s.size() > MaxQuoted) q += "...";
  return q + "\"";
}

// A decimal number as the writers print them with %d and %.3f (so also a JSON number).
bool IsNumber(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  const size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits || (s[digits] == '0' && i > digits + 1)) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  const size_t fraction = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > fraction && i == s.size();
}

bool MoveByName(const std::string& name, TMove_& move) {
  for (int m = moveForward; m <= moveDrop; ++m)
    if (name == LogMoveName(TMove_(m))) {
      move = TMove_(m);
      return true;
    }
  return false;
}

// The offset just after the labyrinth at the head of "text", which the labyrinth reader has
// accepted: the three header numbers, the white space after them, then h rows each ended by a
// line feed (or the end of the text).
size_t LabyrinthEnd(const std::string& text, int h) {
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    while (i < text.size() && IsCSpace((unsigned char)text[i])) ++i;
    while (i < text.size() && !IsCSpace((unsigned char)text[i])) ++i;
  }
  while (i < text.size() && IsCSpace((unsigned char)text[i])) ++i;
  for (int y = 0; y < h && i < text.size(); ++y) {
    const size_t lf = text.find('\n', i);
    i = lf == std::string::npos ? text.size() : lf + 1;
  }
  return i;
}

int CountLines(const std::string& text, size_t end) {
  int n = 0;
  for (size_t i = 0; i < end; ++i) n += text[i] == '\n';
  return n;
}

// Reads the lines after the labyrinth, in the order the layout gives them.
class TLineParser {
 public:
  explicit TLineParser(TParsedLog& log) : log(log) {}

  // One line, numbered "line", without its line feed (and carriage return).  "unfinished": the
  // line has no line feed; when it is not a whole line it is dropped instead of failing.
  void Take(const std::string& s, int line, bool unfinished);

 private:
  enum class TState { player, moves, stats };

  // Parses the line into the log; false with "why" set when it does not belong there.
  bool Parse(const std::string& s, int line, std::string& why);
  bool ParseVerdict(const std::string& s, int line);
  bool ParseStat(const std::string& s, int line, std::string& why);

  TParsedLog& log;
  TState state = TState::player;
  std::map<std::string, int> statLines;  // Stats names seen, with their lines
};

void TLineParser::Take(const std::string& s, int line, bool unfinished) {
  std::string why;
  if (Parse(s, line, why)) {
    log.lineCount = line;
    log.lastLineUnfinished = unfinished;
    return;
  }
  if (unfinished) {
    log.droppedLastLine = true;
    return;
  }
  throw TReplayError(log.fileName, line, why);
}

bool TLineParser::Parse(const std::string& s, int line, std::string& why) {
  switch (state) {
    case TState::player:
      if (!StartsWith(s, "PlayerName ")) {
        why = "expected \"PlayerName NAME\" after the labyrinth, not " + Quote(s);
        return false;
      }
      log.hasPlayer = true;
      log.playerName = s.substr(11);
      log.playerLine = line;
      state = TState::moves;
      return true;
    case TState::moves:
      if (StartsWith(s, "Move ")) {
        TMove_ move;
        if (!MoveByName(s.substr(5), move)) {
          why = "unknown move " + Quote(s.substr(5));
          return false;
        }
        log.moves.push_back(TLogMove{move, line});
        return true;
      }
      if (ParseVerdict(s, line)) {
        state = TState::stats;
        return true;
      }
      why = StartsWith(s, "Stats ")
                ? std::string("a \"Stats\" line before the verdict")
                : "expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not " + Quote(s);
      return false;
    case TState::stats: return ParseStat(s, line, why);
  }
  return false;
}

bool TLineParser::ParseVerdict(const std::string& s, int line) {
  const bool won = StartsWith(s, "Won ");
  if (!won && !StartsWith(s, "Error ")) return false;
  log.verdict = won ? TLogVerdict::won : TLogVerdict::error;
  log.message = s.substr(won ? 4 : 6);
  log.verdictLine = line;
  return true;
}

bool TLineParser::ParseStat(const std::string& s, int line, std::string& why) {
  if (!StartsWith(s, "Stats ")) {
    why = "only \"Stats NAME VALUE\" lines may follow the verdict, not " + Quote(s);
    return false;
  }
  const size_t space = s.find(' ', 6);
  const std::string name = s.substr(6, space == std::string::npos ? 0 : space - 6);
  const std::string value = space == std::string::npos ? "" : s.substr(space + 1);
  if (name.empty() || !IsNumber(value)) {
    why = "expected \"Stats NAME VALUE\" with a decimal VALUE, not " + Quote(s);
    return false;
  }
  const auto [it, fresh] = statLines.emplace(name, line);
  if (!fresh) {
    why =
        "\"Stats " + name + "\" is given twice (first at line " + std::to_string(it->second) + ")";
    return false;
  }
  log.stats.push_back(TLogStat{name, value, line});
  return true;
}

}  // namespace

TParsedLog ParseGameLog(const std::string& text, const std::string& fileName) {
  TParsedLog log;
  log.fileName = fileName;
  try {
    log.board.LoadText(text, fileName);
  } catch (const TContractError& e) {
    if (!e.HasPlace()) throw;
    throw TReplayError(DescribeContractError(e), fileName, e.Place().line);
  }
  size_t i = LabyrinthEnd(text, log.board.H());
  int line = CountLines(text, i);
  log.lineCount = line;
  TLineParser parser(log);
  while (i < text.size()) {
    const size_t lf = text.find('\n', i);
    const bool unfinished = lf == std::string::npos;
    std::string s = text.substr(i, (unfinished ? text.size() : lf) - i);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    parser.Take(s, ++line, unfinished);
    i = unfinished ? text.size() : lf + 1;
  }
  return log;
}

TParsedLog ReadGameLog(const std::string& fileName) {
  const platform::TFile f(std::fopen(fileName.c_str(), "rb"));
  if (!f) throw TReplayError(fileName, 0, std::strerror(errno));
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.Get())) > 0) text.append(buf, n);
  if (std::ferror(f.Get())) throw TReplayError(fileName, 0, std::strerror(errno));
  return ParseGameLog(text, fileName);
}

}  // namespace replay
