#include "arena/store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/arena/support.h"

namespace arena {
namespace {

using arenatest::ReadFile;
using arenatest::TTempDir;
using arenatest::WriteFile;

TGameResult Game(const std::string& robot, int start) {
  TGameResult r;
  r.robot = robot;
  r.labyrinth = "a.lab";
  r.digest = "00000000000000aa";
  r.kind = "file";
  r.w = r.h = 5;
  r.vis = 2;
  r.startIndex = start;
  r.cause = TEnding::illegalMove;
  r.message = "Zadel si se v zid.";
  return r;
}

TEST(Store, AppendsRecordsThatAReaderSees) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  auto store = TResultStore::Open(dir, TRunSettings(), err);
  ASSERT_TRUE(store) << err;
  ASSERT_TRUE(store->Append(Game("a", 0), err)) << err;
  ASSERT_TRUE(store->Append(Game("a", 1), err)) << err;
  EXPECT_TRUE(store->Has(Game("a", 1).Key()));
  EXPECT_FALSE(store->Has(Game("b", 1).Key()));
  // The writer is still open here, so records must reach the file with each append and not wait
  // for closing.
  const auto reader = TResultStore::Read(dir, err);
  ASSERT_TRUE(reader) << err;
  ASSERT_EQ(reader->Results().size(), 2u);
  // Results come back in the order they were appended.
  EXPECT_EQ(reader->Results()[1].Key(), Game("a", 1).Key());
}

// The writer's own view of its records is the reader's, measurements rounded as the file holds
// them, so that a summary made from the open store is the one a later report makes.
TEST(Store, TheWritersRecordsAreTheReadersOnes) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  auto store = TResultStore::Open(dir, TRunSettings(), err);
  ASSERT_TRUE(store) << err;
  TGameResult r = Game("a", 0);
  r.wallSeconds = 0.12345678912;
  r.cpuSeconds = 1.0 / 3;
  r.moveMs.p95 = 2.0000004999;
  ASSERT_TRUE(store->Append(r, err)) << err;
  const auto reader = TResultStore::Read(dir, err);
  ASSERT_TRUE(reader) << err;
  ASSERT_EQ(store->Results().size(), 1u);
  ASSERT_EQ(reader->Results().size(), 1u);
  EXPECT_EQ(ResultToJson(store->Results()[0]), ResultToJson(reader->Results()[0]));
  EXPECT_EQ(store->Results()[0].wallSeconds, reader->Results()[0].wallSeconds);
  EXPECT_NE(store->Results()[0].wallSeconds, r.wallSeconds);
}

TEST(Store, ATornLastLineIsCutOffAndTheGameCanBeWrittenAgain) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  {
    auto store = TResultStore::Open(dir, TRunSettings(), err);
    ASSERT_TRUE(store) << err;
    ASSERT_TRUE(store->Append(Game("a", 0), err));
  }
  const std::string good = ReadFile(ResultsPath(dir));
  const std::string second = ResultToJson(Game("a", 1)) + "\n";
  // A kill can leave any prefix of the next line; a whole line without its line feed counts as
  // torn too, since the write that carried it did not finish.
  for (const size_t cut : {size_t(1), second.size() / 2, second.size() - 1}) {
    WriteFile(ResultsPath(dir), good + second.substr(0, cut));
    auto store = TResultStore::Open(dir, TRunSettings(), err);
    ASSERT_TRUE(store) << err;
    EXPECT_TRUE(store->HadTornLine());
    EXPECT_EQ(store->Results().size(), 1u);
    // The torn part is removed from the file itself, not just skipped in memory, or the next
    // append would be glued to it.
    EXPECT_EQ(ReadFile(ResultsPath(dir)), good);
    ASSERT_TRUE(store->Append(Game("a", 1), err)) << err;
    EXPECT_EQ(ReadFile(ResultsPath(dir)), good + second);
  }
}

TEST(Store, RefusesDamageOtherSettingsAndRepeatedGames) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  ASSERT_TRUE(TResultStore::Open(dir, TRunSettings(), err)) << err;
  const std::string a = ResultToJson(Game("a", 0)) + "\n", b = ResultToJson(Game("b", 0)) + "\n";

  WriteFile(ResultsPath(dir), a + "garbage\n" + b);
  EXPECT_FALSE(TResultStore::Open(dir, TRunSettings(), err));
  EXPECT_NE(err.find("results.jsonl:2:"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(ResultsPath(dir)), a + "garbage\n" + b) << "damage is left for a person";

  WriteFile(ResultsPath(dir), a + b + a);
  EXPECT_FALSE(TResultStore::Open(dir, TRunSettings(), err));
  EXPECT_NE(err.find("results.jsonl:3: the game a on \"a.lab\" from start 0 is recorded twice"),
            std::string::npos)
      << err;
  // The labyrinth's name of a record may hold any bytes: the message quotes it, so that it cannot
  // steer the terminal.
  TGameResult escape = Game("a", 0);
  escape.labyrinth = "\x1b]2;owned\x07.lab";
  WriteFile(ResultsPath(dir), ResultToJson(escape) + "\n" + ResultToJson(escape) + "\n");
  EXPECT_FALSE(TResultStore::Read(dir, err));
  EXPECT_NE(err.find("results.jsonl:2: the game a on \"\\x1b]2;owned\\x07.lab\" from start 0"),
            std::string::npos)
      << err;

  WriteFile(ResultsPath(dir), a);
  TRunSettings other;
  other.maxMoves = 50;
  EXPECT_FALSE(TResultStore::Open(dir, other, err));
  EXPECT_NE(err.find("max_moves 100000 vs 50"), std::string::npos) << err;
  TRunSettings shard;
  shard.shard = 1;
  shard.shards = 2;
  EXPECT_FALSE(TResultStore::Open(dir, shard, err));
  EXPECT_NE(err.find("shard 0/1"), std::string::npos) << err;
}

// A line longer than any record (a sparse file's zeros, an endless line) is damage, found without
// reading it whole: it cannot be a record that a kill tore.
TEST(Store, ALineLongerThanAnyRecordIsDamageAndIsNotReadWhole) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  ASSERT_TRUE(TResultStore::Open(dir, TRunSettings(), err)) << err;
  const std::string a = ResultToJson(Game("a", 0)) + "\n";
  WriteFile(ResultsPath(dir), a);
  ASSERT_EQ(0, ::truncate(ResultsPath(dir).c_str(), off_t(64) << 20));
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "Open" : "Read");
    EXPECT_FALSE(open ? TResultStore::Open(dir, TRunSettings(), err)
                      : TResultStore::Read(dir, err));
    EXPECT_NE(err.find("results.jsonl:2: a line longer than 1048576 bytes, more than any record"),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(std::filesystem::file_size(ResultsPath(dir)), uintmax_t(64) << 20)
      << "damage is left for a person";
}

// A second run into a directory in use would play its missing games a second time.
TEST(Store, OneRunAtATimeWritesADirectory) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  auto first = TResultStore::Open(dir, TRunSettings(), err);
  ASSERT_TRUE(first) << err;
  EXPECT_FALSE(TResultStore::Open(dir, TRunSettings(), err));
  EXPECT_EQ(err, dir + " is in use by another run; wait for it to end or give another --out");
  // Reading it meanwhile is fine, and so is the next run once the first has ended.
  EXPECT_TRUE(TResultStore::Read(dir, err)) << err;
  // Destroying the store is what gives the directory back.
  first.reset();
  EXPECT_TRUE(TResultStore::Open(dir, TRunSettings(), err)) << err;
}

// A kill leaves the temporary file of a log in flight; the next run clears it, and only it.
TEST(Store, ARunClearsWhatAKilledOneLeftOfItsLogs) {
  TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::string err;
  ASSERT_TRUE(TResultStore::Open(dir, TRunSettings(), err)) << err;
  const std::string left = LogsDir(dir) + "/.a-lab-s0-00000000.log.tmp-0123456789abcdef";
  const std::string robots = LogsDir(dir) + "/.tmp-a-lab-s0-00000000.log";
  WriteFile(left, "Move Forward\n");
  WriteFile(robots, "Move Forward\n");
  ASSERT_TRUE(TResultStore::Open(dir, TRunSettings(), err)) << err;
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(robots));
}

TEST(Store, SettingsReadBackAndNameTheirDifference) {
  TRunSettings s;
  s.maxMoves = 77;
  s.maxCpu = 1.5;
  s.moveMs = 300;
  s.firstMoveMs = 900;
  s.starts = 4;
  // The largest 64-bit value. Passing through a double would round it up to 2^64, so it has to be
  // read as an integer.
  s.seed = 18446744073709551615ull;
  s.shard = 2;
  s.shards = 5;
  const auto back = TRunSettings::FromJson(s.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), s.ToJson());
  EXPECT_EQ(back->DifferenceFrom(s), "");
  TRunSettings t = s;
  t.shard = 0;
  EXPECT_EQ(t.DifferenceFrom(s), "") << "the shard is not a setting of the results";
  t.seed = 1;
  // The object's own value comes first, the argument's second.
  EXPECT_EQ(t.DifferenceFrom(s), "seed 1 vs 18446744073709551615");
}

}  // namespace
}  // namespace arena
