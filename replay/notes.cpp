/*
 * Reads what a robot left beside its game log, with a bound on the bytes taken in. ReadNotes gets
 * the start of the file from ReadHead, splits it at line feeds and hands each line to ParseNote,
 * stopping at the first bad one. CutAtCharacter trims a text that a byte bound has cut, and the
 * names of the files beside a log come from swapping its ".log" ending.
 */
#include "replay/notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/text.h"

namespace replay {

// The type is checked on the open descriptor, so the file checked is the file read. O_NONBLOCK
// keeps open from waiting for a writer when the path is a FIFO, which S_ISREG then turns down.
bool ReadHead(const std::string& path, size_t most, std::string& head, long long& size) {
  const platform::TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = (long long)st.st_size;
  head.assign(size_t(std::min<long long>(size, (long long)most)), '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd.Get(), &head[got], head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  head.resize(got);
  return true;
}

bool ReadNotes(const std::string& path, int moves, std::vector<TNote>& notes, std::string& err) {
  std::string text;
  long long size = 0;
  // Cleared so that a stale error is not reported when the path opens but is no regular file.
  errno = 0;
  if (!ReadHead(path, MaxNotesBytes, text, size)) {
    err = path + ": " + (errno ? std::strerror(errno) : "not a regular file");
    return false;
  }
  notes.clear();
  int line = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t lf = text.find('\n', i);
    if (lf == std::string::npos) break;  // a last line cut by the bound
    const std::string s = text.substr(i, lf - i);
    i = lf + 1;
    ++line;
    TNote note;
    std::string why;
    if (!ParseNote(s, moves, note, why)) {
      err = path + ":" + std::to_string(line) + ": " + why;
      return false;
    }
    notes.push_back(std::move(note));
  }
  return true;
}

bool ParseNote(const std::string& line, int moves, TNote& note, std::string& err) {
  const size_t space = line.find(' ');
  int64_t move = -1;
  if (space == std::string::npos ||
      !platform::ParseIntIn(line.substr(0, space), platform::TIntSyntax::digits, 0, moves, move)) {
    err = "expected a note, \"MOVE TEXT\" with MOVE from 0 to " + std::to_string(moves) + ", not " +
          platform::QuoteLine(line);
    return false;
  }
  // Only the first space splits: "12 go left" gives move 12 and "go left".
  note = TNote{int(move), line.substr(space + 1)};
  return true;
}

void CutAtCharacter(std::string& text) {
  // Back over the continuation bytes to the last lead byte; cut there when its character is not
  // whole.
  size_t i = text.size(), back = 0;
  while (i > 0 && back < 3 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i, ++back;
  if (i == 0) return;
  const unsigned char lead = static_cast<unsigned char>(text[i - 1]);
  // The continuation bytes that the lead byte calls for. A text ending in E2 82 has need 2 and
  // back 1, so both bytes go; one ending in E2 82 AC has 2 and 2 and stays whole.
  const size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (need > back) text.resize(i - 1);
}

namespace {

std::string Beside(const std::string& log, const char* ext) {
  if (log.size() <= 4 || log.compare(log.size() - 4, 4, ".log") != 0) return "";
  return log.substr(0, log.size() - 4) + ext;
}

}  // namespace

std::string NotesBeside(const std::string& log) { return Beside(log, ".notes"); }

std::string RobotOutputBeside(const std::string& log) { return Beside(log, ".out"); }

std::string RobotOutputPageBeside(const std::string& log) { return Beside(log, ".out.html"); }

}  // namespace replay
