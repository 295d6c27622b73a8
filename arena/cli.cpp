#include "arena/cli.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "arena/command.h"
#include "arena/labyrinths.h"
#include "arena/merge.h"
#include "arena/result.h"
#include "arena/run.h"
#include "platform/text.h"

namespace arena {

namespace {

constexpr char Program[] = "tavrik-arena";

// A bad command line: what is wrong, for one line on standard error.
struct TUsageError {
  std::string what;
};

[[noreturn]] void Bad(const std::string& what) { throw TUsageError{what}; }

// A whole number from lo to hi, spelled as strtoll takes one whole (white space and a sign in
// front allowed), through the project's one integer reader.
long long ParseInteger(const std::string& opt, const std::string& text, long long lo,
                       long long hi) {
  int64_t v = 0;
  if (!platform::ParseIntIn(text, platform::TIntSyntax::scanf, lo, hi, v))
    Bad(opt + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not \"" + text + "\"");
  return v;
}

double ParseSeconds(const std::string& opt, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e9)
    Bad(opt + " needs a number of seconds, 0 or more, not \"" + text + "\"");
  return v;
}

// Whether "program" can be run: a path to an executable, or a name found on PATH.
bool FindsProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = colon == at ? "." : dirs.substr(at, colon - at);
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

TRobotEntry ParseRobot(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) Bad("--robot needs NAME=COMMAND, not \"" + text + "\"");
  TRobotEntry r;
  r.name = text.substr(0, eq);
  r.command = text.substr(eq + 1);
  if (!IsRobotName(r.name))
    Bad("--robot: the name \"" + r.name +
        "\" must be 1 to 64 letters, digits or the characters . _ - +");
  std::string why;
  const auto words = SplitCommand(r.command, why);
  if (!words) Bad("--robot " + r.name + ": " + why);
  if (words->empty()) Bad("--robot " + r.name + ": the command is empty");
  if (!FindsProgram(words->front()))
    Bad("--robot " + r.name + ": the program \"" + words->front() + "\" is not found");
  r.words = *words;
  return r;
}

// The option's value: the next argument.
const std::string& ValueOf(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) Bad(args[i] + " needs a value");
  return args[++i];
}

void ParseShard(const std::string& text, TRunSettings& s) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) Bad("--shard needs I/N, not \"" + text + "\"");
  s.shards = int(ParseInteger("--shard N", text.substr(slash + 1), 1, MaxShards));
  s.shard = int(ParseInteger("--shard I", text.substr(0, slash), 0, s.shards - 1));
}

struct TRunCommand {
  TRunRequest req;
  std::vector<std::string> paths, gens;
};

void AddRobot(TRunCommand& c, TRobotEntry r) {
  for (const TRobotEntry& o : c.req.robots)
    if (o.name == r.name) Bad("two robots are named \"" + r.name + "\"");
  c.req.robots.push_back(std::move(r));
}

TRunCommand ParseRun(const std::vector<std::string>& args) {
  TRunCommand c;
  TRunSettings& s = c.req.settings;
  s.moveMs = 10000;
  s.firstMoveMs = 30000;
  c.req.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  c.req.dir = "arena-out";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--robot") {
      AddRobot(c, ParseRobot(ValueOf(args, i)));
    } else if (a == "--builtin") {
      TRobotEntry r;
      r.name = "builtin";
      r.builtin = true;
      AddRobot(c, r);
    } else if (a == "--gen") {
      c.gens.push_back(ValueOf(args, i));
    } else if (a == "--starts") {
      s.starts = int(ParseInteger(a, ValueOf(args, i), 0, MaxStarts));
    } else if (a == "--seed") {
      s.seed = uint64_t(ParseInteger(a, ValueOf(args, i), 0, LLONG_MAX));
    } else if (a == "-j" || a == "--jobs") {
      c.req.jobs = int(ParseInteger(a, ValueOf(args, i), 1, 1024));
    } else if (a == "--out") {
      c.req.dir = ValueOf(args, i);
    } else if (a == "--max-moves") {
      s.maxMoves = int(ParseInteger(a, ValueOf(args, i), 0, INT_MAX));
    } else if (a == "--max-cpu") {
      s.maxCpu = ParseSeconds(a, ValueOf(args, i));
    } else if (a == "--move-ms") {
      s.moveMs = int(ParseInteger(a, ValueOf(args, i), 0, INT_MAX));
    } else if (a == "--first-move-ms") {
      s.firstMoveMs = int(ParseInteger(a, ValueOf(args, i), 0, INT_MAX));
    } else if (a == "--shard") {
      ParseShard(ValueOf(args, i), s);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      Bad("unknown option " + a + " (see --help)");
    } else {
      c.paths.push_back(a);
    }
  }
  if (c.req.robots.empty()) Bad("run needs a robot: --builtin or --robot NAME=COMMAND");
  if (c.paths.empty() && c.gens.empty()) Bad("run needs labyrinths: files, directories or --gen");
  return c;
}

// The folder in which "path" stands.
std::string ParentFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

int DoRun(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TRunCommand c = ParseRun(args);
  std::string why;
  const TStartsSetting starts{c.req.settings.starts, c.req.settings.seed};
  for (const std::string& p : c.paths)
    if (!AddLabyrinthPath(p, starts, c.req.labs, why)) Bad(why);
  for (const std::string& g : c.gens)
    if (!AddGenerated(g, starts, c.req.labs, why)) Bad("--gen " + g + ": " + why);
  std::string repeated;
  if (const int n = DropRepeatedLabyrinths(c.req.labs, repeated))
    std::fprintf(err, "%s: %d labyrinth%s named more than once (%s%s) played once\n", Program, n,
                 n == 1 ? "" : "s", repeated.c_str(), n == 1 ? "" : ", ...");
  c.req.progress = err;
  c.req.terminal = ::isatty(::fileno(err)) != 0;
  TRunCounts counts;
  std::unique_ptr<TResultStore> store;
  const bool ok = RunGames(c.req, counts, why, &store);
  // Nothing is planned when the directory could not be used: then only the reason is said.  A
  // shard without games says so.
  if (ok || counts.planned > 0)
    std::fprintf(err, "%s: %d games in %s: %d there before, %d played now\n", Program,
                 counts.planned, c.req.dir.c_str(), counts.before, counts.played);
  if (!ok) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return counts.badInput ? 2 : 1;
  }
  return WriteSummaryOf(*store, out, err);
}

int DoMerge(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::vector<std::string> dirs;
  std::string outDir = "arena-merged";
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out")
      outDir = ValueOf(args, i);
    else if (!args[i].empty() && args[i][0] == '-')
      Bad("unknown option " + args[i] + " (see --help)");
    else
      dirs.push_back(args[i]);
  }
  if (dirs.empty()) Bad("merge needs the directories of runs");
  std::string why;
  WarnOfForeignFolder(ParentFolder(outDir), err);
  if (!MergeRuns(dirs, outDir, err, why)) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return 1;
  }
  return WriteSummaryOf(outDir, out, err);
}

int DoReport(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.size() != 2) Bad("report needs one directory");
  WarnOfForeignFolder(args[1], err);
  return WriteSummaryOf(args[1], out, err);
}

}  // namespace

// A warning line when the directory holds fewer games than its plan: a run that was stopped
// before its end, or a merge without some shards or of shards that were stopped.
void WarnOfMissingGames(const TResultStore& store, FILE* err) {
  const TRunPlan& plan = store.Settings().plan;
  const size_t held = store.Results().size();
  if (plan.games < 0 || int64_t(held) >= plan.games) return;
  if (plan.merged == 0) {
    std::fprintf(err,
                 "%s: warning: %s holds %zu of its %lld games: the run is unfinished; run it "
                 "again with the same arguments to play the rest\n",
                 Program, store.Dir().c_str(), held, (long long)plan.games);
    return;
  }
  const std::string why = plan.merged < plan.mergedOf
                              ? std::to_string(plan.mergedOf - plan.merged) + " of its " +
                                    std::to_string(plan.mergedOf) + " shards " +
                                    (plan.mergedOf - plan.merged == 1 ? "is" : "are") + " missing"
                              : "a shard it joins is unfinished";
  std::fprintf(err, "%s: warning: %s holds %zu of the run's %lld games: %s\n", Program,
               store.Dir().c_str(), held, (long long)plan.games, why.c_str());
}

int WriteSummaryOf(const std::string& dir, FILE* out, FILE* err) {
  std::string why;
  const std::unique_ptr<TResultStore> store = TResultStore::Read(dir, why);
  if (!store) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return 1;
  }
  return WriteSummaryOf(*store, out, err);
}

int WriteSummaryOf(const TResultStore& store, FILE* out, FILE* err) {
  std::string why;
  WarnOfMissingGames(store, err);
  if (!WriteSummary(store, out, why)) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return 1;
  }
  const std::string& dir = store.Dir();
  std::fprintf(err, "%s: wrote %s/summary.csv and %s/report.html\n", Program, dir.c_str(),
               dir.c_str());
  return 0;
}

const char* ArenaUsage() {
  return "usage: tavrik-arena run [--robot NAME=COMMAND]... [--builtin] LABYRINTHS...\n"
         "                        [--gen RECIPE]... [--starts N] [--seed S] [-j N] [--out DIR]\n"
         "                        [--max-moves N] [--max-cpu SECONDS] [--move-ms N]\n"
         "                        [--first-move-ms N] [--shard I/N]\n"
         "       tavrik-arena merge DIR... [--out DIR]\n"
         "       tavrik-arena report DIR\n"
         "\n"
         "run     plays every robot on every labyrinth from every start, on parallel workers,\n"
         "        into DIR (default arena-out): results.jsonl (one line per game), logs/ (one\n"
         "        game log per game), summary.csv and report.html.  Run again with the same\n"
         "        arguments to play only the games that DIR lacks (after a crash or a kill).\n"
         "merge   joins the directories of the shards of one run into DIR (default\n"
         "        arena-merged) and writes its summary.\n"
         "report  prints the summary of DIR and writes its summary.csv and report.html again.\n"
         "\n"
         "Robots:\n"
         "  --builtin             the built-in robot, in this process (named builtin)\n"
         "  --robot NAME=COMMAND  an external robot program, started anew for every game; in\n"
         "                        COMMAND, {host} and {port} are where it must connect (also in\n"
         "                        TAVRIK_HOST and TAVRIK_PORT).  COMMAND is split into words\n"
         "                        without a shell: spaces separate words; '...' is literal;\n"
         "                        in \"...\" and outside quotes a backslash escapes the next byte.\n"
         "Labyrinths:\n"
         "  FILE                  a labyrinth file\n"
         "  DIRECTORY             every *.lab and *.txt file in it and its subdirectories\n"
         "  --gen RECIPE          generated labyrinths, one per seed (see tavrik-gen --help)\n"
         "  --starts N            N more starts per labyrinth on clear tiles (default 0), drawn\n"
         "                        from --seed S (default 0) and the labyrinth, the same in every run\n"
         "Limits per game:\n"
         "  --max-moves N         moves allowed (default 100000)\n"
         "  --max-cpu SECONDS     the robot's processor time (default 0: no limit)\n"
         "  --move-ms N           wall-clock milliseconds per move (default 10000; 0: no limit)\n"
         "  --first-move-ms N     the same for starting, connecting and the first move\n"
         "                        (default 30000; 0: as --move-ms)\n"
         "Work:\n"
         "  -j N                  games at once (default: the number of cores)\n"
         "  --shard I/N           play only share I (0 .. N-1) of N of the games; N such runs,\n"
         "                        merged, play each game exactly once\n"
         "\n"
         "Exit status: 0 done; 1 the run could not be done (see the message); 2 bad command line\n"
         "or labyrinth; 3 an internal error.\n";
}

int ArenaMain(const std::vector<std::string>& args, FILE* out, FILE* err) {
  try {
    if (args.empty()) Bad("a command is needed: run, merge or report (see --help)");
    for (const std::string& a : args)
      if (a == "-h" || a == "--help") {
        std::fputs(ArenaUsage(), out);
        return 0;
      }
    if (args[0] == "run") return DoRun(args, out, err);
    if (args[0] == "merge") return DoMerge(args, out, err);
    if (args[0] == "report") return DoReport(args, out, err);
    Bad("unknown command \"" + args[0] + "\" (run, merge or report)");
  } catch (const TUsageError& e) {
    std::fprintf(err, "%s: %s\n", Program, e.what.c_str());
    return 2;
  }
}

}  // namespace arena
