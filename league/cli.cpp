/*
 * Runs the commands of the tavrik-league program, from making a league to exporting its games.
 * LeagueMain picks a Do... function by the first argument; it parses its own options, opens the
 * league's database in the given folder and hands the real work to the season, entrant, service,
 * standings and web code. Mistakes on the command line travel up as TUsageError and database
 * trouble as TDbError, and LeagueMain turns both into one line on the error stream and an exit
 * status. Results go to "out" and complaints to "err". The commands share no state in memory: what
 * one leaves for the next lies in the league's folder.
 */
#include "league/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "league/box.h"
#include "league/entrants.h"
#include "league/json.h"
#include "league/schema.h"
#include "league/season.h"
#include "league/service.h"
#include "league/slurm.h"
#include "league/standings.h"
#include "league/web.h"
#include "platform/box.h"
#include "platform/json.h"
#include "platform/output_file.h"
#include "platform/sandbox.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace league {

namespace {

// The name that begins the messages on both streams, so that a line in a mixed log can be told
// apart.
constexpr char Program[] = "tavrik-league";

// The exit statuses, which scripts may test, so a number must keep its meaning and agree with the
// list at the end of LeagueUsage. That list gives 3 to an internal error, and no function here
// returns it.
enum TStatus_ {
  statusDone = 0,
  statusFailed = 1,
  statusUsage = 2,
  statusRefused = 4,
  statusNoBox = 5  // serve, where no robot's box can be made and --unboxed is not given
};

// The lock that one service holds on its league, in DIR.
constexpr char ServeLock[] = "serve.lock";

// A bad command line: what is wrong, for one line on standard error.
struct TUsageError {
  // Without the program's name, which LeagueMain puts in front when it prints the line.
  std::string what;
};

// Being noreturn, it lets callers go on as if the check had passed, and lets LeagueMain end its
// try block without a return.
[[noreturn]] void Bad(const std::string& what) { throw TUsageError{what}; }

// Both bounds are allowed values. Callers cast the result to int without another check, so "hi"
// must fit the type they cast to. For example "--starts 1001" is outside 0 to 1000 and ends in a
// usage error that names the option and both bounds.
int64_t ParseInteger(const std::string& opt, const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!platform::ParseIntIn(text, platform::TIntSyntax::scanf, lo, hi, v))
    Bad(opt + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not " + platform::QuoteLine(text));
  return v;
}

// The whole text must be a number: strtod stops at the "s" of "2s", so *end is not the terminator
// and the text is refused. Writing the test as !(v >= 0) also refuses "nan", for which every
// comparison is false, and the upper bound refuses "inf".
double ParseSeconds(const std::string& opt, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e6)
    Bad(opt + " needs a number of seconds, 0 or more, not " + platform::QuoteLine(text));
  return v;
}

// Moves "i" onto the value, so the caller's loop goes on behind it and args[i] then names the
// value, no longer the option. The value may itself begin with a dash, which --sbatch needs for
// passing on options such as "--partition=x". The reference points into "args" and lives as long
// as it does.
const std::string& ValueOf(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) Bad(args[i] + " needs a value");
  return args[++i];
}

// A lone "-" and an empty word count as positional arguments, not as options.
bool IsOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// The positional arguments of a command, which must be exactly "n".
void NeedPositional(const std::vector<std::string>& pos, size_t n, const char* what) {
  if (pos.size() != n) Bad(std::string(what));
}

// For work that could not be done, as opposed to Bad, which is for a command line that makes no
// sense. It returns the status so that a caller can print and leave in one statement.
int Fail(FILE* err, const std::string& why) {
  std::fprintf(err, "%s: %s\n", Program, why.c_str());
  return statusFailed;
}

// Parses everything into one TSeasonPlan, checks which options go together, makes the season in
// memory and only then touches the disk. The options may come in any order, since the combinations
// are checked after the loop.
int DoInit(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TSeasonPlan plan;
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of 1.
  plan.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::string> pos;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // One --gen takes every word up to the next option, so "init DIR --gen A B --count 5" gives
    // two recipes. A folder written straight after the recipes would be taken as one more recipe,
    // so DIR goes before --gen or behind another option and its value. A repeated --gen adds to
    // the list.
    if (a == "--gen") {
      plan.recipes.push_back(ValueOf(args, i));
      while (i + 1 < args.size() && !IsOption(args[i + 1])) plan.recipes.push_back(args[++i]);
    } else if (a == "--count") {
      plan.count = int(ParseInteger(a, ValueOf(args, i), 1, 100000));
    } else if (a == "--seed") {
      // Parsed as a signed 64-bit number, so the largest seed accepted is LLONG_MAX, half of the
      // range that uint64_t could hold.
      plan.seed = uint64_t(ParseInteger(a, ValueOf(args, i), 0, LLONG_MAX));
    } else if (a == "--starts") {
      plan.starts = int(ParseInteger(a, ValueOf(args, i), 0, 1000));
    } else if (a == "--labyrinths") {
      plan.folder = ValueOf(args, i);
    } else if (a == "--practice") {
      plan.practiceCount = int(ParseInteger(a, ValueOf(args, i), 1, 1000));
    } else if (a == "--practice-seed") {
      plan.practiceSeed = uint64_t(ParseInteger(a, ValueOf(args, i), 0, LLONG_MAX));
    } else if (a == "--practice-labyrinths") {
      plan.practiceFolder = ValueOf(args, i);
    } else if (a == "--max-moves") {
      plan.limits.maxMoves = int(ParseInteger(a, ValueOf(args, i), 1, 10000000));
    } else if (a == "--move-ms") {
      plan.limits.moveMs = int(ParseInteger(a, ValueOf(args, i), 0, 3600000));
    } else if (a == "--first-move-ms") {
      plan.limits.firstMoveMs = int(ParseInteger(a, ValueOf(args, i), 0, 3600000));
    } else if (a == "--max-cpu") {
      plan.limits.maxCpu = ParseSeconds(a, ValueOf(args, i));
    } else if (a == "--qualify-moves") {
      plan.limits.qualifyMoves = int(ParseInteger(a, ValueOf(args, i), 1, 10000000));
    } else if (a == "-j" || a == "--jobs") {
      plan.jobs = int(ParseInteger(a, ValueOf(args, i), 1, 1024));
    } else if (IsOption(a)) {
      Bad("unknown option " + platform::QuoteLine(a) + " for init (see --help)");
    } else {
      pos.push_back(a);
    }
  }
  NeedPositional(pos, 1, "init needs one folder: tavrik-league init DIR --gen RECIPE...");
  // The two are equal when both sources are given or neither is, so this one comparison demands
  // exactly one of them.
  if (plan.recipes.empty() == plan.folder.empty())
    Bad("init needs either --gen RECIPE... or --labyrinths FOLDER");
  if (!plan.practiceFolder.empty() && plan.folder.empty())
    Bad("--practice-labyrinths goes with --labyrinths; --gen makes its own practice set");
  const std::string& dir = pos[0];
  // A refused init leaves nothing it made: the season is made and checked before the folder,
  // and a folder or database made for a league that could not be stored is removed again.
  struct stat st;
  // The cleanup further down deletes the database files by name, so it must be certain before then
  // that they belong to no earlier league. lstat does not follow links, so even a dangling link of
  // that name counts as a league and stops init.
  if (::lstat(DatabasePath(dir).c_str(), &st) == 0)
    return Fail(err, DatabasePath(dir) + ": a league is there already");
  std::fprintf(err, "%s: making the season's labyrinths\n", Program);
  std::vector<TSeasonLabyrinth> labs;
  uint64_t seed = 0, practiceSeed = 0;
  std::string why;
  // Recipes or labyrinths that make no season count as bad input, hence the usage status rather
  // than statusFailed. The seeds come back through "seed" and "practiceSeed", and these are what
  // StoreSeason is given beside the plan.
  if (!MakeSeason(plan, labs, seed, practiceSeed, why)) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return statusUsage;
  }
  // An existing folder is fine and is used as it is. madeDir remembers which case it was, because
  // only a folder made here may be removed again.
  const bool madeDir = ::mkdir(dir.c_str(), 0755) == 0;
  if (!madeDir && errno != EEXIST) return Fail(err, dir + ": " + std::strerror(errno));
  try {
    // The handle lives inside the try block, so it is already destroyed when the handler below
    // starts to delete the files.
    std::unique_ptr<TDb> db = CreateLeagueDb(dir);
    StoreSeason(*db, plan, seed, practiceSeed, labs);
  } catch (const TDbError& e) {
    // The database was not there before (checked above): it is this init's, and so is the folder
    // when it made it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      ::unlink((DatabasePath(dir) + suffix).c_str());
    // rmdir removes only an empty folder, so anything else that has appeared in it meanwhile is
    // kept.
    if (madeDir) ::rmdir(dir.c_str());
    return Fail(err, e.what());
  }
  int season = 0, games = 0, practice = 0;
  for (const TSeasonLabyrinth& l : labs) {
    (l.practice ? practice : season) += 1;
    // A version plays one game from each start of each season labyrinth: 10 labyrinths with 3
    // starts each make 30 games. Practice labyrinths add nothing to this number.
    if (!l.practice) games += int(l.starts.size());
  }
  std::fprintf(out,
               "%s: a league in %s: %d labyrinths, %d games per version, %d practice labyrinths\n",
               Program, dir.c_str(), season, games, practice);
  return statusDone;
}

// Never returns an error to test: callers use the result at once, and a TDbError from the opening
// goes up to LeagueMain, which prints it and returns statusFailed.
std::unique_ptr<TDb> OpenOrFail(const std::string& dir) { return OpenLeagueDb(dir); }

// The second word chooses the action, and the exact word count is checked for each before the
// database is opened. "add" and "token" share their ending: both leave a token to print or a
// reason in "why".
int DoEntrant(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() < 2) Bad("entrant needs add, token or list (see --help)");
  const std::string& what = args[1];
  if (what == "list") {
    if (args.size() != 3) Bad("entrant list needs one folder: tavrik-league entrant list DIR");
    std::unique_ptr<TDb> db = OpenOrFail(args[2]);
    // One entrant a line with a tab between the name and the time of adding, easy to cut apart in
    // a script.
    for (const TEntrant& e : AllEntrants(*db))
      std::fprintf(out, "%s\t%s\n", e.name.c_str(), e.added.c_str());
    return statusDone;
  }
  if (what != "add" && what != "token")
    Bad("entrant needs add, token or list, not " + platform::QuoteLine(what));
  if (args.size() != 4)
    Bad("entrant " + what + " needs a folder and a name: tavrik-league entrant " + what +
        " DIR NAME");
  std::unique_ptr<TDb> db = OpenOrFail(args[2]);
  std::string why;
  std::optional<std::string> token;
  if (what == "add") {
    token = AddEntrant(*db, args[3], why);
  } else {
    token = RenewToken(*db, args[3]);
    // RenewToken has no "why" of its own, unlike AddEntrant, so the only reason for an empty
    // result is worded here.
    if (!token) why = "no entrant named " + platform::QuoteLine(args[3]);
  }
  if (!token) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return statusRefused;
  }
  // The token stands alone on the last line, so that a script can take it with "tail -n 1". Keep
  // any new text above it.
  std::fprintf(out, "%s %s: the token, shown only now (keep it; submit with it):\n%s\n",
               what == "add" ? "added" : "a new token for", args[3].c_str(), token->c_str());
  return statusDone;
}

// Reads at most cap + 1 bytes, so a huge file is never loaded whole and yet the caller can tell it
// is too long: with a cap of 4, a file of 10 bytes gives 5. False only when the file cannot be
// opened.
bool ReadBounded(const std::string& path, size_t cap, std::string& bytes, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  bytes.assign(cap + 1, '\0');
  in.read(&bytes[0], std::streamsize(cap + 1));
  // A file shorter than the buffer puts the stream in a failed state, which is normal here; gcount
  // still tells how many bytes arrived, and the padding behind them is cut off.
  bytes.resize(size_t(in.gcount()));
  return true;
}

// Only queues the file: nothing is run here, and a service on the same league picks the submission
// up. An unreadable file is a usage error (2), while an unknown entrant or a rejected upload is a
// refusal (4).
int DoSubmit(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() != 4)
    Bad("submit needs a folder, an entrant and a file: tavrik-league submit DIR NAME FILE");
  const std::string& dir = args[1];
  std::unique_ptr<TDb> db = OpenOrFail(dir);
  const std::optional<TEntrant> e = EntrantByName(*db, args[2]);
  if (!e) {
    std::fprintf(err, "%s: no entrant named %s (add one with tavrik-league entrant add)\n", Program,
                 platform::QuoteLine(args[2]).c_str());
    return statusRefused;
  }
  const TUploadLimits limits;
  std::string bytes, why;
  if (!ReadBounded(args[3], limits.maxUpload, bytes, why)) Bad(why);
  // Keeps the part after the last slash: "bots/a.tar.gz" gives "a.tar.gz". Without a slash
  // find_last_of gives npos, and npos + 1 wraps to 0, so the whole name stays.
  const std::string name = args[3].substr(args[3].find_last_of('/') + 1);
  const std::optional<int64_t> id = Submit(dir, *db, e->id, name, bytes, limits, why);
  if (!id) {
    std::fprintf(err, "%s: %s refused: %s\n", Program, args[3].c_str(), why.c_str());
    return statusRefused;
  }
  std::fprintf(out, "submission %lld of %s queued; tavrik-league serve qualifies and plays it\n",
               (long long)*id, e->name.c_str());
  return statusDone;
}

// ADDRESS:PORT, the port by the platform's one reader of ports, or 0 for a free one.
bool ParseListen(const std::string& text, std::string& host, int& port) {
  // The last colon separates the port, so an address with colons of its own works: "::1:8080"
  // gives host "::1" and port 8080. An empty host, as in ":8080", is refused.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  const std::string p = text.substr(colon + 1);
  if (p == "0") {
    port = 0;
    return true;
  }
  return platform::ParsePort(p, port);
}

// The tavrik-arena beside this program, else the one on the path.
std::string ArenaBesideThis() {
  // readlink writes no terminator, so the path is built from its length "n". For a program at
  // /opt/bin/tavrik-league the result is /opt/bin/tavrik-arena, provided that file can be
  // executed; otherwise the bare name leaves the search to PATH.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, size_t(n));
    path = path.substr(0, path.find_last_of('/') + 1) + "tavrik-arena";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "tavrik-arena";
}

// The lock of the one service of the league in "dir", held while the descriptor is open (no
// program that the service starts inherits it); not valid, with "why" set, when another service
// holds it or it cannot be taken.
platform::TFd LockLeague(const std::string& dir, std::string& why) {
  // The file itself means nothing and stays behind after the service ends; what counts is the
  // flock on it, which the kernel drops when the process dies, so a crash leaves no stale lock.
  // O_NOFOLLOW refuses a link in its place.
  const std::string path = dir + "/" + ServeLock;
  platform::TFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!lock.Valid()) {
    why = path + ": " + std::strerror(errno);
    return lock;
  }
  // LOCK_NB makes a second service fail at once with EWOULDBLOCK instead of waiting for the first
  // one to end.
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return lock;
  why = errno == EWOULDBLOCK
            ? dir + " is served already by another tavrik-league serve (one service per league)"
            : path + ": " + std::strerror(errno);
  return platform::TFd();
}

// Runs until the web server's Run returns. The order is strict: check the options, the league and
// the boxes, take the lock, set up the signals, bind the port, and only then start the workers, so
// that each refusal comes before a game has begun.
int DoServe(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TWebOptions web;
  TBoxing boxing;
  int workers = int(std::max(1u, std::thread::hardware_concurrency()));
  bool slurm = false;
  TSlurmOptions cluster;
  cluster.arena = ArenaBesideThis();
  std::vector<std::string> pos;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--slurm") {
      slurm = true;
    } else if (a == "--slurm-shards") {
      cluster.shards = int(ParseInteger(a, ValueOf(args, i), 1, 10000));
    } else if (a == "--slurm-cpus") {
      cluster.cpusPerTask = int(ParseInteger(a, ValueOf(args, i), 1, 1024));
    } else if (a == "--sbatch") {
      cluster.sbatchArgs.push_back(ValueOf(args, i));
    } else if (a == "--arena") {
      cluster.arena = ValueOf(args, i);
    } else if (a == "--listen") {
      // ValueOf has already moved "i" when the message is built, so args[i] there is the refused
      // value, not "--listen".
      if (!ParseListen(ValueOf(args, i), web.host, web.port))
        Bad("--listen needs ADDRESS:PORT with a port from 1 to 65535 (0: any free one), not " +
            platform::QuoteLine(args[i]));
    } else if (a == "--workers") {
      workers = int(ParseInteger(a, ValueOf(args, i), 0, 1024));
    } else if (a == "--unboxed") {
      boxing.on = false;
    } else if (a == "--box-ro") {
      boxing.readOnly.push_back(ValueOf(args, i));
    } else if (IsOption(a)) {
      Bad("unknown option " + platform::QuoteLine(a) + " for serve (see --help)");
    } else {
      pos.push_back(a);
    }
  }
  NeedPositional(pos, 1, "serve needs one folder: tavrik-league serve DIR");
  // The folders would have no effect without boxes, so the pair is refused rather than silently
  // ignored.
  if (!boxing.on && !boxing.readOnly.empty())
    Bad("--box-ro shows a folder in the robots' boxes, and --unboxed plays without them");
  const std::string& dir = pos[0];
  // The handle is dropped at once. Opening it here makes a folder without a usable league fail
  // before the lock file is created in it; the service, the dispatcher and the server are each
  // given the folder, not this handle.
  OpenOrFail(dir);
  std::string why;
  if (boxing.on) {
    // Entrants' programs are strangers' code: without a box they are not played at all, unless
    // the organiser says so.
    const std::string reason = platform::BoxUnavailableReason();
    // Tested after the options, so a wrong command line is reported as such even on a machine that
    // can make no box.
    if (!reason.empty()) {
      std::fprintf(err,
                   "%s: no robot's box can be made here (%s); serve --unboxed plays entrants' "
                   "programs in the plain sandbox (a process group with limits), and the pages "
                   "say so\n",
                   Program, reason.c_str());
      return statusNoBox;
    }
    // The league's secret paths are built from this folder, so it is made absolute first: a
    // relative "dir" would depend on the working folder.
    if (!(why = CheckShownFolders(std::filesystem::absolute(dir).string(), boxing)).empty())
      Bad(why);
  }
  web.unboxed = !boxing.on;
  // The dispatcher gets the same box settings as the local workers, so a version is shown the same
  // folders wherever it plays.
  cluster.boxing = boxing;
  // Declared before the service, the dispatcher and the server, and therefore released after all
  // three are destroyed. It must stay a named variable of this function, since closing the
  // descriptor gives up the lock.
  const platform::TFd lock = LockLeague(dir, why);
  if (!lock.Valid()) return Fail(err, why);
  // A signal ends every robot program with the service: the games in flight are not recorded
  // and are played again after a restart.
  platform::EndSandboxesOnSignals();
  // A browser that goes away while its answer is written must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<TLeagueService> service;
  // With --workers 0 there is no service and the server gets a null pointer in its place. The
  // third argument is false with --slurm: the workers then only qualify, and the dispatcher takes
  // the season's games.
  if (workers > 0) service = std::make_unique<TLeagueService>(dir, workers, !slurm, boxing, err);
  std::unique_ptr<TSlurmDispatcher> dispatcher;
  if (slurm) dispatcher = std::make_unique<TSlurmDispatcher>(dir, cluster);
  TWebServer server(dir, service.get(), web);
  // Binding before the workers start means that a port in use ends the command with no robot
  // program running.
  if (!server.Bind(why)) return Fail(err, why);
  if (service) service->Start();
  if (dispatcher) dispatcher->Start();
  std::fprintf(out, "%s: serving %s on http://%s:%d/ with %d workers%s%s\n", Program, dir.c_str(),
               web.host.c_str(), server.Port(), workers,
               slurm ? " that qualify; the season's games go to Slurm" : "",
               web.unboxed ? " (unboxed: robots run in the plain sandbox)" : "");
  // Run blocks for as long as the service lives, so without the flush the address could sit in the
  // buffer when "out" is a pipe or a file. Port() is printed rather than web.port, which may be 0
  // for a free port.
  std::fflush(out);
  server.Run();
  // Stopped in the reverse of the starting order; either may be absent, depending on --slurm and
  // --workers.
  if (dispatcher) dispatcher->Stop();
  if (service) service->Stop();
  return statusDone;
}

// Prints the same rows either as JSON or as a table. It needs no error stream, since its failures
// leave as exceptions.
int DoStandings(const std::vector<std::string>& args, FILE* out, FILE*) {
  bool json = false;
  std::vector<std::string> pos;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json")
      json = true;
    else if (IsOption(args[i]))
      Bad("unknown option " + platform::QuoteLine(args[i]) + " for standings (see --help)");
    else
      pos.push_back(args[i]);
  }
  NeedPositional(pos, 1, "standings needs one folder: tavrik-league standings DIR [--json]");
  std::unique_ptr<TDb> db = OpenOrFail(pos[0]);
  const std::vector<TStanding> rows = Standings(*db);
  if (json) {
    std::fprintf(out, "%s\n", platform::JsonText(StandingsJson(rows), 2).c_str());
    return statusDone;
  }
  std::fprintf(out, "%-6s %-24s %7s %9s %21s %7s %7s  %s\n", "rank", "entrant", "version", "score",
               "95% interval", "games", "won", "state");
  for (const TStanding& r : rows) {
    // An entrant without a score yet keeps the "-" in both columns; the interval is read only when
    // there is a score.
    char score[32] = "-", ci[48] = "-";
    if (r.score.score) {
      std::snprintf(score, sizeof score, "%.3f", *r.score.score);
      std::snprintf(ci, sizeof ci, "%.3f - %.3f", r.score.low, r.score.high);
    }
    // The widths must match those of the header line above. The state comes last and has no width,
    // so a long one cannot push other columns out of line.
    std::fprintf(out, "%-6s %-24s %7d %9s %21s %7d %7d  %s\n", score::RankText(r.rank).c_str(),
                 r.entrant.c_str(), r.version, score, ci, r.games, r.won, r.state.c_str());
  }
  return statusDone;
}

// Writes each game to both files in the same pass, so the two hold the same games in the same
// order. Both are committed only after the last page has been written.
int DoExport(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::string folder;
  std::vector<std::string> pos;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out")
      folder = ValueOf(args, i);
    else if (IsOption(args[i]))
      Bad("unknown option " + platform::QuoteLine(args[i]) + " for export (see --help)");
    else
      pos.push_back(args[i]);
  }
  NeedPositional(pos, 1, "export needs one folder: tavrik-league export DIR [--out FOLDER]");
  if (folder.empty()) folder = pos[0] + "/export";
  std::unique_ptr<TDb> db = OpenOrFail(pos[0]);
  // Makes only the last folder of the path; its parent must exist. A folder left by an earlier
  // export is used again.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail(err, folder + ": " + std::strerror(errno));
  platform::TOutputFile jsonl, csv;
  std::string why;
  if (!jsonl.Create(folder + "/games.jsonl", why) || !csv.Create(folder + "/games.csv", why) ||
      !jsonl.Stream() || !csv.Stream())
    return Fail(err, why);
  std::fprintf(csv.Stream(), "%s\n", GameCsvHeader().c_str());
  int64_t after = 0, n = 0;
  // In pages, so that a season of millions of games is never held at once.
  for (;;) {
    // Each page starts behind the last id of the one before, which relies on the rows coming in
    // rising order of id. With 25000 games the pages hold 10000, 10000 and 5000 rows, and a
    // fourth, empty one ends the loop.
    const std::vector<TGameRow> page = Games(*db, 0, after, 10000);
    if (page.empty()) break;
    for (const TGameRow& g : page) {
      // Written for the organiser's audience, so the file may hold more than an entrant should see
      // and is not meant for publishing as it stands.
      std::fprintf(jsonl.Stream(), "%s\n",
                   platform::JsonText(GameJson(g, TAudience::organiser)).c_str());
      std::fprintf(csv.Stream(), "%s\n", GameCsvLine(g).c_str());
      after = g.id;
      ++n;
    }
  }
  if (!jsonl.Commit(why) || !csv.Commit(why)) return Fail(err, why);
  std::fprintf(out, "%s: %lld games written to %s/games.jsonl and %s/games.csv\n", Program,
               (long long)n, folder.c_str(), folder.c_str());
  return statusDone;
}

}  // namespace

// Plain text that nothing ties to the parsers: a new option, a changed default or a new exit
// status has to be entered here by hand as well.
const char* LeagueUsage() {
  return "usage: tavrik-league init DIR --gen RECIPE... [--count N] [--seed S] [--starts K]\n"
         "                          [--practice N] [--practice-seed S] [LIMITS]\n"
         "       tavrik-league init DIR --labyrinths FOLDER [--practice-labyrinths FOLDER]\n"
         "                          [--starts K] [--seed S] [LIMITS]\n"
         "       tavrik-league entrant add DIR NAME\n"
         "       tavrik-league entrant token DIR NAME\n"
         "       tavrik-league entrant list DIR\n"
         "       tavrik-league submit DIR NAME FILE\n"
         "       tavrik-league serve DIR [--listen 127.0.0.1:PORT] [--workers N]\n"
         "                           [--box-ro DIR]... [--unboxed]\n"
         "                           [--slurm [--slurm-shards N] [--slurm-cpus N]\n"
         "                           [--sbatch OPTION]... [--arena PATH]]\n"
         "       tavrik-league standings DIR [--json]\n"
         "       tavrik-league export DIR [--out FOLDER]\n"
         "\n"
         "init       makes a league in DIR: its season (hidden from the entrants), its practice\n"
         "           set (public) and the limits of every game, in DIR/league.db.  --gen makes\n"
         "           --count labyrinths (default 10) of each generator recipe (see tavrik-gen\n"
         "           --help; without seeds of its own) from seed --seed on (default: random),\n"
         "           and --practice (default 2) of each from --practice-seed (default: random).\n"
         "           --starts K draws K more starts per labyrinth.  A labyrinth with a start\n"
         "           that reaches no exit is refused.\n"
         "entrant    add: a new entrant; its secret token is printed once, alone on the last\n"
         "           line.  token: a new token in place of a lost one.  list: the entrants.\n"
         "submit     queues FILE as a new version of entrant NAME: a program, a script that\n"
         "           begins with #!, or a .tar.gz with an executable \"run\" at its top.\n"
         "serve      qualifies queued submissions (one short game on a practice labyrinth),\n"
         "           plays every version on the whole season on N workers (default: the\n"
         "           cores), and serves the standings, the entrants' pages, the replays, the\n"
         "           submission form, the practice set and /api/ (default 127.0.0.1:8080).\n"
         "           --workers 0 only serves.  Every game, the qualifying one too, is played\n"
         "           in the robot's box (docs/sandbox.md): the program sees the system's\n"
         "           folders, its version's own and each --box-ro DIR, read-only, and nothing\n"
         "           of the league, the machine's network or its processes; where no box can\n"
         "           be made, serve refuses (status 5).  --unboxed plays in the plain sandbox\n"
         "           instead (a process group with limits), and every page says so.  One\n"
         "           service per league (DIR/serve.lock).\n"
         "           --slurm sends each version's season to Slurm as a job array of\n"
         "           --slurm-shards (default 4) tavrik-arena shards, each with\n"
         "           --slurm-cpus games at once (default 1), and imports the games when the job\n"
         "           ends; the workers then only qualify.  --sbatch passes an option to sbatch;\n"
         "           --arena names tavrik-arena on the nodes (default: the one beside this\n"
         "           program).  DIR must be on a file system that every node sees.\n"
         "standings  prints the standings; --json as GET /api/standings gives them.\n"
         "export     writes every game to FOLDER/games.jsonl and FOLDER/games.csv\n"
         "           (default FOLDER: DIR/export).\n"
         "\n"
         "LIMITS (of every game, fixed at init):\n"
         "  --max-moves N         moves allowed (default 20000)\n"
         "  --move-ms N           wall-clock milliseconds per move (default 2000; 0: none)\n"
         "  --first-move-ms N     the same for starting, connecting and the first move\n"
         "                        (default 10000; 0: as --move-ms)\n"
         "  --max-cpu SECONDS     the robot's processor time per game (default 0: no limit)\n"
         "  --qualify-moves N     moves of the qualifying game (default 200)\n"
         "\n"
         "Exit status: 0 done; 1 the work could not be done (see the message; also a league\n"
         "served already); 2 bad command line or labyrinths (also a --box-ro folder that\n"
         "would show the league); 3 an internal error; 4 refused (an entrant's name, a\n"
         "submission); 5 serve, where no robot's box can be made (see --unboxed).\n";
}

// "args" starts with the command, without the program's name, which is why the commands read their
// own arguments from index 1. Exceptions other than the two caught here pass on to the caller.
int LeagueMain(const std::vector<std::string>& args, FILE* out, FILE* err) {
  try {
    if (args.empty())
      Bad("a command is needed: init, entrant, submit, serve, standings or export (see --help)");
    // Looked for among all words before any command runs, so "serve DIR --help" prints the help
    // and starts nothing. The help was asked for, so it goes to "out" with status 0.
    for (const std::string& a : args)
      if (a == "-h" || a == "--help") {
        std::fputs(LeagueUsage(), out);
        return statusDone;
      }
    const std::string& c = args[0];
    if (c == "init") return DoInit(args, out, err);
    if (c == "entrant") return DoEntrant(args, out, err);
    if (c == "submit") return DoSubmit(args, out, err);
    if (c == "serve") return DoServe(args, out, err);
    if (c == "standings") return DoStandings(args, out, err);
    if (c == "export") return DoExport(args, out, err);
    Bad("unknown command " + platform::QuoteLine(c) +
        " (init, entrant, submit, serve, standings or export)");
  } catch (const TUsageError& e) {
    std::fprintf(err, "%s: %s\n", Program, e.what.c_str());
    return statusUsage;
  } catch (const TDbError& e) {
    return Fail(err, e.what());
  }
}

}  // namespace league
