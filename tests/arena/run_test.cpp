// tavrik-arena as a person runs it: whole runs of the built-in robot, resumed after a kill,
// split into shards and merged.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "arena/run.h"
#include "platform/file.h"
#include "tests/arena/support.h"

namespace {

using arenatest::Arena;
using arenatest::DeterministicResults;
using arenatest::LabText;
using arenatest::ReadFile;
using arenatest::ReadResults;
using arenatest::TTempDir;
using arenatest::WriteFile;

// A w x h floor with inner walls in a fixed pattern, one exit on the east side and the start
// in the north-west corner.
std::string Floor(int w, int h, int vis, int salt) {
  // Begins as all floor; the loops then overwrite cells.
  std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The border wins over the pattern, and '#' wins over 'B' where both match. With salt 0,
      // cell (3, 6) gives 21 + 78 = 99, a multiple of 11, so it becomes '#'. Columns 1 and 2 stay
      // free of both, which keeps the start from being shut in at once.
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        rows[size_t(y)][size_t(x)] = 'Z';
      else if ((x * 7 + y * 13 + salt) % 11 == 0 && x > 2)
        rows[size_t(y)][size_t(x)] = '#';
      else if ((x * 5 + y * 3 + salt) % 23 == 0 && x > 2)
        rows[size_t(y)][size_t(x)] = 'B';
    }
  // Replaces a border wall, so it has to come after the loops. A height of 9 puts the exit in row
  // 4.
  rows[size_t(h / 2)][size_t(w - 1)] = 'x';
  rows[1][1] = '>';
  return LabText(rows, vis);
}

// Labyrinth files lab0.lab .. in "dir".
void WriteLabs(const std::string& dir, int n, int w, int h) {
  mkdir(dir.c_str(), 0777);
  // Width cycles through three values, the third board number through 3 to 6, and the index serves
  // as salt, so neighbouring files differ.
  for (int i = 0; i < n; ++i)
    WriteFile(dir + "/lab" + std::to_string(i) + ".lab", Floor(w + i % 3, h, 3 + i % 4, i));
}

// The Move lines of a game log.
std::vector<std::string> MovesOf(const std::string& log) {
  std::vector<std::string> moves;
  size_t at = 0;
  // The leading line feed in the pattern limits matches to the beginning of a line.
  while ((at = log.find("\nMove ", at)) != std::string::npos) {
    const size_t end = log.find('\n', at + 1);
    moves.push_back(log.substr(at + 1, end - at - 1));
    // Stops on the line feed, not after it, because that same byte opens the match for a Move line
    // directly below. If the log ends without a line feed, this is npos and the next search ends
    // the loop.
    at = end;
  }
  return moves;
}

TEST(Run, TheBuiltinRobotPlaysAsInTheLocalGame) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 3, 14, 9);
  const auto run =
      Arena({"run", "--builtin", "labs", "--starts", "3", "-j", "3", "--out", "out"}, tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(results.size(), 12u);
  for (const auto& [key, r] : results) {
    // The same start as a marked file, played by the local game.
    TBoard b(r.labyrinth == "labs/lab0.lab" ? tmp.File("labs/lab0.lab") : tmp.File(r.labyrinth));
    b.SetStart(r.x, r.y, r.dir);
    const std::string labFile = tmp.File("start.lab");
    FILE* f = std::fopen(labFile.c_str(), "w");
    b.Save(f);
    std::fclose(f);
    const auto local = arenatest::RunProgram({TAVRIK_EXE, labFile}, tmp.Path());
    ASSERT_EQ(local.status, 0) << local.err;
    const std::string localLog = ReadFile(tmp.File("gameLog.txt"));
    const std::string arenaLog = ReadFile(tmp.File("out/" + r.log));
    EXPECT_EQ(MovesOf(arenaLog), MovesOf(localLog)) << key;
    EXPECT_EQ(r.Won(), localLog.find("\nWon ") != std::string::npos) << key;
    EXPECT_NE(local.out.find("totalCost = " + std::to_string(r.stats.TotalCost()) + ";"),
              std::string::npos)
        << key;
    // The arena's log is the server's: the local log, then the counters.
    EXPECT_EQ(arenaLog.compare(0, localLog.size(), localLog), 0) << key;
    EXPECT_NE(arenaLog.find("\nStats TotalCost " + std::to_string(r.stats.TotalCost()) + "\n"),
              std::string::npos);
  }
  for (const char* file : {"summary.csv", "report.html", "arena.json"})
    EXPECT_FALSE(ReadFile(tmp.File(std::string("out/") + file)).empty()) << file;
  EXPECT_NE(run.out.find("\n1    builtin "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 12  12 100.0 "), std::string::npos) << run.out;
}

TEST(Run, AKilledRunResumesToTheResultsOfAnUninterruptedOne) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 4, 50, 35);
  const std::vector<std::string> args = {"run", "--builtin", "labs", "--starts", "40", "-j", "2"};
  auto whole = args;
  whole.insert(whole.end(), {"--out", "whole"});
  ASSERT_EQ(Arena(whole, tmp.Path()).status, 0);
  const auto expected = DeterministicResults(tmp.File("whole"));
  ASSERT_EQ(expected.size(), 4u * 41);

  // Kill it with SIGKILL twice at different points, then let it finish.
  auto part = args;
  part.insert(part.begin(), TAVRIK_ARENA_EXE);
  part.insert(part.end(), {"--out", "part"});
  for (const size_t killAt : {size_t(10), size_t(80)}) {
    const int pid = arenatest::StartProgram(part, tmp.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      const std::string text = ReadFile(tmp.File("part/results.jsonl"));
      if (size_t(std::count(text.begin(), text.end(), '\n')) >= killAt ||
          std::chrono::steady_clock::now() > deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed; make it longer";
  }
  const std::string before = ReadFile(tmp.File("part/results.jsonl"));
  ASSERT_LT(size_t(std::count(before.begin(), before.end(), '\n')), expected.size());
  const auto resumed =
      Arena(part = std::vector<std::string>(part.begin() + 1, part.end()), tmp.Path());
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(DeterministicResults(tmp.File("part")), expected);
  // Every game exactly once: the reader refuses a repeated game, and the line count agrees.
  const std::string after = ReadFile(tmp.File("part/results.jsonl"));
  EXPECT_EQ(size_t(std::count(after.begin(), after.end(), '\n')), expected.size());
  // Run again: nothing is left to play.
  const auto again = Arena(part, tmp.Path());
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("164 there before, 0 played now"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(tmp.File("part/results.jsonl")), after);
}

TEST(Run, ShardsMergeIntoTheSingleRun) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 5, 12, 8);
  const std::vector<std::string> args = {"run", "--builtin", "labs", "--starts",
                                         "6",   "--seed",    "9"};
  auto single = args;
  single.insert(single.end(), {"--out", "single"});
  ASSERT_EQ(Arena(single, tmp.Path()).status, 0);
  std::vector<std::string> merge = {"merge"};
  size_t played = 0;
  for (int i = 0; i < 3; ++i) {
    auto shard = args;
    const std::string dir = "shard" + std::to_string(i);
    shard.insert(shard.end(), {"--shard", std::to_string(i) + "/3", "--out", dir});
    ASSERT_EQ(Arena(shard, tmp.Path()).status, 0);
    played += ReadResults(tmp.File(dir)).size();
    merge.push_back(dir);
  }
  EXPECT_EQ(played, 35u) << "the shards partition the games";
  // More shards than games: a shard without any says so.
  auto empty = args;
  empty.insert(empty.end(), {"--shard", "40/41", "--out", "empty"});
  const auto none = Arena(empty, tmp.Path());
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("tavrik-arena: 0 games in empty: 0 there before, 0 played now\n"),
            std::string::npos)
      << none.err;
  merge.insert(merge.end(), {"--out", "merged"});
  const auto merged = Arena(merge, tmp.Path());
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err.rfind("tavrik-arena: 35/35 games, ", 0), 0u) << merged.err;
  EXPECT_EQ(DeterministicResults(tmp.File("merged")), DeterministicResults(tmp.File("single")));
  for (const auto& [key, r] : ReadResults(tmp.File("merged")))
    EXPECT_FALSE(ReadFile(tmp.File("merged/" + r.log)).empty()) << r.log;

  // Refused: a shard twice, shards of other settings, a directory that already holds a run.
  const auto twice = Arena({"merge", "shard0", "shard0", "--out", "m2"}, tmp.Path());
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("shard0 is shard 0 a second time"), std::string::npos) << twice.err;
  auto other = args;
  other.insert(other.end(), {"--max-moves", "10", "--shard", "1/3", "--out", "other"});
  ASSERT_EQ(Arena(other, tmp.Path()).status, 0);
  const auto mixed = Arena({"merge", "shard0", "other", "--out", "m3"}, tmp.Path());
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("different settings (max_moves 100000 vs 10)"), std::string::npos)
      << mixed.err;
  const auto dup = Arena({"merge", "single", "shard1", "--out", "m4"}, tmp.Path());
  EXPECT_EQ(dup.status, 1);
  EXPECT_NE(dup.err.find("split the games into different numbers of shards"), std::string::npos)
      << dup.err;
  const auto exists = Arena({"merge", "shard0", "--out", "merged"}, tmp.Path());
  EXPECT_EQ(exists.status, 1);
  EXPECT_NE(exists.err.find("merged holds a run already"), std::string::npos) << exists.err;
}

// A shard comes from a machine the merge does not control: a log that is a link (to a file
// outside the shard), a logs folder that is a link, or a special file refuses the shard, and a
// merge that stops leaves no output at all.
TEST(Run, AMergeCopiesOnlyTheShardsOwnFilesAndPublishesOnlyWhole) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 2, 10, 7);
  WriteFile(tmp.File("victim"), "secret\n");
  const std::vector<std::string> args = {"run", "--builtin", "labs", "--starts", "1"};
  for (const char* shard : {"0", "1"}) {
    auto a = args;
    a.insert(a.end(), {"--shard", std::string(shard) + "/2", "--out", std::string("s") + shard});
    ASSERT_EQ(Arena(a, tmp.Path()).status, 0);
  }
  const auto logOf = [&](const std::string& shard) {
    return tmp.File(shard + "/" + ReadResults(tmp.File(shard)).begin()->second.log);
  };
  const std::string log = logOf("s1"), saved = ReadFile(log);
  const auto refused = [&](const std::string& what) {
    const auto r = Arena({"merge", "s0", "s1", "--out", "m"}, tmp.Path());
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tmp.File("m"))) << what;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path());
    EXPECT_TRUE(left.empty()) << left.front();
  };
  std::filesystem::remove(log);
  std::filesystem::create_symlink(tmp.File("victim"), log);
  refused("s1/" + log.substr(log.find("logs/")) +
          " is not a regular file of the shard (a symbolic link); merge copies only the shard's "
          "own files");
  std::filesystem::remove(log);
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  refused("(a special file)");
  std::filesystem::remove(log);
  WriteFile(log, saved);
  std::filesystem::rename(tmp.File("s1/logs"), tmp.File("elsewhere"));
  std::filesystem::create_directory_symlink(tmp.File("elsewhere"), tmp.File("s1/logs"));
  refused("s1/logs is not a folder of the shard (a symbolic link or a file)");
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");

  // One shard of two: the merge and every report after it say that games are missing.
  const auto half = Arena({"merge", "s0", "--out", "m"}, tmp.Path());
  ASSERT_EQ(half.status, 0) << half.err;
  EXPECT_NE(half.err.find("tavrik-arena: warning: 1 of 2 shards merged; missing: 1\n"),
            std::string::npos)
      << half.err;
  const size_t held = ReadResults(tmp.File("m")).size();
  const auto report = Arena({"report", "m"}, tmp.Path());
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.err.rfind("tavrik-arena: warning: m holds " + std::to_string(held) +
                                 " of the run's 4 games: 1 of its 2 shards is missing\n",
                             0),
            0u)
      << report.err;
}

// A merge stopped by Ctrl-C or a kill leaves its hidden build folder, a copy of the logs it had
// come to: the next merge into the same --out removes it, but not the folder of a merge still at
// work (which holds its records locked) nor anything else.
TEST(Run, AMergeRemovesWhatAStoppedMergeIntoTheSameOutLeft) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 2, 10, 7);
  for (const char* shard : {"0", "1"})
    ASSERT_EQ(Arena({"run", "--builtin", "labs", "--shard", std::string(shard) + "/2", "--out",
                     std::string("s") + shard},
                    tmp.Path())
                  .status,
              0);
  const auto build = [&](const std::string& name) {
    std::filesystem::create_directories(tmp.File(name + "/logs"));
    WriteFile(tmp.File(name + "/results.jsonl"), "");
    WriteFile(tmp.File(name + "/logs/a.log"), "copied\n");
    return tmp.File(name);
  };
  const std::string stopped = build(".m.tmp-0123456789abcdef");
  const std::string working = build(".m.tmp-fedcba9876543210");
  const std::string other = build(".mm.tmp-0123456789abcdef");
  const platform::TFd lock(::open((working + "/results.jsonl").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
  const auto merged = Arena({"merge", "s0", "s1", "--out", "m"}, tmp.Path());
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_FALSE(std::filesystem::exists(stopped));
  EXPECT_TRUE(std::filesystem::exists(working + "/logs/a.log"));
  EXPECT_TRUE(std::filesystem::exists(other + "/logs/a.log"));
  EXPECT_EQ(ReadResults(tmp.File("m")).size(), 2u);
}

// A run stopped before its end looks like one that ended unless the report says so.
TEST(Run, AReportSaysWhenARunIsUnfinished) {
  TTempDir tmp;
  WriteFile(tmp.File("a.lab"), Floor(10, 7, 3, 1));
  ASSERT_EQ(
      Arena({"run", "--builtin", "a.lab", "--starts", "2", "--out", "out"}, tmp.Path()).status, 0);
  const auto whole = Arena({"report", "out"}, tmp.Path());
  EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
  const std::string text = ReadFile(tmp.File("out/results.jsonl"));
  WriteFile(tmp.File("out/results.jsonl"), text.substr(0, text.find('\n') + 1));
  const auto part = Arena({"report", "out"}, tmp.Path());
  EXPECT_EQ(part.status, 0) << part.err;
  EXPECT_EQ(part.err.rfind("tavrik-arena: warning: out holds 1 of its 3 games: the run is "
                           "unfinished; run it again with the same arguments to play the rest\n",
                           0),
            0u)
      << part.err;
}

TEST(Run, ARunContinuesOnlyWithItsOwnSettingsAndGames) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 2, 10, 7);
  ASSERT_EQ(Arena({"run", "--builtin", "labs", "--out", "out"}, tmp.Path()).status, 0);
  const auto limits =
      Arena({"run", "--builtin", "labs", "--max-moves", "5", "--out", "out"}, tmp.Path());
  EXPECT_EQ(limits.status, 1);
  EXPECT_NE(limits.err.find("out holds a run with other settings (max_moves 100000 vs 5"),
            std::string::npos)
      << limits.err;
  const auto fewer = Arena({"run", "--builtin", "labs/lab0.lab", "--out", "out"}, tmp.Path());
  EXPECT_EQ(fewer.status, 1);
  EXPECT_NE(fewer.err.find("out holds games that this run does not play"), std::string::npos)
      << fewer.err;
  // More games are fine: the run adds them.
  const auto more =
      Arena({"run", "--builtin", "labs", "--starts", "0", "--out", "out"}, tmp.Path());
  EXPECT_EQ(more.status, 0) << more.err;
}

// A file named twice, a file beside its directory and overlapping seed ranges: each game once.
TEST(Run, ALabyrinthNamedTwiceIsPlayedOnce) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 2, 10, 7);
  // The directory in the second case already brings in lab1.lab. In the third, seeds 1 to 3 and 2
  // to 4 share 2 and 3, leaving four labyrinths.
  const struct {
    std::vector<std::string> labyrinths;
    size_t games;
  } cases[] = {
      {{"labs/lab0.lab", "labs/lab0.lab"}, 1},
      {{"labs", "labs/lab1.lab"}, 2},
      {{"--gen", "maze:size=9x9,seeds=1-3", "--gen", "maze:size=9x9,seeds=2-4"}, 4},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case needs a directory of its own, because a run refuses one that holds games it does
    // not play.
    const std::string out = "out" + std::to_string(n++);
    std::vector<std::string> args = {"run", "--builtin", "--out", out};
    args.insert(args.end(), c.labyrinths.begin(), c.labyrinths.end());
    const auto run = Arena(args, tmp.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    // A repetition is mentioned on the error stream but does not make the run fail.
    EXPECT_NE(run.err.find("named more than once"), std::string::npos) << run.err;
    EXPECT_EQ(ReadResults(tmp.File(out)).size(), c.games) << out;
  }
}

TEST(Run, EveryGameHasItsLogOrIsNotRecorded) {
  TTempDir tmp;
  // A name as long as a file name may be still gives its game a log.
  const std::string longName = "labs/" + std::string(240, 'n') + ".lab";
  // Comes first because it creates the directory that the long file goes into.
  WriteLabs(tmp.File("labs"), 1, 10, 7);
  WriteFile(tmp.File(longName), Floor(11, 8, 3, 5));
  const auto run = Arena({"run", "--builtin", "labs", "--out", "out"}, tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(results.size(), 2u);
  for (const auto& [key, r] : results)
    EXPECT_FALSE(ReadFile(tmp.File("out/" + r.log)).empty()) << key;

  // A log that cannot be written (here a folder stands in its place) stops the run with the
  // reason, and its game stays to be played by the next run.
  const arena::TGameResult& lost = results.begin()->second;
  ASSERT_EQ(mkdir(tmp.File("again").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(tmp.File("again/logs").c_str(), 0777), 0);
  // Opening a folder for writing fails even for a privileged user, unlike a file with its write
  // permission removed.
  ASSERT_EQ(mkdir(tmp.File("again/" + lost.log).c_str(), 0777), 0);
  const auto failed = Arena({"run", "--builtin", "labs", "--out", "again"}, tmp.Path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("tavrik-arena: cannot write the game log again/" + lost.log + ": "),
            std::string::npos)
      << failed.err;
  // Other games may or may not have been recorded before the stop; only the one without a log must
  // be absent.
  EXPECT_EQ(ReadResults(tmp.File("again")).count(lost.Key()), 0u);
  // Works only on an empty folder, so it also shows that nothing was put inside. With it gone, the
  // next run can write the log there.
  ASSERT_EQ(rmdir(tmp.File("again/" + lost.log).c_str()), 0);
  const auto mended = Arena({"run", "--builtin", "labs", "--out", "again"}, tmp.Path());
  ASSERT_EQ(mended.status, 0) << mended.err;
  EXPECT_EQ(ReadResults(tmp.File("again")).size(), 2u);
}

// Games played side by side each count the built-in robot's own processor time, not that of
// the whole process: together they cannot have used more than the process did.
TEST(Run, TheBuiltinRobotsProcessorTimeIsItsOwnGamesOnly) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 4, 50, 35);
  rusage before{}, after{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &before), 0);
  const auto run =
      Arena({"run", "--builtin", "labs", "--starts", "10", "-j", "4", "--out", "out"}, tmp.Path());
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &after), 0);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  const double process = seconds(after.ru_utime) - seconds(before.ru_utime) +
                         seconds(after.ru_stime) - seconds(before.ru_stime);
  double games = 0;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(results.size(), 44u);
  for (const auto& [key, r] : results) games += r.cpuSeconds;
  EXPECT_GT(games, 0);
  // The records keep microseconds: each may be rounded up by half of one.
  EXPECT_LE(games, process + 1e-6 * double(results.size())) << process;
}

// Whatever name a robot may have, its records read back: a run after it finds them all and
// plays nothing again, and the report counts them.
TEST(Run, EveryRobotNameKeepsItsRecords) {
  TTempDir tmp;
  WriteFile(tmp.File("a.lab"), Floor(10, 7, 3, 1));
  std::vector<std::string> args = {"run", "a.lab", "--out", "out"};
  for (const std::string& name :
       {std::string(".dot"), std::string(".."), std::string("a+b"), std::string(64, 'r')})
    args.insert(args.end(), {"--robot", name + "=/bin/true"});
  const auto first = Arena(args, tmp.Path());
  ASSERT_EQ(first.status, 0) << first.err;
  const auto again = Arena(args, tmp.Path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("4 there before, 0 played now"), std::string::npos) << again.err;
  EXPECT_EQ(ReadResults(tmp.File("out")).size(), 4u);
}

// A labyrinth's name is recorded as UTF-8 text, a Windows-1250 one as its letters, and a run
// after it still finds its games.
TEST(Run, ALabyrinthNameIsRecordedAsUtf8Text) {
  TTempDir tmp;
  const std::string utf8 = "lab-\xc4\x8d\xc5\xa1\xc5\xbe.lab", cp1250 = "lab-\x9e\xe8.lab";
  WriteFile(tmp.File(utf8), Floor(10, 7, 3, 1));
  WriteFile(tmp.File(cp1250), Floor(10, 7, 3, 2));
  const std::vector<std::string> args = {"run", "--builtin", utf8, cp1250, "--out", "out"};
  ASSERT_EQ(Arena(args, tmp.Path()).status, 0);
  const std::string text = ReadFile(tmp.File("out/results.jsonl"));
  EXPECT_NE(text.find("\"labyrinth\":\"" + utf8 + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"labyrinth\":\"lab-\xc5\xbe\xc4\x8d.lab\""), std::string::npos) << text;
  const auto again = Arena(args, tmp.Path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("2 there before, 0 played now"), std::string::npos) << again.err;
}

TEST(Run, GeneratedLabyrinthsArePlayedAndMeasuredAgainstFullKnowledge) {
  TTempDir tmp;
  const auto run =
      Arena({"run", "--builtin", "--gen", "maze:size=15x15,vis=3,seeds=4-6", "--gen",
             "rooms:size=20x12,vis=2,blocks=0.05,seeds=1-2", "--starts", "2", "--out", "out"},
            tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(results.size(), 15u);
  std::set<std::string> names;
  for (const auto& [key, r] : results) {
    names.insert(r.labyrinth);
    EXPECT_TRUE(r.kind == "maze" || r.kind == "rooms") << r.kind;
    EXPECT_EQ(r.labyrinth.rfind(r.kind + ":size=", 0), 0u) << r.labyrinth;
    ASSERT_GT(r.fullCost, 0) << key;
    // Nobody does better than a robot that knows the whole board and plans the same moves.
    if (r.Won()) {
      EXPECT_GE(*r.Ratio(), 1.0) << key;
    }
  }
  EXPECT_EQ(names.size(), 5u);
  EXPECT_TRUE(
      names.count("maze:size=15x15,vis=3,seed=5,algo=dfs,exits=1,blocks=0,"
                  "hidden-walls=0,start=random"))
      << *names.begin();
  const auto bad = Arena({"run", "--builtin", "--gen", "maze:size=2x2"}, tmp.Path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("tavrik-arena: --gen maze:size=2x2: ", 0), 0u) << bad.err;
}

// Log names are predictable: a link planted under one, or under the records' name, is never
// written through.  An output folder that every user may change gets a warning line.
TEST(Run, ARunWritesNoFileThroughAPlantedLink) {
  TTempDir tmp;
  WriteFile(tmp.File("a.lab"), Floor(10, 7, 3, 1));
  WriteFile(tmp.File("victim"), "secret\n");
  const std::vector<std::string> args = {"run", "--builtin", "a.lab", "--out", "out"};
  ASSERT_EQ(Arena(args, tmp.Path()).status, 0);
  std::vector<std::string> logs;
  for (const auto& e : std::filesystem::directory_iterator(tmp.File("out/logs")))
    if (e.path().extension() == ".log") logs.push_back(e.path().string());
  ASSERT_EQ(logs.size(), 1u);
  std::filesystem::remove(tmp.File("out/results.jsonl"));
  std::filesystem::remove(logs[0]);
  std::filesystem::create_symlink(tmp.File("victim"), logs[0]);
  const auto again = Arena(args, tmp.Path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");
  EXPECT_FALSE(std::filesystem::is_symlink(logs[0]));
  EXPECT_NE(ReadFile(logs[0]).find("\nPlayerName "), std::string::npos);

  std::filesystem::remove(tmp.File("out/results.jsonl"));
  std::filesystem::create_symlink(tmp.File("victim"), tmp.File("out/results.jsonl"));
  const auto refused = Arena(args, tmp.Path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "tavrik-arena: out/results.jsonl: a symbolic link, not a file of the run\n");
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");

  std::filesystem::create_directory(tmp.File("open"));
  std::filesystem::permissions(tmp.File("open"), std::filesystem::perms::all);
  const auto open = Arena({"run", "--builtin", "a.lab", "--out", "open"}, tmp.Path());
  EXPECT_EQ(open.status, 0) << open.err;
  EXPECT_EQ(open.err.rfind("tavrik-arena: warning: open is writable by every user (mode 0777 "
                           "without the sticky bit); another user could replace what is written "
                           "there\n",
                           0),
            0u)
      << open.err;
  // A report writes the games' pages into logs/: a logs/ that others may change is named too.
  std::filesystem::permissions(tmp.File("open"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(tmp.File("open/logs"), std::filesystem::perms::all);
  const auto report = Arena({"report", "open"}, tmp.Path());
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.err.rfind("tavrik-arena: warning: open/logs is writable by every user (mode "
                             "0777 without the sticky bit); another user could replace what is "
                             "written there\n",
                             0),
            0u)
      << report.err;
}

// A record whose number does not fit its field, or whose fields disagree, is damage even as the
// last line: the report stops with the file and the line instead of showing a wrapped number.
TEST(Run, AReportRefusesARecordWhoseNumbersDoNotFit) {
  TTempDir tmp;
  WriteFile(tmp.File("a.lab"), Floor(10, 7, 3, 1));
  ASSERT_EQ(
      Arena({"run", "--builtin", "a.lab", "--starts", "1", "--out", "out"}, tmp.Path()).status, 0);
  const std::string results = tmp.File("out/results.jsonl");
  const std::string good = ReadFile(results);
  const size_t last = good.rfind('\n', good.size() - 2) + 1;
  const struct {
    const char* field;
    std::string value;
  } cases[] = {{"moves", "99999999999999999999999"}, {"start", "4294967298"}, {"won", "\"yes\""}};
  for (const auto& c : cases) {
    std::string text = good;
    const std::string key = std::string("\"") + c.field + "\":";
    const size_t at = text.find(key, last) + key.size();
    text.replace(at, text.find_first_of(",}", at) - at, c.value);
    WriteFile(results, text);
    const auto r = Arena({"report", "out"}, tmp.Path());
    EXPECT_EQ(r.status, 1) << c.field << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("out/results.jsonl:2: the field \"" + std::string(c.field) + "\""),
              std::string::npos)
        << r.err;
  }
}

// However many workers play, a run records the same games with the same outcomes, and every game
// it lists gets its pages: files and generated labyrinths, drawn starts, two robots that share
// each start (and its full-knowledge cost).
TEST(Run, ManyWorkersRecordWhatOneRecords) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 3, 12, 8);
  std::vector<std::map<std::string, std::string>> results;
  for (const char* jobs : {"1", "6"}) {
    const std::string out = std::string("out") + jobs;
    const auto run = Arena(
        {"run", "--builtin", "--robot",
         std::string("client=") + TAVRIK_CLIENT_EXE + " {host} {port}", "labs", "--gen",
         "braid:size=13x11,vis=4,blocks=0.1,seeds=1-4", "--starts", "2", "-j", jobs, "--out", out},
        tmp.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    results.push_back(DeterministicResults(tmp.File(out)));
    std::map<std::pair<std::string, int>, int> fullCost;  // by labyrinth and start
    for (const auto& [key, r] : ReadResults(tmp.File(out))) {
      const auto [it, first] = fullCost.insert({{r.labyrinth, r.startIndex}, r.fullCost});
      EXPECT_TRUE(first || it->second == r.fullCost) << key;
      const std::string page = r.log.substr(0, r.log.size() - 4) + ".html";
      EXPECT_TRUE(std::filesystem::exists(tmp.File(out + "/" + page))) << page;
    }
  }
  EXPECT_EQ(results[0].size(), 2u * 3 * (3 + 4));
  EXPECT_EQ(results[0], results[1]);
}

// A labyrinth that holds no game stops the run before anything is written, and the one named is
// the first such in the order given, whichever worker reads it first.
TEST(Run, AFaultyLabyrinthStopsTheRunBeforeItWritesAnything) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"), 6, 10, 7);
  WriteFile(tmp.File("labs/lab3.lab"), "4 3 1\nZZZZ\nZ>.Z\nZZZZ\n");
  WriteFile(tmp.File("labs/lab5.lab"), "3 3 1\nZZZ\nZ?Z\nZZZ\n");
  for (int round = 0; round < 5; ++round) {
    const auto run = Arena({"run", "--builtin", "labs", "--gen", "maze:size=31x31,seeds=1-50", "-j",
                            "8", "--out", "out"},
                           tmp.Path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err,
              "tavrik-arena: labs/lab3.lab: no exit on the border outside the corners "
              "(hasExits)\n");
    EXPECT_FALSE(std::filesystem::exists(tmp.File("out")));
  }
}

TEST(Run, BadInputIsOneLineWithStatusTwo) {
  TTempDir tmp;
  WriteFile(tmp.File("bad.lab"), "3 3 1\nZZZ\nZ?Z\nZZZ\n");
  WriteFile(tmp.File("noexit.lab"), "4 3 1\nZZZZ\nZ>.Z\nZZZZ\n");
  WriteFile(tmp.File("good.lab"), "4 3 1\nZZZZ\nZ>.x\nZZZZ\n");
  const struct {
    std::vector<std::string> args;
    const char* message;
    int status = 2;
  } cases[] = {
      {{}, "a command is needed"},
      {{"play"}, "unknown command \"play\""},
      {{"run", "bad.lab"}, "run needs a robot"},
      {{"run", "--builtin"}, "run needs labyrinths"},
      {{"run", "--builtin", "--builtin", "bad.lab"}, "two robots are named \"builtin\""},
      {{"run", "--builtin", "missing.lab"}, "missing.lab: no such file or directory"},
      {{"run", "--builtin", "good.lab", ""},
       "a labyrinth's name is empty: a labyrinth file or a directory of them was expected"},
      {{"run", "--builtin", "bad.lab"}, "bad.lab:3:2: unknown tile '?' (tiles: "},
      {{"run", "--builtin", "noexit.lab"},
       "noexit.lab: no exit on the border outside the corners (hasExits)"},
      {{"run", "--builtin", "bad.lab", "-j", "0"}, "-j needs a whole number from 1 to 1024"},
      {{"run", "--builtin", "bad.lab", "--shard", "3/3"},
       "--shard I needs a whole number from 0 to 2"},
      {{"run", "--builtin", "bad.lab", "--shard", "1"}, "--shard needs I/N"},
      {{"run", "--builtin", "bad.lab", "--max-cpu", "-1"}, "--max-cpu needs a number of seconds"},
      {{"run", "--robot", "x", "bad.lab"}, "--robot needs NAME=COMMAND"},
      {{"run", "--robot", "a b=ls", "bad.lab"}, "the name \"a b\" must be"},
      {{"run", "--robot", "r=no-such-program-here", "bad.lab"},
       "\"no-such-program-here\" is not found"},
      {{"run", "--robot", "r='x", "bad.lab"}, "--robot r: the quote ' at byte 1 is not closed"},
      {{"run", "--builtin", "bad.lab", "--frobnicate"}, "unknown option --frobnicate"},
      // A value's line feed or control sequence neither breaks the line nor reaches the terminal.
      {{"run", "--builtin", "bad.lab", "-j", "1\n\x1b[2J"},
       "-j needs a whole number from 1 to 1024, not \"1\\x0a\\x1b[2J\""},
      {{"run", "--robot", "r=\x1b]2;x\x07", "bad.lab"},
       "the program \"\\x1b]2;x\\x07\" is not found"},
      {{"play\nnow"}, "unknown command \"play\\x0anow\""},
      {{"report", "nowhere"}, "nowhere/arena.json", 1},
      {{"run", "--builtin", "good.lab", "--out", "good.lab/out"},
       "good.lab/out: Not a directory",
       1},
  };
  for (const auto& c : cases) {
    const auto r = Arena(c.args, tmp.Path());
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("tavrik-arena: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const auto help = Arena({"--help"}, tmp.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: tavrik-arena run"), std::string::npos);
}

}  // namespace
