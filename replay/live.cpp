// The live replay: the watcher reads what the log has gained, line by line, and replays its moves
// through the game engine into the record; the HTTP server answers each question of a page when
// the record holds moves the page lacks, or after a while with none, from the same record under
// one lock.
//
// The HTTP server is Debian's cpp-httplib (libcpp-httplib-dev), as the league's: a small server
// with its own threads is all a page on loopback needs.
#include "replay/live.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/text.h"
#include "replay/notes.h"
#include "replay/page.h"
#include "replay/record.h"
#include "replay/regret.h"
#include "replay/text.h"

namespace replay {

namespace {

constexpr int LookMs = 100;            // how often the watcher looks at the log
constexpr int AnswerWithinMs = 10000;  // a question without news is answered after this long
constexpr size_t MostMovesSent = 20000;
constexpr size_t ReadAtOnce = 1 << 20;  // bytes of the log read in one look
constexpr size_t TailBytes = 64;        // of the log read, kept to tell a log written anew

// The robot's notes as the server writes them (-notes), as far as it has written them: each line
// a note, as many as a page holds (MaxPageNotesBytes as they stand in it) kept as the page's
// JSON, the rest counted.  A file written anew under the name is a new game's notes: its
// generation counts them.  A line that is no note stops the reading, with one line on standard
// error; so does the bound on what a game's notes hold (MaxNotesBytes).
class TLiveNotes {
 public:
  explicit TLiveNotes(const TLiveOptions& o) : o(o) {}
  // Reads what the file has gained since the last look; true when there is news.
  bool Look();
  // The notes after the first "known" of generation "gen" (all of them for another generation),
  // as the fields of the answer to a page: ",\"notesGen\":G,\"notes\":[...]" and, when notes are
  // left out, ",\"notesCut\":{from, notes, bytes}".
  std::string Json(long gen, long known) const;
  bool HasNewsFor(long gen, long known) const {
    return gen != generation || size_t(known) < pieces.size();
  }

 private:
  void Feed(const std::string& line);

  const TLiveOptions& o;
  long generation = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t offset = 0;
  std::string pending;              // bytes after the last whole line
  bool stopped = false;             // a line that is no note, or the bound: nothing more is read
  std::vector<std::string> pieces;  // per note kept: "[move,text]"
  size_t bytes = 0;                 // of the pieces
  long cutFrom = -1, cutNotes = 0;  // the first move and the number of the notes left out
  long long cutBytes = 0;
};

bool TLiveNotes::Look() {
  if (o.notes.empty()) return false;
  const platform::TFd fd(::open(o.notes.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool news = false;
  if (st.st_dev != dev || st.st_ino != ino || st.st_size < offset) {
    dev = st.st_dev;
    ino = st.st_ino;
    offset = 0;
    pending.clear();
    stopped = false;
    pieces.clear();
    bytes = 0;
    cutFrom = -1;
    cutNotes = 0;
    cutBytes = 0;
    ++generation;
    news = true;
  }
  const size_t before = pieces.size();
  while (!stopped && offset < st.st_size) {
    const off_t room = off_t(MaxNotesBytes) - offset;
    std::string chunk(size_t(std::min({st.st_size - offset, off_t(ReadAtOnce), room})), '\0');
    const ssize_t got = ::pread(fd.Get(), &chunk[0], chunk.size(), offset);
    if (got <= 0) break;
    offset += got;
    pending.append(chunk, 0, size_t(got));
    size_t start = 0;
    for (size_t lf; !stopped && (lf = pending.find('\n', start)) != std::string::npos;
         start = lf + 1)
      Feed(pending.substr(start, lf - start));
    pending.erase(0, start);
    if (offset >= off_t(MaxNotesBytes)) stopped = true;
  }
  return news || pieces.size() > before;
}

void TLiveNotes::Feed(const std::string& line) {
  TNote note;
  std::string why;
  if (!ParseNote(line.size() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line,
                 o.bounds.maxMoves, note, why)) {
    std::fprintf(stderr, "tavrik-replay: %s: %s; the notes stop there\n", o.notes.c_str(),
                 why.c_str());
    stopped = true;
    return;
  }
  std::string piece = std::string(pieces.empty() ? "" : ",") + "[" + std::to_string(note.move) +
                      "," + JsonString(note.text) + "]";
  if (cutFrom < 0 && bytes + piece.size() <= MaxPageNotesBytes) {
    bytes += piece.size();
    pieces.push_back(std::move(piece));
    return;
  }
  if (cutFrom < 0) cutFrom = note.move;
  ++cutNotes;
  cutBytes += (long long)note.text.size() + 1;
}

std::string TLiveNotes::Json(long gen, long known) const {
  if (gen != generation) known = 0;
  std::string json = ",\"notesGen\":" + std::to_string(generation) + ",\"notes\":[";
  for (size_t i = size_t(std::max(known, 0L)); i < pieces.size(); ++i)
    json += i == size_t(known) && !pieces[i].empty() && pieces[i][0] == ',' ? pieces[i].substr(1)
                                                                            : pieces[i];
  json += "]";
  if (cutFrom >= 0)
    json += ",\"notesCut\":{\"from\":" + std::to_string(cutFrom) +
            ",\"notes\":" + std::to_string(cutNotes) + ",\"bytes\":" + std::to_string(cutBytes) +
            "}";
  return json;
}

// The game of the log, as far as the log has been written.
class TLiveGame {
 public:
  explicit TLiveGame(const TLiveOptions& o) : o(o) {}

  // The watcher's part: reads what the log has gained since the last look.
  void Look();
  // The page of the game, with the number of the game; "" while the log holds no labyrinth and
  // robot's name yet.
  std::string Page(int& game);
  // The answer to a page of game "game" that holds "from" moves and "views" views, and "notes"
  // notes of the notes' generation "notesGen": once there is news, or after AnswerWithinMs.  A
  // page that "holdsEnd" has the game's verdict or its fault already, which are then no news: it
  // waits for the next game under the log's name (or notes) as a page during the game waits for
  // moves.
  std::string Moves(int game, long from, long views, long notesGen, long notes, bool holdsEnd);
  // Every question is answered now, and the watcher stops.
  void Stop();
  bool Stopping();

 private:
  void NewGame(const struct stat& st);
  bool WrittenAnew(int fd, const struct stat& st);
  void Feed(const std::string& line);
  void Advance();

  const TLiveOptions& o;
  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  bool stopping = false;
  dev_t dev = 0;  // the log file being read, and how far
  ino_t ino = 0;
  off_t offset = 0;
  timespec modified{};  // the file's time of change when it was read as far as offset
  std::string tail;     // its last bytes before offset (at most TailBytes)
  std::string pending;  // bytes after the last whole line
  int game = 0;         // games the log has held
  std::unique_ptr<TGameLogReader> reader;
  std::unique_ptr<TReplayer> replayer;
  std::unique_ptr<TFullCosts> costs;
  std::unique_ptr<TLiveMoves> moves;
  std::string page;    // of the game's start, for the page to grow from
  bool ended = false;  // the log has its verdict
  std::string fault;   // why the log is not a game log, "" while it is
  TLiveNotes notes{o};
};

void TLiveGame::NewGame(const struct stat& st) {
  dev = st.st_dev;
  ino = st.st_ino;
  offset = 0;
  modified = {};
  tail.clear();
  pending.clear();
  ++game;
  reader = std::make_unique<TGameLogReader>(o.log, o.bounds);
  replayer.reset();
  costs.reset();
  moves.reset();
  page.clear();
  ended = false;
  fault.clear();
  changed.notify_all();
}

void TLiveGame::Look() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (notes.Look()) changed.notify_all();
  }
  const platform::TFd fd(::open(o.log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // not yet
  std::lock_guard<std::mutex> lock(mutex);
  // Another file under the name, or the same one written anew: another game.
  if (st.st_dev != dev || st.st_ino != ino || WrittenAnew(fd.Get(), st)) NewGame(st);
  while (offset < st.st_size && fault.empty()) {
    std::string chunk(size_t(std::min<off_t>(st.st_size - offset, off_t(ReadAtOnce))), '\0');
    const ssize_t got = ::pread(fd.Get(), &chunk[0], chunk.size(), offset);
    if (got <= 0) return;
    offset += got;
    modified = st.st_mtim;
    tail.append(chunk, 0, size_t(got));
    if (tail.size() > TailBytes) tail.erase(0, tail.size() - TailBytes);
    pending.append(chunk, 0, size_t(got));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
      Feed(pending.substr(start, lf + 1 - start));
    pending.erase(0, start);
    if (pending.size() > MaxLogLine + 1) Feed(pending);  // too long for a line: the reader says so
  }
}

// The test server opens its log anew (truncated) for every game, and a game of a quick robot may
// be as long as the one before, or longer, by the next look: the file is then shorter than what
// was read, or the bytes before "offset" are no longer the ones read, or, once the game before has
// ended, the file has changed while its size stayed (the same game played again).
bool TLiveGame::WrittenAnew(int fd, const struct stat& st) {
  if (st.st_size < offset) return true;
  if (st.st_size == offset)
    return (ended || !fault.empty()) &&
           (st.st_mtim.tv_sec != modified.tv_sec || st.st_mtim.tv_nsec != modified.tv_nsec);
  if (tail.empty()) return false;
  std::string now(tail.size(), '\0');
  return ::pread(fd, &now[0], now.size(), offset - off_t(tail.size())) != ssize_t(now.size()) ||
         now != tail;
}

void TLiveGame::Feed(const std::string& line) {
  if (!fault.empty()) return;
  try {
    reader->Take(line);
    Advance();
  } catch (const TReplayError& e) {
    fault = e.what();
    std::fprintf(stderr, "tavrik-replay: %s\n", fault.c_str());
    changed.notify_all();
  }
}

void TLiveGame::Advance() {
  const TParsedLog& log = reader->Log();
  if (!reader->HasLabyrinth() || (!log.hasPlayer && log.moves.empty())) return;
  if (!replayer) {
    replayer = std::make_unique<TReplayer>(log);
    costs = std::make_unique<TFullCosts>(replayer->Record());
    moves = std::make_unique<TLiveMoves>(replayer->Record());
    TPageExtras extras;
    extras.live = true;
    page = ReplayPage(replayer->Record(), extras);
  }
  const size_t before = replayer->Record().steps.size();
  while (replayer->Record().steps.size() < log.moves.size())
    replayer->Play(log.moves[replayer->Record().steps.size()]);
  if (log.verdict != TLogVerdict::none && !ended) {
    replayer->Finish(log);
    ended = true;
    const TGameRecord& r = replayer->Record();
    std::printf("%s: %d moves, %s\n", o.log.c_str(), int(r.steps.size()), OutcomeName(r.outcome));
    std::fflush(stdout);
  }
  if (ended || replayer->Record().steps.size() > before) {
    costs->Follow(replayer->Record());
    changed.notify_all();
  }
}

std::string TLiveGame::Page(int& g) {
  std::lock_guard<std::mutex> lock(mutex);
  g = game;
  return page;
}

std::string TLiveGame::Moves(int g, long from, long views, long notesGen, long notesKnown,
                             bool holdsEnd) {
  std::unique_lock<std::mutex> lock(mutex);
  const auto news = [&] {
    return stopping || g != game || (!holdsEnd && (!fault.empty() || ended)) ||
           (replayer && long(replayer->Record().steps.size()) > from) ||
           notes.HasNewsFor(notesGen, notesKnown);
  };
  changed.wait_for(lock, std::chrono::milliseconds(AnswerWithinMs), news);
  const TGameRecord* r = replayer ? &replayer->Record() : nullptr;
  if (g != game || !r || from > long(r->steps.size())) return "{\"reset\":true}";
  std::string json =
      moves->Json(*r, costs->Follow(*r), int(from), int(views), MostMovesSent, ended);
  json.pop_back();
  return json + notes.Json(notesGen, notesKnown) + ",\"fault\":" + JsonString(fault) + "}";
}

void TLiveGame::Stop() {
  std::lock_guard<std::mutex> lock(mutex);
  stopping = true;
  changed.notify_all();
}

bool TLiveGame::Stopping() {
  std::lock_guard<std::mutex> lock(mutex);
  return stopping;
}

// Shown until the log holds its labyrinth and the robot's name.
const char* const WaitingPage =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<meta http-equiv=\"refresh\" content=\"1\"><link rel=\"icon\" href=\"data:,\">"
    "<title>Waiting for the game</title></head>"
    "<body style=\"font: 16px system-ui, sans-serif; margin: 2em\"><p>Waiting for the game log "
    "<code>%s</code> to begin&#8230;</p></body></html>";

long NumberParam(const httplib::Request& req, const char* name, long lo, long hi, bool& ok) {
  int64_t v = 0;
  if (!req.has_param(name) ||
      !platform::ParseIntIn(req.get_param_value(name), platform::TIntSyntax::digits, lo, hi, v))
    ok = false;
  return long(v);
}

void Routes(httplib::Server& server, TLiveGame& live, const std::string& log) {
  server.Get("/", [&live, log](const httplib::Request&, httplib::Response& res) {
    int g = 0;
    res.set_header("Cache-Control", "no-store");
    if (live.Page(g).empty()) {
      std::string body(std::strlen(WaitingPage) + log.size() * 6, '\0');
      body.resize(size_t(
          std::snprintf(&body[0], body.size(), WaitingPage, platform::HtmlText(log).c_str())));
      res.set_content(body, "text/html; charset=utf-8");
    } else {
      res.set_redirect("/game/" + std::to_string(g) + "/");
    }
  });
  server.Get(R"(/game/(\d{1,9})/)", [&live](const httplib::Request& req, httplib::Response& res) {
    int g = 0;
    const std::string page = live.Page(g);
    res.set_header("Cache-Control", "no-store");
    if (page.empty() || req.matches[1] != std::to_string(g))
      res.set_redirect("/");
    else
      res.set_content(page, "text/html; charset=utf-8");
  });
  server.Get(
      R"(/game/(\d{1,9})/moves)", [&live](const httplib::Request& req, httplib::Response& res) {
        bool ok = true;
        const long from = NumberParam(req, "from", 0, 1L << 30, ok);
        const long views = NumberParam(req, "views", 1, 1L << 30, ok);
        // The notes the page holds: none at first.
        const bool notes = req.has_param("notes") || req.has_param("notesGen");
        const long notesKnown = notes ? NumberParam(req, "notes", 0, 1L << 30, ok) : 0;
        const long notesGen = notes ? NumberParam(req, "notesGen", 0, 1L << 30, ok) : 0;
        // 1: the page holds the game's end (its verdict or its fault) already.
        const bool holdsEnd = req.has_param("ended") && NumberParam(req, "ended", 0, 1, ok) == 1;
        res.set_header("Cache-Control", "no-store");
        if (!ok) {
          res.status = 400;
          res.set_content("from, views, notes, notesGen and ended: whole numbers\n", "text/plain");
          return;
        }
        res.set_content(
            live.Moves(std::stoi(req.matches[1]), from, views, notesGen, notesKnown, holdsEnd),
            "application/json");
      });
}

bool IsLoopback(const std::string& host) {
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
}

}  // namespace

bool ParseListen(const std::string& text, std::string& host, int& port, std::string& err) {
  const size_t colon = text.rfind(':');
  err = "--listen " + text +
        ": expected ADDR:PORT, a loopback address (127.0.0.1, ::1 in "
        "brackets, localhost) and a port from 0 to 65535 (0: any free one)";
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";
  int64_t v = 0;
  if (!IsLoopback(host) ||
      !platform::ParseIntIn(text.substr(colon + 1), platform::TIntSyntax::digits, 0, 65535, v))
    return false;
  port = int(v);
  err.clear();
  return true;
}

int ServeLive(const TLiveOptions& o) {
  // The signals are taken by a thread of their own, so that every other thread runs on.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TLiveGame live(o);
  httplib::Server server;
  Routes(server, live, o.log);
  const int port = o.port == 0 ? server.bind_to_any_port(o.host.c_str())
                               : (server.bind_to_port(o.host.c_str(), o.port) ? o.port : -1);
  if (port <= 0) {
    std::fprintf(stderr,
                 "tavrik-replay: --listen %s:%d: cannot listen there (the port is taken, or not "
                 "to be had)\n",
                 o.host.c_str(), o.port);
    return 1;
  }
  const bool v6 = o.host.find(':') != std::string::npos;
  std::printf("tavrik-replay: %s live at http://%s%s%s:%d/ (Ctrl-C stops)\n", o.log.c_str(),
              v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "", port);
  std::fflush(stdout);

  std::thread watcher([&live] {
    while (!live.Stopping()) {
      live.Look();
      std::this_thread::sleep_for(std::chrono::milliseconds(LookMs));
    }
  });
  std::atomic<bool> signalled{false};
  std::thread signals([&live, &server, &signalled, stop] {
    int sig = 0;
    sigwait(&stop, &sig);
    signalled = true;
    live.Stop();
    server.stop();
  });
  server.listen_after_bind();
  // Ended otherwise than by a signal (the server failed): the signal thread is woken by one.
  live.Stop();
  if (!signalled) ::kill(::getpid(), SIGTERM);
  signals.join();
  watcher.join();
  return 0;
}

}  // namespace replay
