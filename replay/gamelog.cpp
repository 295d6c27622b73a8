// The game-log reader: the labyrinth by the labyrinth reader itself, then one line at a time by
// a small state machine over the layout (player, moves, verdict, statistics).
#include "replay/gamelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "game/match.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/text.h"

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

// What every failure of the reader says first.
constexpr char NotALog[] = "not a game log: ";

// "Forward, TurnLeft, ...": the move names that a "Move" line may give.
std::string MoveNames() {
  std::string names;
  for (int m = moveForward; m <= moveDrop; ++m)
    names += std::string(m == moveForward ? "" : ", ") + LogMoveName(TMove_(m));
  return names;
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
  TLineParser(TParsedLog& log, const TLogBounds& bounds) : log(log), bounds(bounds) {}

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
  const TLogBounds bounds;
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
  throw TReplayError(log.fileName, line, NotALog + why);
}

bool TLineParser::Parse(const std::string& s, int line, std::string& why) {
  switch (state) {
    case TState::player:
      if (!StartsWith(s, "PlayerName ")) {
        why = "expected \"PlayerName NAME\" after the labyrinth, not " + platform::QuoteLine(s);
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
          why = "unknown move " + platform::QuoteLine(s.substr(5)) + " (" + MoveNames() + ")";
          return false;
        }
        if (log.moves.size() >= size_t(std::max(bounds.maxMoves, 0))) {
          why = "move " + std::to_string(log.moves.size() + 1) + " is past the move limit of " +
                std::to_string(bounds.maxMoves);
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
                ? std::string(
                      "a \"Stats\" line before the verdict (\"Won MESSAGE\" or "
                      "\"Error MESSAGE\" comes first)")
                : "expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not " +
                      platform::QuoteLine(s);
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
    why = "only \"Stats NAME VALUE\" lines may follow the verdict, not " + platform::QuoteLine(s);
    return false;
  }
  const size_t space = s.find(' ', 6);
  const std::string name = s.substr(6, space == std::string::npos ? 0 : space - 6);
  const std::string value = space == std::string::npos ? "" : s.substr(space + 1);
  if (name.empty() || !IsNumber(value)) {
    why = "expected \"Stats NAME VALUE\" with a decimal VALUE, not " + platform::QuoteLine(s);
    return false;
  }
  if (statLines.size() >= size_t(MaxStatsLines)) {
    why = "more than " + std::to_string(MaxStatsLines) + " \"Stats\" lines";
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

// Builds a game log from its lines as they come: the head until it holds the labyrinth, then
// one line after another through the line parser.
class TLogBuilder {
 public:
  TLogBuilder(const std::string& fileName, const TLogBounds& bounds) : parser(log, bounds) {
    log.fileName = fileName;
  }

  // The next line with its line feed, or the last one without it.
  void Take(const std::string& text) {
    if (headDone) return Body(text);
    head += text;
    if (++headLines >= MaxHeadLines) Head(false);
  }
  // The line after the last one taken is longer than MaxLogLine.
  [[noreturn]] void TooLong() {
    throw TReplayError(log.fileName, (headDone ? line : headLines) + 1,
                       std::string(NotALog) + "the line is longer than " +
                           std::to_string(MaxLogLine) + " bytes, more than any line of a game log");
  }
  // The input has ended.
  TParsedLog Finish() {
    if (!headDone) Head(true);
    return std::move(log);
  }
  bool HeadDone() const { return headDone; }
  // The head is read now, before MaxHeadLines lines or the end: its last line cannot be the
  // labyrinth's.
  void EndHead() {
    if (!headDone) Head(false);
  }
  const TParsedLog& Log() const { return log; }

 private:
  // The labyrinth at the head, then whatever lines the head holds after it.
  void Head(bool ended) {
    try {
      log.board.LoadText(head, log.fileName);
    } catch (const TContractError& e) {
      if (!e.HasPlace()) throw;
      // A labyrinth that the head could not hold: the reader ran out of the head, not the file.
      if (!ended && e.Place().byte < 0 && e.Place().line > 0)
        throw TReplayError(log.fileName, headLines,
                           std::string(NotALog) + "no whole labyrinth in the first " +
                               std::to_string(MaxHeadLines) +
                               " lines, where its header and at most " + std::to_string(MaxH) +
                               " rows stand");
      throw TReplayError(NotAGameLog(e), log.fileName, e.Place().line);
    }
    headDone = true;
    size_t i = LabyrinthEnd(head, log.board.H());
    line = CountLines(head, i);
    log.lineCount = line;
    while (i < head.size()) {
      const size_t lf = head.find('\n', i);
      const size_t end = lf == std::string::npos ? head.size() : lf + 1;
      Body(head.substr(i, end - i));
      i = end;
    }
    head.clear();
  }

  void Body(std::string s) {
    const bool unfinished = s.empty() || s.back() != '\n';
    if (!unfinished) s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
    parser.Take(s, ++line, unfinished);
  }

  TParsedLog log;
  TLineParser parser;
  std::string head;       // the lines taken while the labyrinth is not read yet
  int headLines = 0;      // lines in "head"
  bool headDone = false;  // the labyrinth is read: every line goes to the parser
  int line = 0;           // the number of the last line given to the parser
};

TGameLogReader::TGameLogReader(const std::string& fileName, const TLogBounds& bounds)
    : builder(std::make_unique<TLogBuilder>(fileName, bounds)) {}

TGameLogReader::~TGameLogReader() = default;

void TGameLogReader::Take(const std::string& line) {
  if (line.size() > MaxLogLine + 1) builder->TooLong();
  builder->Take(line);
  // The name of the player follows the labyrinth: it need not wait for the head's last line.
  if (line.compare(0, 11, "PlayerName ") == 0) builder->EndHead();
}

bool TGameLogReader::HasLabyrinth() const { return builder->HeadDone(); }

const TParsedLog& TGameLogReader::Log() const { return builder->Log(); }

std::string NotAGameLog(const TContractError& e) {
  const std::string text = DescribeContractError(e);
  const TFilePlace& p = e.Place();
  const std::string place =
      p.fileName +
      (p.line > 0 ? ":" + std::to_string(p.line) + ":" + std::to_string(p.column) : std::string()) +
      ": ";
  if (text.compare(0, place.size(), place) != 0) return text;
  return place + NotALog + text.substr(place.size());
}

TParsedLog ParseGameLog(const std::string& text, const std::string& fileName,
                        const TLogBounds& bounds) {
  TLogBuilder builder(fileName, bounds);
  for (size_t i = 0; i < text.size();) {
    const size_t lf = text.find('\n', i);
    const size_t end = lf == std::string::npos ? text.size() : lf + 1;
    if (end - i - (lf == std::string::npos ? 0 : 1) > MaxLogLine) builder.TooLong();
    builder.Take(text.substr(i, end - i));
    i = end;
  }
  return builder.Finish();
}

TParsedLog ReadGameLog(const std::string& fileName, const TLogBounds& bounds) {
  const platform::TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) throw TReplayError(fileName, 0, std::strerror(errno));
  return ReadGameLog(fd.Get(), fileName, bounds);
}

TParsedLog ReadGameLog(int fd, const std::string& fileName, const TLogBounds& bounds) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw TReplayError(fileName, 0, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw TReplayError(fileName, 0, std::strerror(EISDIR));
  TLogBuilder builder(fileName, bounds);
  platform::TLineReader lines(fd, MaxLogLine, 1 << 16);
  std::string line;
  for (;;) {
    switch (lines.Read(line)) {
      case platform::TLineStatus::line: builder.Take(line); break;
      case platform::TLineStatus::closed:
        if (!lines.Unfinished().empty()) builder.Take(lines.Unfinished());
        return builder.Finish();
      case platform::TLineStatus::tooLong: builder.TooLong();
      case platform::TLineStatus::error:
      case platform::TLineStatus::timedOut:  // a read without a time limit never times out
        throw TReplayError(fileName, 0, std::strerror(errno));
    }
  }
}

}  // namespace replay
