// What a submission may be, and every way a hostile upload is refused with nothing left behind.
#include "league/upload.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/league/support.h"

namespace {

using leaguetest::TarGz;
using leaguetest::TTarEntry;

const std::string Script = "#!/bin/sh\necho hello\n";

// The permission bits of the path itself, since lstat doesn't follow a symbolic link, or -1 if it
// can't be read, which equals no expected mode.
int ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(Upload, TakesAProgramOrAnArchiveWithRunAtItsTop) {
  testsupport::TTempDir tmp;
  std::string program, reason;
  // A lone program carries no mode of its own, so unpacking has to make it executable; it keeps
  // its file name as the program to run.
  ASSERT_TRUE(league::UnpackSubmission("bot.py", "#!/usr/bin/python3\nprint(1)\n", tmp.File("a"),
                                       {}, program, reason))
      << reason;
  EXPECT_EQ(program, "bot.py");
  EXPECT_EQ(ModeOf(tmp.File("a/bot.py")), 0755);

  // The "./" prefix must not count as a folder: the entry is still the top-level "run" and is
  // reported without the prefix. The modes differ on purpose, to show that 0755 and 0644 both
  // survive unpacking.
  const std::string archive = TarGz({{"./run", Script, '0', 0755},
                                     {"lib/", "", '5', 0755},
                                     {"lib/brain.py", "x = 1\n", '0', 0644}});
  ASSERT_TRUE(league::UnpackSubmission("robot.tar.gz", archive, tmp.File("b"), {}, program, reason))
      << reason;
  EXPECT_EQ(program, "run");
  EXPECT_EQ(ModeOf(tmp.File("b/run")), 0755);
  EXPECT_EQ(ModeOf(tmp.File("b/lib/brain.py")), 0644);
  EXPECT_EQ(testsupport::ReadFile(tmp.File("b/lib/brain.py")), "x = 1\n");
}

// Runs a table of bad submissions through the same call, each in a fresh directory, and checks the
// refusal, its reason and the absence of files.
TEST(Upload, RefusesWhatCouldEscapeOrNotRunWithAReasonAndLeavesNothing) {
  // Low limits keep the oversized cases small. The 200000 zeros exceed the 65536 bytes allowed
  // unpacked, yet compress to far less than 4096, so it is the unpacked limit that refuses them.
  // The 5010-byte script, in turn, exceeds the upload limit.
  league::TUploadLimits small;
  small.maxUpload = 4096;
  small.maxUnpacked = 64 * 1024;
  small.maxFiles = 5;
  const TTarEntry run{"run", Script, '0', 0755};
  std::vector<TTarEntry> many = {run};
  // With "run" this makes 7 entries, over the limit of 5.
  for (int k = 0; k < 6; ++k) many.push_back({"f" + std::to_string(k), "x", '0', 0644});
  // "name" labels the case in a failure, "file" and "bytes" are what is submitted, and "reason" is
  // a fragment that the refusal must contain.
  const struct {
    const char* name;
    std::string file, bytes, reason;
  } cases[] = {
      {"symbolic link", "r.tar.gz", TarGz({run, {"evil", "", '2', 0777, "/etc/passwd"}}),
       "holds a link"},
      {"hard link", "r.tar.gz", TarGz({run, {"evil", "", '1', 0644, "run"}}), "holds a link"},
      {"path outside", "r.tar.gz", TarGz({run, {"../escape", "x", '0', 0644}}),
       "only relative paths"},
      {"deep path outside", "r.tar.gz", TarGz({run, {"a/../../escape", "x", '0', 0644}}),
       "only relative paths"},
      {"absolute path", "r.tar.gz", TarGz({run, {"/tmp/escape", "x", '0', 0644}}),
       "only relative paths"},
      {"device", "r.tar.gz", TarGz({run, {"dev", "", '3', 0644}}),
       "neither a regular file nor a folder"},
      {"no run", "r.tar.gz", TarGz({{"bot.py", Script, '0', 0755}}),
       "no executable \"run\" at its top"},
      {"run not executable", "r.tar.gz", TarGz({{"run", Script, '0', 0644}}), "chmod +x run"},
      {"run in a folder", "r.tar.gz",
       TarGz({{"bot/", "", '5', 0755}, {"bot/run", Script, '0', 0755}}), "only in \"bot/\""},
      {"a name twice", "r.tar.gz", TarGz({run, {"run", Script, '0', 0755}}), "twice"},
      {"file and folder", "r.tar.gz", TarGz({run, {"a", "x", '0', 0644}, {"a/b", "x", '0', 0644}}),
       "both as a file and as a folder"},
      {"too many entries", "r.tar.gz", TarGz(many), "more than 5 entries"},
      {"a bomb", "r.tar.gz", TarGz({run, {"zeros", std::string(200000, '\0'), '0', 0644}}),
       "unpacks to more than"},
      {"not gzip", "r.tar.gz", "plain text, not an archive", "not gzip-compressed"},
      {"cut short", "r.tar.gz", TarGz({run}).substr(0, 30), "cut short"},
      {"not a program", "bot.py", "print('no #! line')\n", "neither a program"},
      {"too large", "bot.sh", "#!/bin/sh\n" + std::string(5000, '#'), "larger than"},
      {"empty", "bot.sh", "", "empty"},
      {"bad name", "../bot.sh", Script, "file name"},
      {"hidden name", ".bashrc", Script, "file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for every case, so that files left by one can't affect the checks of the
    // next.
    testsupport::TTempDir tmp;
    std::string program, reason;
    EXPECT_FALSE(
        league::UnpackSubmission(c.file, c.bytes, tmp.File("sub"), small, program, reason));
    // Matching the reason shows that the case was refused for its own fault and not for some other
    // one; a substring leaves the rest of the wording free.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // Even the target folder must be gone, including when "run" came first in the archive and the
    // bad entry after it.
    EXPECT_FALSE(std::filesystem::exists(tmp.File("sub")));
    // From "sub", both "../escape" and "a/../../escape" would land here, beside the target folder.
    EXPECT_FALSE(std::filesystem::exists(tmp.File("escape")));
  }
}

}  // namespace
