// tavrik-replay: reads game logs, replays them through the game engine and writes what the user
// asked for.  Each log is replayed on its own: a faulty one is reported and the others are still
// written.
#include "replay/main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/progress.h"
#include "platform/text.h"
#include "replay/compare.h"
#include "replay/json.h"
#include "replay/live.h"
#include "replay/output.h"
#include "replay/page.h"
#include "replay/record.h"
#include "replay/svg.h"
#include "replay/terminal.h"

namespace replay {

namespace {

// Turns the command line into options and carries them out in one of three ways: a comparison of
// two logs, a live server, or a run over a batch of logs. A bad option is thrown as TUsageError
// anywhere in the parsing and becomes exit status 2 in ReplayMain. A batch run first expands its
// inputs, because the number of logs found decides where output and index go; then it replays and
// writes one log after another, and the index comes last. The run's exit status is gathered along
// the way, so that one failed log does not stop the rest.
const char* const Usage =
    "usage: tavrik-replay [--json | --svg | --play | --frame N] [-o OUT] [--fps N]\n"
    "                     [--max-moves N] [--ascii] [--color | --no-color] [--notes F] LOG...\n"
    "       tavrik-replay --compare A B [-o OUT] [--max-moves N]\n"
    "       tavrik-replay --live LOG [--notes F] [--listen ADDR:PORT] [--max-moves N]\n"
    "Replays game logs (the local game's gameLog.txt, the server's -log files) through the game\n"
    "engine.  A LOG may be a folder: its *.txt and *.log files, in natural order.\n"
    "\n"
    "  (default)   one HTML page per log, openable from disk; with several logs also an index\n"
    "  --json      the game record as JSON (fields in docs/replay.md)\n"
    "  --svg       one picture of the whole game: the board, the path, how often each cell was\n"
    "              visited\n"
    "  --play      the game animated in the terminal, at --fps N frames a second (default 10)\n"
    "  --frame N   the board after move N as text (0 is the start)\n"
    "  --compare   one page with the games of two logs of the same labyrinth stepped together,\n"
    "              both regret curves in one plot (beside A as A-vs-B.html, or -o OUT)\n"
    "  --live      serves the page of a log still being written on loopback (--listen ADDR:PORT,\n"
    "              default 127.0.0.1 and a free port), each move sent as the log gets it\n"
    "  --notes F   the robot's notes (tavrik-server -notes) for the page of one log, or of the\n"
    "              live game (followed as they come); an arena's logs/X.log has its notes and\n"
    "              output beside it (X.notes, X.out)\n"
    "  -o OUT      the output: with one log a file (- for standard output), with several a\n"
    "              folder.  Without -o a page goes beside its log (gameLog.txt -> gameLog.html),\n"
    "              JSON and SVG of one log to standard output, of several beside each log\n"
    "  --max-moves N   the most moves a log may hold (default 100000, the move limit of the\n"
    "              local game); a longer log is refused\n"
    "  --ascii     text frames in plain ASCII instead of UTF-8 block characters\n"
    "  --color, --no-color   colours in text frames (default: on a terminal)\n"
    "\n"
    "Exit status: 0 all written, 1 an output could not be written, 2 a bad command line (an\n"
    "output that is one of the logs among them), 3 a log missing, malformed or contradicting its\n"
    "labyrinth (the others are still written), 4 --compare of logs of different labyrinths;\n"
    "--live: 0 when stopped (Ctrl-C), 1 when its address cannot be listened on.\n";

// html is what a command line without a mode option gets. compare and live branch off in
// ReplayMain before a TRun is made, so a run works only with the other five.
enum class TMode { html, json, svg, play, frame, compare, live };

// Filled by ParseArgs and only read afterwards. TRun keeps a reference to it, so the options must
// outlive the run.
struct TOptions {
  TMode mode = TMode::html;
  // Kept apart from "out" so that the presence of -o is known whatever its value is, an empty one
  // included.
  bool hasOut = false;
  std::string out;
  double fps = 10;
  int frame = 0;
  bool ascii = false;
  int color = -1;  // -1 on a terminal, 0 never, 1 always
  TLogBounds bounds;
  std::string listen;  // --live's address, "" for the default
  std::string notes;   // --notes: the robot's notes of the one log
  std::vector<std::string> inputs;
};

// A bad command line: one line on standard error, exit status 2.
struct TUsageError {
  std::string what;
};

// The whole string must be a number: "12x" leaves "end" at the x and "" leaves it at the start,
// and both give false. "v" is written even then, so it may be used only after true. strtod also
// takes "inf" and "nan", which the caller's range check has to refuse.
bool ParseNumber(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  return end != s && *end == '\0';
}

// "modeSet" tells a mode the user chose from the html default, so the first mode option always
// passes and a repeated one (--json --json) does no harm. Two different modes throw.
void SetMode(TOptions& o, TMode m, bool& modeSet, const char* arg) {
  // The tests for --compare and --live look at both the old and the new mode, so the message is
  // the same in either order: --json --compare and --compare --json are refused in the same words.
  // They stand before the general test, which would otherwise catch these pairs with a less
  // fitting message.
  if (modeSet && o.mode != m && (m == TMode::compare || o.mode == TMode::compare))
    throw TUsageError{std::string(arg) +
                      ": --compare makes a page of two games and takes none of --json, --svg, "
                      "--play, --frame"};
  if (modeSet && o.mode != m && (m == TMode::live || o.mode == TMode::live))
    throw TUsageError{std::string(arg) +
                      ": --live serves the page of one game and takes none of --json, --svg, "
                      "--play, --frame, --compare"};
  if (modeSet && o.mode != m)
    throw TUsageError{std::string(arg) + ": only one of --json, --svg, --play, --frame"};
  o.mode = m;
  modeSet = true;
}

// Moves "i" onto the value, so that the loop in ParseArgs does not read it again as an option or a
// log. The value is taken as it is, even with a leading dash, which is what lets "-o -" through.
const char* NeedValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw TUsageError{std::string(argv[i]) + " needs a value"};
  return argv[++i];
}

// The loop only gathers and checks single values; rules between options are tested after it, so
// the order of the words on the command line does not matter to them.
TOptions ParseArgs(int argc, char** argv) {
  TOptions o;
  bool modeSet = false, options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and an empty word count as inputs, not options. The test for empty comes before
    // a[0] is looked at.
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      o.inputs.push_back(a);
    } else if (a == "--") {
      // Every later word is an input, so a log whose name begins with a dash can be given after
      // "--".
      options = false;
    } else if (a == "--json") {
      SetMode(o, TMode::json, modeSet, argv[i]);
    } else if (a == "--svg") {
      SetMode(o, TMode::svg, modeSet, argv[i]);
    } else if (a == "--play") {
      SetMode(o, TMode::play, modeSet, argv[i]);
    } else if (a == "--compare") {
      SetMode(o, TMode::compare, modeSet, argv[i]);
    } else if (a == "--live") {
      SetMode(o, TMode::live, modeSet, argv[i]);
    } else if (a == "--listen") {
      o.listen = NeedValue(argc, argv, i);
    } else if (a == "--notes") {
      o.notes = NeedValue(argc, argv, i);
    } else if (a == "--frame") {
      SetMode(o, TMode::frame, modeSet, argv[i]);
      const char* s = NeedValue(argc, argv, i);
      int64_t v = 0;
      // The upper bound INT_MAX makes the cast to int below lossless. Whether the game has such a
      // move is known only after the replay, so TRun::One checks that.
      if (!platform::ParseIntIn(s, platform::TIntSyntax::digits, 0, INT_MAX, v))
        throw TUsageError{std::string("--frame ") + s + ": expected a move number, 0 or more"};
      o.frame = int(v);
    } else if (a == "--max-moves") {
      const char* s = NeedValue(argc, argv, i);
      int64_t v = 0;
      if (!platform::ParseIntIn(s, platform::TIntSyntax::digits, 1, INT_MAX, v))
        throw TUsageError{std::string("--max-moves ") + s + ": expected a whole number from 1 to " +
                          std::to_string(INT_MAX)};
      o.bounds.maxMoves = int(v);
    } else if (a == "-o" || a == "--output") {
      o.out = NeedValue(argc, argv, i);
      o.hasOut = true;
    } else if (a == "--fps") {
      const char* s = NeedValue(argc, argv, i);
      // Written as "not inside the range" on purpose: comparisons with NaN are false, so "nan" is
      // refused here too, which a test for "fps <= 0 || fps > 10000" would let pass. Infinity
      // fails the upper bound.
      if (!ParseNumber(s, o.fps) || !(o.fps > 0 && o.fps <= 10000))
        throw TUsageError{std::string("--fps ") + s + ": expected a number above 0, at most 10000"};
    } else if (a == "--ascii") {
      o.ascii = true;
    } else if (a == "--color") {
      o.color = 1;
    } else if (a == "--no-color") {
      o.color = 0;
    } else {
      throw TUsageError{a + ": unknown option (tavrik-replay --help lists them)"};
    }
  }
  if (o.inputs.empty()) throw TUsageError{"no game log given (tavrik-replay --help)"};
  if (o.mode == TMode::play && o.hasOut)
    throw TUsageError{"--play draws on the terminal and takes no -o"};
  // Counts the words given, before folders are expanded; --compare and --live use these words
  // directly as logs and never go through TRun::Collect.
  if (o.mode == TMode::compare && o.inputs.size() != 2)
    throw TUsageError{"--compare takes two logs, not " + std::to_string(o.inputs.size())};
  if (o.mode == TMode::live && (o.inputs.size() != 1 || o.hasOut))
    throw TUsageError{"--live serves the page of one log and writes no file: --live LOG"};
  if (!o.listen.empty() && o.mode != TMode::live) throw TUsageError{"--listen goes with --live"};
  if (!o.notes.empty() &&
      ((o.mode != TMode::html && o.mode != TMode::live) || o.inputs.size() != 1))
    throw TUsageError{"--notes FILE goes with the page of one log, or with --live"};
  return o;
}

// Needs a terminal and a TERM that is set, not empty and not "dumb"; output sent into a file or a
// pipe therefore gets no colours unless --color asks for them.
bool TerminalHasColour(FILE* f) {
  const char* term = std::getenv("TERM");
  return isatty(fileno(f)) && term && *term && std::strcmp(term, "dumb") != 0;
}

// A file's place: its folder's device and inode and its name in it, so that two spellings of one
// path ("logs/a.html", "./logs/a.html") compare equal whether or not the file exists yet.
struct TPlace {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool operator==(const TPlace& o) const { return dev == o.dev && ino == o.ino && name == o.name; }
};

// Looks up the folder rather than the file, as the output need not exist yet. "a.html" has the
// folder "."; for "/a.html" the slash is kept, so the folder is "/" and not an empty string.
TPlace PlaceOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat st {};
  TPlace p;
  // A folder that cannot be looked up leaves device and inode 0, and such places are then told
  // apart by name alone.
  if (stat(dir.c_str(), &st) == 0) {
    p.dev = st.st_dev;
    p.ino = st.st_ino;
  }
  p.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return p;
}

// One run over the logs of the command line.
class TRun {
 public:
  explicit TRun(const TOptions& o) : o(o) {}
  int Go();

 private:
  void Collect();
  void One(const std::string& log);
  void WriteOutput(const std::string& log, const std::string& path, const std::string& text);
  std::string OutputFor(const std::string& log, const char* ext);
  // The output beside "log" with the extension "ext", told apart from every output written so
  // far and from the index.
  std::string BesideLog(const std::string& log, const char* ext);
  std::string IndexPath() const;
  // Whether "path" is one of the logs given (the same file, by device and inode).
  bool IsAnInput(const std::string& path) const;
  // When "path" is one of the logs given: one line, exit status 2, and true.
  bool RefuseAnInput(const std::string& path);
  void WriteIndex();
  // A warning line, once per folder, when others may change what is written into the folder of
  // "path".
  void WarnOfForeignFolder(const std::string& path);
  TFrameStyle Style() const;
  // The robot's notes (--notes, or beside an arena's log) and output for the page of "log"; false
  // when the --notes file is not one (said in one line, exit status 3), and then no page is made.
  bool Extras(const std::string& log, const TGameRecord& r, TPageExtras& extras);
  // On a terminal, the progress display on standard error for a replay that takes more than a
  // second, which ClearProgress takes off again.
  std::function<void(int, int)> Progress(const std::string& log);
  void ClearProgress();

  const TOptions& o;
  std::vector<std::string> logs;
  // True for a folder even when it holds a single log, so a folder always gets the treatment of
  // many: an index, and -o meaning a folder.
  bool several = false;
  bool dataOnStdout = false;  // the documents go to standard output: no report lines there
  std::string indexDir;       // where the index goes; "" = the current folder
  // Held by pointer because the index entries point at the records: the vector may grow and move
  // its pointers, but the records stay where they are. A log that failed has no element here, and
  // one already released leaves a null.
  std::vector<std::unique_ptr<TGameRecord>> records;  // kept for the index
  // One for each log tried, failed ones included, in the order of "logs".
  std::vector<TIndexEntry> entries;
  std::vector<std::string> usedNames;               // outputs written into the -o folder
  std::vector<TPlace> usedPlaces;                   // outputs written beside their logs
  std::vector<std::pair<dev_t, ino_t>> inputFiles;  // the logs given, as files
  std::vector<std::string> warnedFolders;  // output folders looked at for WarnOfForeignFolder
  // An output that could not be written sets 1 only while this is still 0, so it does not hide an
  // earlier 2 or 3; a failed log sets 3 whatever stood here.
  int status = 0;
  // The function Progress returns reaches this through the run, so it must not be called once
  // ClearProgress has let the display go.
  std::unique_ptr<platform::TProgress> progress;  // the display of the log being replayed
};

// Returns an empty function when standard error is no terminal. The returned one captures the run
// and a copy of the log's name, and stays silent until the display is a second old, so short
// replays show nothing.
std::function<void(int, int)> TRun::Progress(const std::string& log) {
  progress.reset();
  if (!isatty(fileno(stderr))) return nullptr;
  progress = std::make_unique<platform::TProgress>(stderr, true, "tavrik-replay");
  return [this, log](int done, int total) {
    if (progress->Elapsed() < 1) return;
    progress->Update(done, total, [&] {
      return log + ": move " + std::to_string(done) + " of " + std::to_string(total);
    });
  };
}

void TRun::ClearProgress() {
  if (progress) progress->Clear();
  progress.reset();
}

// Fills "logs" and settles everything that depends on their number: several, indexDir and
// dataOnStdout. Go has to call it before any output path is asked for.
void TRun::Collect() {
  bool anyFolder = false;
  for (const std::string& in : o.inputs) {
    std::string err;
    // Compared with the size after expansion to notice a folder that was read without trouble but
    // added no log, which counts as a failure too.
    const size_t before = logs.size();
    const bool folder = IsDirectory(in);
    anyFolder |= folder;
    if (!ExpandInput(in, logs, err)) {
      std::fprintf(stderr, "tavrik-replay: %s: %s\n", in.c_str(), err.c_str());
      status = 3;
    } else if (folder && logs.size() == before) {
      std::fprintf(stderr, "tavrik-replay: %s: no game logs (*.txt, *.log) in this folder\n",
                   in.c_str());
      status = 3;
    }
    // A single folder without -o gets the index inside it, next to its pages. With more inputs
    // indexDir stays empty, which means the current folder, unless -o names one below.
    if (folder && o.inputs.size() == 1 && !o.hasOut) indexDir = in;
  }
  for (const std::string& log : logs) {
    struct stat st {};
    // Remembered as device and inode so that an output path is recognised as a log under any
    // spelling or through a link. A log that cannot be looked up is left out here and still goes
    // through One.
    if (stat(log.c_str(), &st) == 0) inputFiles.emplace_back(st.st_dev, st.st_ino);
  }
  several = anyFolder || logs.size() > 1;
  if (o.hasOut && several) indexDir = o.out;
  // Text frames go to standard output unless -o says otherwise; JSON and SVG of a single log too.
  const bool text = o.mode == TMode::frame || o.mode == TMode::play;
  // With -o only "-" counts. Without it, text frames always go to standard output, and JSON or SVG
  // only for one log: "--json a.txt" prints the document, while "--json a.txt b.txt" writes two
  // files and prints a report line for each.
  dataOnStdout = o.hasOut ? o.out == "-"
                          : text || (!several && (o.mode == TMode::json || o.mode == TMode::svg));
}

TFrameStyle TRun::Style() const {
  TFrameStyle s;
  s.utf8 = !o.ascii;
  FILE* const target = stdout;
  // --color wins over everything. Left to itself, colour needs frames that go to standard output
  // and a terminal there, so a frame written with -o FILE stays plain.
  s.color =
      o.color == 1 || (o.color == -1 && (!o.hasOut || o.out == "-") && TerminalHasColour(target));
  return s;
}

std::string TRun::IndexPath() const {
  return (indexDir.empty() ? std::string() : indexDir + "/") + "index.html";
}

// Each call claims the place it returns, so it must be called once per output; a second call for
// the same log would give the next number. For game.txt and game.log the first gets game.html, the
// second finds that place taken and gets game-2.html.
std::string TRun::BesideLog(const std::string& log, const char* ext) {
  // Two logs of one folder and name (game.txt, game.log), or a log named like the index
  // (index.txt), are told apart as in an -o folder: the later page gets "-2", "-3", ...
  const std::string first = OutputBeside(log, ext);
  // The index is written only for several pages, so only then is its place kept free.
  const bool index = o.mode == TMode::html && several;
  std::string candidate = first;
  const std::string stem = first.substr(0, first.size() - std::strlen(ext));
  for (int k = 2;; ++k) {
    const TPlace at = PlaceOf(candidate);
    if (std::find(usedPlaces.begin(), usedPlaces.end(), at) == usedPlaces.end() &&
        !(index && at == PlaceOf(IndexPath()))) {
      usedPlaces.push_back(at);
      return candidate;
    }
    candidate = stem + "-" + std::to_string(k) + ext;
  }
}

// stat follows links, so a link to a log counts as the log. A path that does not exist yet cannot
// be one, nor can "-".
bool TRun::IsAnInput(const std::string& path) const {
  struct stat st {};
  if (path == "-" || stat(path.c_str(), &st) != 0) return false;
  for (const auto& [dev, ino] : inputFiles)
    if (st.st_dev == dev && st.st_ino == ino) return true;
  return false;
}

// Chooses among four cases: no -o, standard output, one file, or a folder for several logs. Like
// BesideLog it claims the name it gives out, so it is called once per output.
std::string TRun::OutputFor(const std::string& log, const char* ext) {
  if (!o.hasOut) return dataOnStdout ? "-" : BesideLog(log, ext);
  if (o.out == "-") return "-";
  if (!several) return o.out;
  // Several logs into one folder: named after each log, told apart when two share a name.
  std::string name = BaseName(log);
  std::string candidate = name + ext;
  // "index" is kept free with every extension, not only .html: a log with the base name index
  // gives index-2.json under --json. Two logs with the base name game give game.html and
  // game-2.html.
  for (int k = 2; std::find(usedNames.begin(), usedNames.end(), candidate) != usedNames.end() ||
                  candidate == std::string("index") + ext;
       ++k)
    candidate = name + "-" + std::to_string(k) + ext;
  usedNames.push_back(candidate);
  return o.out + "/" + candidate;
}

void TRun::WarnOfForeignFolder(const std::string& path) {
  if (path == "-") return;
  const size_t slash = path.rfind('/');
  // A slash at position 0 needs its own case, since the part before it is empty while the folder
  // is "/".
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  if (std::find(warnedFolders.begin(), warnedFolders.end(), dir) != warnedFolders.end()) return;
  warnedFolders.push_back(dir);
  platform::WarnOfForeignFolder(stderr, "tavrik-replay", dir);
}

// The status becomes 2 even when an earlier log has set 3.
bool TRun::RefuseAnInput(const std::string& path) {
  if (!IsAnInput(path)) return false;
  std::fprintf(stderr,
               "tavrik-replay: %s is one of the logs given, which the output would replace; give "
               "another -o\n",
               path.c_str());
  status = 2;
  return true;
}

// The check against the inputs comes before the write, which would otherwise replace a log,
// perhaps one not replayed yet.
void TRun::WriteOutput(const std::string& log, const std::string& path, const std::string& text) {
  if (RefuseAnInput(path)) return;
  WarnOfForeignFolder(path);
  std::string err;
  if (!WriteWholeFile(path, text, err)) {
    std::fprintf(stderr, "tavrik-replay: %s\n", err.c_str());
    if (status == 0) status = 1;
    return;
  }
  // The report line is held back when documents go to standard output, where it would mix with
  // them. It reads the last record, so this has to run before One releases it.
  if (!dataOnStdout && path != "-") {
    const TGameRecord& r = *records.back();
    std::printf("%s: %d moves, %s -> %s\n", log.c_str(), int(r.steps.size()),
                OutcomeName(r.outcome), path.c_str());
    std::fflush(stdout);
  }
}

void TRun::One(const std::string& log) {
  TIndexEntry entry;
  entry.log = log;
  try {
    // ReplayFile throws before anything is appended, so after a failure the last record is still
    // that of an earlier log; the handler leaves without touching it.
    records.push_back(std::make_unique<TGameRecord>(ReplayFile(log, Progress(log), o.bounds)));
    ClearProgress();
  } catch (const TReplayError& e) {
    ClearProgress();
    // Pushes out buffered report lines first, so that they stand before the error when both
    // streams go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-replay: %s\n", e.what());
    status = 3;
    entry.error = e.what();
    // The failed log is still listed, with its error in place of a record.
    entries.push_back(entry);
    return;
  }
  const TGameRecord& r = *records.back();
  entry.record = &r;
  switch (o.mode) {
    case TMode::html: {
      TPageExtras extras;
      // Leaves only the switch: the log is still added to the entries below, with its record but
      // without a link.
      if (!Extras(log, r, extras)) break;
      const std::string path = OutputFor(log, ".html");
      WriteOutput(log, path, ReplayPage(r, extras));
      // Relative to the index's folder, so the link holds when the folder is moved as a whole.
      if (path != "-") entry.link = RelativeLink(indexDir, path);
      break;
    }
    case TMode::json: WriteOutput(log, OutputFor(log, ".json"), RecordJson(r)); break;
    case TMode::svg: WriteOutput(log, OutputFor(log, ".svg"), GameSvg(r)); break;
    case TMode::frame: {
      // States are one more than moves, as the start is state 0: a game of 50 moves has frames 0
      // to 50, and --frame 51 is refused with "the game has 50 moves".
      if (o.frame >= r.StateCount()) {
        std::fprintf(stderr,
                     "tavrik-replay: %s: --frame %d is past the end; the game has %d moves\n",
                     log.c_str(), o.frame, r.StateCount() - 1);
        if (status == 0) status = 2;
        break;
      }
      const TTextFrames frames(r, Style());
      WriteOutput(log, OutputFor(log, ".frame.txt"), frames.Frame(o.frame));
      break;
    }
    case TMode::play: {
      const TTextFrames frames(r, Style());
      PlayFrames(frames, 0, r.StateCount(), o.fps, isatty(fileno(stdout)), stdout);
      break;
    }
    case TMode::compare:      // CompareMain's
    case TMode::live: break;  // LiveMain's
  }
  // Only the index needs the records; without one, each is released once written.
  if (!(o.mode == TMode::html && several)) records.back().reset();
  // In a run without an index the record is gone by now and the entry's pointer to it must not be
  // followed. WriteIndex, which hands the entries on, runs only under the condition that kept the
  // records.
  entries.push_back(entry);
}

// Notes named with --notes take the place of the files beside the log. A failure there costs the
// page, as the user asked for these notes; a failure with files merely found beside the log is a
// warning, and the status stays as it was.
bool TRun::Extras(const std::string& log, const TGameRecord& r, TPageExtras& extras) {
  std::string err;
  if (!o.notes.empty()) {
    if (!ReadNotes(o.notes, int(r.steps.size()), extras.notes, err)) {
      std::fprintf(stderr, "tavrik-replay: %s\n", err.c_str());
      status = 3;
      return false;
    }
  } else if (!ExtrasBeside(log, int(r.steps.size()), extras, err)) {
    std::fprintf(stderr, "tavrik-replay: %s (the page is written without them)\n", err.c_str());
  }
  return true;
}

void TRun::WriteIndex() {
  const std::string path = IndexPath();
  if (RefuseAnInput(path)) return;
  WarnOfForeignFolder(path);
  std::string err;
  if (!WriteWholeFile(path, IndexPage(entries), err)) {
    std::fprintf(stderr, "tavrik-replay: %s\n", err.c_str());
    if (status == 0) status = 1;
    return;
  }
  std::printf("index of %d games -> %s\n", int(entries.size()), path.c_str());
}

int TRun::Go() {
  Collect();
  // Done before the first replay, so that an output folder that cannot be made ends the run at
  // once and not after all the work.
  if (several && o.hasOut && o.out != "-") {
    std::string err;
    if (!MakeDirectories(o.out, err)) {
      std::fprintf(stderr, "tavrik-replay: %s: %s\n", o.out.c_str(), err.c_str());
      return 1;
    }
  }
  if (several && o.hasOut && o.out == "-") {
    std::fprintf(stderr, "tavrik-replay: several logs need a folder for -o, not -\n");
    return 2;
  }
  for (size_t i = 0; i < logs.size(); ++i) One(logs[i]);
  // Without a single log there is nothing to list, and the status 3 set in Collect is the answer.
  if (o.mode == TMode::html && several && !entries.empty()) WriteIndex();
  return status;
}

}  // namespace

namespace {

// Whether the paths name one file (by device and inode); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return a != "-" && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// tavrik-replay --compare A B: both logs replayed, refused unless they are of one labyrinth.
int CompareMain(const TOptions& o) {
  const std::string& a = o.inputs[0];
  const std::string& b = o.inputs[1];
  std::unique_ptr<TGameRecord> records[2];
  int status = 0;
  // The second log is tried even when the first has failed, so that one run reports the faults of
  // both.
  for (int i = 0; i < 2; ++i) {
    try {
      records[i] =
          std::make_unique<TGameRecord>(ReplayFile(o.inputs[size_t(i)], nullptr, o.bounds));
    } catch (const TReplayError& e) {
      std::fprintf(stderr, "tavrik-replay: %s\n", e.what());
      status = 3;
    }
  }
  if (status) return status;
  const TBoard& ba = records[0]->board;
  const TBoard& bb = records[1]->board;
  if (!SameLabyrinth(ba, bb)) {
    std::fprintf(
        stderr,
        "tavrik-replay: %s and %s are games of different labyrinths (%d x %d, "
        "visibility %d, against %d x %d, visibility %d%s); --compare needs two games of "
        "one labyrinth\n",
        a.c_str(), b.c_str(), ba.W(), ba.H(), ba.Vis(), bb.W(), bb.H(), bb.Vis(),
        ba.W() == bb.W() && ba.H() == bb.H() && ba.Vis() == bb.Vis() ? ", other tiles" : "");
    return 4;
  }
  // Without -o the page goes beside A and names both: for A a.txt and B b.txt it ends in
  // "-vs-b.html".
  const std::string path = o.hasOut ? o.out : OutputBeside(a, "-vs-" + BaseName(b) + ".html");
  if (SameFile(path, a) || SameFile(path, b)) {
    std::fprintf(stderr,
                 "tavrik-replay: %s is one of the logs given, which the output would replace; give "
                 "another -o\n",
                 path.c_str());
    return 2;
  }
  std::string err;
  if (!WriteWholeFile(path, ComparePage(Compared(*records[0]), Compared(*records[1])), err)) {
    std::fprintf(stderr, "tavrik-replay: %s\n", err.c_str());
    return 1;
  }
  if (path != "-")
    std::printf("%s vs %s: %d and %d moves -> %s\n", a.c_str(), b.c_str(),
                int(records[0]->steps.size()), int(records[1]->steps.size()), path.c_str());
  return 0;
}

// tavrik-replay --live LOG: serves until stopped.
int LiveMain(const TOptions& o) {
  TLiveOptions live;
  live.log = o.inputs[0];
  live.notes = o.notes;
  live.bounds = o.bounds;
  std::string err;
  if (!o.listen.empty() && !ParseListen(o.listen, live.host, live.port, err)) {
    std::fprintf(stderr, "tavrik-replay: %s\n", err.c_str());
    return 2;
  }
  return ServeLive(live);
}

int ReplayMain(int argc, char** argv) {
  // Looked for before the parsing, so help is printed even when the rest of the command line is
  // wrong, and wherever the word stands, as the value of another option too.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
  TOptions o;
  try {
    o = ParseArgs(argc, argv);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "tavrik-replay: %s\n", e.what.c_str());
    return 2;
  }
  if (o.mode == TMode::compare) return CompareMain(o);
  if (o.mode == TMode::live) return LiveMain(o);
  return TRun(o).Go();
}

}  // namespace replay
