/*
 * Carries out one command line: it picks the command, checks the arguments, does the work and
 * gives back the exit status. The parsing helpers return no errors but throw TUsageError through
 * Bad; ArenaMain catches it, prints one line and returns 2. For a run, ParseRun fills a
 * TRunCommand, DoRun turns its paths and recipes into labyrinths, GiveBoxes plans what each
 * external robot may see, and RunGames plays. The boxes must come after the labyrinths, since they
 * are checked against the labyrinth files, and before the games, which take each robot's box from
 * its entry. A successful run, merge or report ends in WriteSummaryOf.
 */
#include "arena/cli.h"

#include <unistd.h>

#include <algorithm>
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
#include "platform/box.h"
#include "platform/text.h"

namespace arena {

namespace {

constexpr char Program[] = "tavrik-arena";

// A bad command line: what is wrong, for one line on standard error.
struct TUsageError {
  std::string what;
};

// Being noreturn, it can stand at the end of a function in place of a return value, as in
// ParseBoxMode and ArenaMain. It may be called only from within ArenaMain's try block, where the
// exception is caught.
[[noreturn]] void Bad(const std::string& what) { throw TUsageError{what}; }

// A value of the command line as a message quotes it (platform::QuoteLine), whole as long as a
// value may reasonably be: a line feed or a terminal's control sequence in it neither breaks the
// message's one line nor steers the terminal.
std::string Quoted(const std::string& text) { return platform::QuoteLine(text, 400); }

// A whole number from lo to hi, spelled as strtoll takes one whole (white space and a sign in
// front allowed), through the project's one integer reader.
long long ParseInteger(const std::string& opt, const std::string& text, long long lo,
                       long long hi) {
  // Callers narrow the result, so the bounds they pass must fit the type they cast to: INT_MAX at
  // most for the int settings, 0 at least for the unsigned seed.
  int64_t v = 0;
  if (!platform::ParseIntIn(text, platform::TIntSyntax::scanf, lo, hi, v))
    Bad(opt + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not " + Quoted(text));
  return v;
}

double ParseSeconds(const std::string& opt, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, because strtod then leaves "end" on the terminating zero as if
  // all had been read. Written as !(v >= 0), the test also turns away NaN, and the upper bound
  // turns away infinity. "1.5" passes; "1.5s" stops at the s and is refused.
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e9)
    Bad(opt + " needs a number of seconds, 0 or more, not " + Quoted(text));
  return v;
}

// Whether "program" can be run: a path to an executable, or a name found on PATH.
bool FindsProgram(const std::string& program) {
  // A name with a slash is taken as a path from the working folder, and PATH is not searched for
  // it.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound is <= so that an empty last entry is still seen: "/bin:" has size 5, the first round
  // takes "/bin" and sets "at" to 5, and the second finds the empty entry there.
  for (size_t at = 0; at <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    // An empty entry of PATH means the working folder, by the POSIX rule.
    const std::string dir = colon == at ? "." : dirs.substr(at, colon - at);
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

TRobotEntry ParseRobot(const std::string& text) {
  // The first equals sign divides, so the command may hold more of them: "a=env X=1 prog" is robot
  // a with the command "env X=1 prog".
  const size_t eq = text.find('=');
  if (eq == std::string::npos) Bad("--robot needs NAME=COMMAND, not " + Quoted(text));
  TRobotEntry r;
  r.name = text.substr(0, eq);
  r.command = text.substr(eq + 1);
  if (!IsRobotName(r.name))
    Bad("--robot: the name " + Quoted(r.name) +
        " must be 1 to 64 letters, digits or the characters . _ - +");
  std::string why;
  // Splitting and the search for the program happen here, so a bad command ends the run before any
  // game starts. The words keep {host} and {port} as written: the port is known only once a game's
  // seat listens.
  const auto words = SplitCommand(r.command, why);
  if (!words) Bad("--robot " + r.name + ": " + why);
  if (words->empty()) Bad("--robot " + r.name + ": the command is empty");
  if (!FindsProgram(words->front()))
    Bad("--robot " + r.name + ": the program " + Quoted(words->front()) + " is not found");
  r.words = *words;
  return r;
}

// The option's value: the next argument.
const std::string& ValueOf(const std::vector<std::string>& args, size_t& i) {
  // Leaves i on the value, so that the caller's loop steps past it. The value is taken even when
  // it starts with a dash: "--out --seed" names the directory "--seed".
  if (i + 1 >= args.size()) Bad(args[i] + " needs a value");
  return args[++i];
}

void ParseShard(const std::string& text, TRunSettings& s) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) Bad("--shard needs I/N, not " + Quoted(text));
  s.shards = int(ParseInteger("--shard N", text.substr(slash + 1), 1, MaxShards));
  s.shard = int(ParseInteger("--shard I", text.substr(0, slash), 0, s.shards - 1));
}

// Whether the external robots play in their boxes: on where this machine allows it (with a
// warning where it does not), always (else the run is refused), or never.
enum class TBoxMode { automatic, on, off };

// What ParseRun gathers. RunGames receives only "req"; DoRun first expands paths and gens into
// req.labs, and GiveBoxes turns the box fields into a box in each external robot's entry.
struct TRunCommand {
  TRunRequest req;
  std::vector<std::string> paths, gens;
  TBoxMode box = TBoxMode::automatic;
  std::vector<std::string> boxRo;   // folders every box shows beyond the robot's own
  std::vector<std::string> boxEnv;  // NAME or NAME=VALUE, for every box's environment
  int maxProcesses = platform::DefaultBoxProcesses;
};

// The exit status of a run that --box on refuses because no box can be made here.
constexpr int NoBoxStatus = 4;

TBoxMode ParseBoxMode(const std::string& text) {
  if (text == "auto") return TBoxMode::automatic;
  if (text == "on") return TBoxMode::on;
  if (text == "off") return TBoxMode::off;
  Bad("--box needs auto, on or off, not \"" + text + "\"");
}

// Names must differ within a run. The built-in robot takes part in this check under the name
// "builtin", so a second --builtin, or a --robot of that name beside it, is refused too.
void AddRobot(TRunCommand& c, TRobotEntry r) {
  for (const TRobotEntry& o : c.req.robots)
    if (o.name == r.name) Bad("two robots are named \"" + r.name + "\"");
  c.req.robots.push_back(std::move(r));
}

// Sets the defaults, then lets the arguments replace them from left to right. Of a repeated
// single-valued option the last one counts, while robots, recipes, paths and the --box-ro and
// --box-env values add up. The paths and recipes are only collected here, not opened.
TRunCommand ParseRun(const std::vector<std::string>& args) {
  TRunCommand c;
  TRunSettings& s = c.req.settings;
  s.moveMs = 10000;
  s.firstMoveMs = 30000;
  // hardware_concurrency may return 0 when the number is not known, and at least one worker is
  // needed.
  c.req.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  c.req.dir = "arena-out";
  // Starts at 1 because args[0] is the command's own name.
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
    } else if (a == "--max-mem") {
      s.maxMemMb = int(ParseInteger(a, ValueOf(args, i), 0, 1 << 20));
    } else if (a == "--box") {
      c.box = ParseBoxMode(ValueOf(args, i));
    } else if (a == "--box-ro") {
      c.boxRo.push_back(ValueOf(args, i));
    } else if (a == "--box-env") {
      c.boxEnv.push_back(ValueOf(args, i));
    } else if (a == "--max-processes") {
      c.maxProcesses = int(ParseInteger(a, ValueOf(args, i), 0, 1 << 20));
    } else if (a == "--robot-output-cap") {
      c.req.outputCap = ParseInteger(a, ValueOf(args, i), 0, int64_t(1) << 40);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // This branch must stay behind all the known options. A lone "-" and an empty argument do
      // not come here: they count as paths.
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
  // Slashes at the end go first, else "a/b/" would give "a/b" instead of "a". The size test keeps
  // the root itself: "/" stays "/".
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // With no slash the folder is the working one: "out" gives ".". A slash at the very front must
  // give "/", since the part before it is empty: "/out" gives "/".
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// The box's environment beyond its own: each --box-env NAME=VALUE as it is, each NAME with its
// value here.
std::vector<std::string> BoxEnvironment(const std::vector<std::string>& names) {
  std::vector<std::string> env;
  for (const std::string& n : names) {
    if (n.find('=') != std::string::npos) {
      // An equals sign in front would leave the variable without a name. "NAME=" passes and sets
      // an empty value.
      if (n[0] == '=') Bad("--box-env needs NAME or NAME=VALUE, not \"" + n + "\"");
      env.push_back(n);
      continue;
    }
    // A variable that is not set refuses the run instead of being left out, so the user learns of
    // it before the games and not from a robot that misbehaves.
    const char* value = std::getenv(n.c_str());
    if (!value) Bad("--box-env " + n + ": no such variable in this environment");
    env.push_back(n + "=" + value);
  }
  return env;
}

// What no robot's box may show: the labyrinths (as named and each file), the run's output, the
// working folder and the home folders.
std::vector<platform::TSecret> RunSecrets(const TRunCommand& c) {
  std::vector<platform::TSecret> secrets = platform::StandardSecrets();
  for (const std::string& p : c.paths) secrets.push_back({p, "the labyrinths", false});
  // Only a labyrinth of kind "file" has a name that is a path to hide. The files found in a
  // directory are listed one by one beside the directory itself.
  for (const TLabyrinth& lab : c.req.labs)
    if (lab.kind == "file") secrets.push_back({lab.name, "the labyrinth", false});
  secrets.push_back({c.req.dir, "the run's output", true});
  return secrets;
}

// Gives every external robot its box, unless the boxes are off or cannot be made here: 0, or
// NoBoxStatus when --box on cannot be kept.  A robot whose box would show what it must not (a
// labyrinth, the run's output, another robot's folder) refuses the run as a bad command line.
int GiveBoxes(TRunCommand& c, FILE* err) {
  const bool external = std::any_of(c.req.robots.begin(), c.req.robots.end(),
                                    [](const TRobotEntry& r) { return !r.builtin; });
  // With only the built-in robot, or with --box off, the machine is not even asked whether it can
  // make boxes, so no warning appears.
  if (c.box == TBoxMode::off || !external) return 0;
  const std::string reason = platform::BoxUnavailableReason();
  if (!reason.empty() && c.box == TBoxMode::on) {
    std::fprintf(err, "%s: --box on: no box for the robots can be made here: %s\n", Program,
                 reason.c_str());
    return NoBoxStatus;
  }
  // Here the mode can only be automatic. The entries keep their null box, and PlayExternal then
  // seats the robot in the sandbox alone.
  if (!reason.empty()) {
    std::fprintf(err,
                 "%s: warning: the robots run without a box (%s); --box off runs so "
                 "without this warning, --box on refuses\n",
                 Program, reason.c_str());
    return 0;
  }
  platform::TBoxSettings settings;
  settings.env = BoxEnvironment(c.boxEnv);
  settings.maxProcesses = c.maxProcesses;
  // One view per robot, under the same index as req.robots; the built-in robot's stays empty. All
  // views are planned in this first pass because the second compares each robot's view with those
  // of all the others.
  std::vector<platform::TBoxView> views(c.req.robots.size());
  for (size_t i = 0; i < c.req.robots.size(); ++i) {
    const TRobotEntry& r = c.req.robots[i];
    std::string why;
    if (!r.builtin) views[i] = platform::PlanBoxView(r.words, c.boxRo, why);
    if (!why.empty()) Bad("--robot " + r.name + ": " + why);
  }
  const std::vector<platform::TSecret> secrets = RunSecrets(c);
  for (size_t i = 0; i < c.req.robots.size(); ++i) {
    TRobotEntry& r = c.req.robots[i];
    if (r.builtin) continue;
    // Another robot's folders, unless this robot shows them as its own too.
    std::vector<platform::TSecret> hidden = secrets;
    // Adds to the common secrets what the other robots' boxes show. If robot a shows /a and
    // /tools, and robot b shows /b and /tools, then only /b is hidden from a. Without the
    // exception for shared folders, two robots that start from the same folder could not play in
    // one run.
    for (size_t k = 0; k < c.req.robots.size(); ++k)
      for (const platform::TShownPath& o : views[k].shown) {
        if (k == i || c.req.robots[k].builtin || o.reason == "the system") continue;
        // Folders count as the same only when their source paths are equal as text.
        const bool own =
            std::any_of(views[i].shown.begin(), views[i].shown.end(),
                        [&](const platform::TShownPath& s) { return s.source == o.source; });
        if (!own)
          hidden.push_back({o.source, "robot " + c.req.robots[k].name + "'s folder", false});
      }
    const std::string refusal = platform::CheckBoxHides(views[i], hidden);
    if (!refusal.empty()) Bad("--robot " + r.name + ": " + refusal);
    // The view is copied, not moved: later rounds of the loop still read views[i].shown to hide
    // this robot's folders from the others.
    r.box = std::make_shared<TRobotBox>(TRobotBox{views[i], settings});
  }
  return 0;
}

int DoRun(const std::vector<std::string>& args, FILE* out, FILE* err) {
  // Gives 2 for bad input, NoBoxStatus when a required box cannot be made, 1 when the games or the
  // summary fail, else 0. Lost games of a robot do not change the status.
  TRunCommand c = ParseRun(args);
  std::string why;
  const TStartsSetting starts{c.req.settings.starts, c.req.settings.seed};
  for (const std::string& p : c.paths)
    if (!AddLabyrinthPath(p, starts, c.req.labs, why)) Bad(why);
  for (const std::string& g : c.gens)
    if (!AddGenerated(g, starts, c.req.labs, why)) Bad("--gen " + g + ": " + why);
  std::string repeated;
  // Runs after both the paths and the recipes are added, so that a labyrinth reached in two ways,
  // such as by its file and by its directory, is found. Repeats are reported but are no error.
  if (const int n = DropRepeatedLabyrinths(c.req.labs, repeated))
    std::fprintf(err, "%s: %d labyrinth%s named more than once (%s%s) played once\n", Program, n,
                 n == 1 ? "" : "s", repeated.c_str(), n == 1 ? "" : ", ...");
  // Needs the complete req.labs, from which RunSecrets takes the files to hide.
  if (const int status = GiveBoxes(c, err)) return status;
  c.req.progress = err;
  // Asks about the stream that progress goes to, not about standard output, which may well be
  // redirected while messages still reach a terminal.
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
  // Uses the store that RunGames handed over, which spares reading the results back from disk. It
  // is dereferenced without a test, so RunGames must set it whenever it returns true.
  return WriteSummaryOf(*store, out, err);
}

int DoMerge(const std::vector<std::string>& args, FILE* out, FILE* err) {
  std::vector<std::string> dirs;
  std::string outDir = "arena-merged";
  // Directories and --out may come in any order; each argument that is not an option is one more
  // run to join.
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
  // Looks at the folder in which the output stands, not at the output directory itself, and does
  // so before MergeRuns writes anything.
  WarnOfForeignFolder(ParentFolder(outDir), err);
  if (!MergeRuns(dirs, outDir, err, why)) {
    std::fprintf(err, "%s: %s\n", Program, why.c_str());
    return 1;
  }
  // MergeRuns hands back no store, so the summary is made by reading the merged directory again.
  return WriteSummaryOf(outDir, out, err);
}

int DoReport(const std::vector<std::string>& args, FILE* out, FILE* err) {
  // Exactly the command and one directory: report takes no options.
  if (args.size() != 2) Bad("report needs one directory");
  // The report writes the summary into DIR and the games' pages into DIR/logs, as a run does.
  for (const std::string& d : {args[1], LogsDir(args[1])}) WarnOfForeignFolder(d, err);
  return WriteSummaryOf(args[1], out, err);
}

}  // namespace

// A warning line when the directory holds fewer games than its plan: a run that was stopped
// before its end, or a merge without some shards or of shards that were stopped.
void WarnOfMissingGames(const TResultStore& store, FILE* err) {
  const TRunPlan& plan = store.Settings().plan;
  const size_t held = store.Results().size();
  // A negative plan.games gives no warning, as there is then no number to compare with. The cast
  // keeps the comparison signed.
  if (plan.games < 0 || int64_t(held) >= plan.games) return;
  // A merged count of 0 marks a directory that a run filled itself, where running again plays the
  // rest; for a merged one that advice would not help.
  if (plan.merged == 0) {
    std::fprintf(err,
                 "%s: warning: %s holds %zu of its %lld games: the run is unfinished; run it "
                 "again with the same arguments to play the rest\n",
                 Program, store.Dir().c_str(), held, (long long)plan.games);
    return;
  }
  // With 2 of 4 shards joined the reason reads "2 of its 4 shards are missing", with 3 of 4 "1 of
  // its 4 shards is missing". When all are joined and games still lack, the gap must lie within a
  // shard.
  const std::string why = plan.merged < plan.mergedOf
                              ? std::to_string(plan.mergedOf - plan.merged) + " of its " +
                                    std::to_string(plan.mergedOf) + " shards " +
                                    (plan.mergedOf - plan.merged == 1 ? "is" : "are") + " missing"
                              : "a shard it joins is unfinished";
  std::fprintf(err, "%s: warning: %s holds %zu of the run's %lld games: %s\n", Program,
               store.Dir().c_str(), held, (long long)plan.games, why.c_str());
}

// Reads the store from disk and leaves the rest to the overload below, so a directory that cannot
// be read ends with status 1 before any summary is written.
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
  // Missing games only warn: the summary is still written from what is there, and the status stays
  // 0.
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

// The defaults in this text are typed by hand. When one changes in ParseRun, DoMerge, TRunSettings
// or platform::DefaultBoxProcesses, it must be changed here as well.
const char* ArenaUsage() {
  return "usage: tavrik-arena run [--robot NAME=COMMAND]... [--builtin] LABYRINTHS...\n"
         "                        [--gen RECIPE]... [--starts N] [--seed S] [-j N] [--out DIR]\n"
         "                        [--max-moves N] [--max-cpu SECONDS] [--move-ms N]\n"
         "                        [--first-move-ms N] [--max-mem MB] [--shard I/N]\n"
         "                        [--box auto|on|off] [--box-ro DIR]... [--box-env NAME]...\n"
         "                        [--max-processes N] [--robot-output-cap BYTES]\n"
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
         "  --max-mem MB          the robot's memory, in its box the whole box's, else each of\n"
         "                        its processes' address space (default 0: no limit)\n"
         "The robot's box (docs/sandbox.md):\n"
         "  --box auto|on|off     run every external robot in a box of its own: its own network\n"
         "                        (only the game's port), files (the system's and its own, read-\n"
         "                        only), processes and limits.  auto (default): where this\n"
         "                        machine allows it, else with a warning without; on: refuse to\n"
         "                        run without it\n"
         "  --box-ro DIR          show folder DIR in every box too, read-only (the folders of\n"
         "                        the files that a robot's command names are shown anyway)\n"
         "  --box-env NAME        give variable NAME (or NAME=VALUE) to every boxed robot\n"
         "  --max-processes N     processes of a box at once (default 256; 0: no limit)\n"
         "  --robot-output-cap BYTES  what an external robot prints, kept per game beside its\n"
         "                        log (default 1048576); the rest is counted and dropped\n"
         "Work:\n"
         "  -j N                  games at once (default: the number of cores)\n"
         "  --shard I/N           play only share I (0 .. N-1) of N of the games; N such runs,\n"
         "                        merged, play each game exactly once\n"
         "\n"
         "Exit status: 0 done; 1 the run could not be done (see the message); 2 bad command line\n"
         "or labyrinth (also a robot's box that would show a labyrinth or the run's output); 3 an\n"
         "internal error; 4 --box on, and no box can be made here.\n";
}

int ArenaMain(const std::vector<std::string>& args, FILE* out, FILE* err) {
  try {
    // Must come before the first use of args[0].
    if (args.empty()) Bad("a command is needed: run, merge or report (see --help)");
    // Help wins wherever it stands, even in the place of an option's value: "run --out -h" prints
    // the text, starts nothing and returns 0.
    for (const std::string& a : args)
      if (a == "-h" || a == "--help") {
        std::fputs(ArenaUsage(), out);
        return 0;
      }
    if (args[0] == "run") return DoRun(args, out, err);
    if (args[0] == "merge") return DoMerge(args, out, err);
    if (args[0] == "report") return DoReport(args, out, err);
    Bad("unknown command " + Quoted(args[0]) + " (run, merge or report)");
  } catch (const TUsageError& e) {
    // Only usage errors are turned into a status here; any other exception passes on to the
    // caller.
    std::fprintf(err, "%s: %s\n", Program, e.what.c_str());
    return 2;
  }
}

}  // namespace arena
