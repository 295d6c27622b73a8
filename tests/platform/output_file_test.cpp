#include "platform/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/server/support.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A file is replaced whole, and a write that fails leaves neither a half file nor a temporary
// one behind.
TEST(OutputFile, AFileIsWrittenWholeOrNotAtAll) {
  TTempDir tmp;
  std::string err;
  ASSERT_TRUE(platform::WriteWholeFile(tmp.File("summary.csv"), "old\n", err)) << err;
  ASSERT_TRUE(platform::WriteWholeFile(tmp.File("summary.csv"), "new\n", err)) << err;
  EXPECT_EQ(ReadFile(tmp.File("summary.csv")), "new\n");
  // A folder that is not empty cannot be renamed over.
  std::filesystem::create_directory(tmp.File("report.html"));
  WriteFile(tmp.File("report.html/keep"), "x");
  EXPECT_FALSE(platform::WriteWholeFile(tmp.File("report.html"), "page", err));
  EXPECT_EQ(err.rfind(tmp.File("report.html") + ": ", 0), 0u) << err;
  EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"report.html", "summary.csv"}));
  EXPECT_FALSE(platform::WriteWholeFile(tmp.File("no/such/folder"), "x", err));
  EXPECT_EQ(err, tmp.File("no/such/folder") + ": No such file or directory");
}

// A link planted under the name, or a dangling one, is replaced by the file; the file it points
// to keeps what it held.
TEST(OutputFile, APlantedLinkIsReplacedNotWrittenThrough) {
  TTempDir tmp;
  WriteFile(tmp.File("victim"), "secret\n");
  for (const char* name : {"page.html", "dangling.html"}) {
    const std::string target = std::string(name) == "page.html" ? tmp.File("victim") : "nowhere";
    ASSERT_EQ(::symlink(target.c_str(), tmp.File(name).c_str()), 0);
    std::string err;
    ASSERT_TRUE(platform::WriteWholeFile(tmp.File(name), "page\n", err)) << err;
    EXPECT_FALSE(IsLink(tmp.File(name))) << name;
    EXPECT_EQ(ReadFile(tmp.File(name)), "page\n") << name;
  }
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("nowhere")));
  // A file that is appended to is not opened through a link at all.
  ASSERT_EQ(::symlink(tmp.File("victim").c_str(), tmp.File("results.jsonl").c_str()), 0);
  EXPECT_EQ(platform::OpenForAppend(tmp.File("results.jsonl")), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");
}

// What is written in pieces appears under its name only at the commit; abandoned, it leaves the
// name as it was and nothing else.
TEST(OutputFile, AFileWrittenInPiecesAppearsOnlyWhenCommitted) {
  TTempDir tmp;
  const std::string path = tmp.File("game.log");
  WriteFile(path, "the game before\n");
  std::string err;
  {
    platform::TOutputFile log;
    ASSERT_TRUE(log.Create(path, err)) << err;
    ASSERT_TRUE(log.Stream());
    std::fputs("Move Forward\n", log.Stream());
    EXPECT_EQ(log.Size(), 13);
    EXPECT_EQ(ReadFile(path), "the game before\n");
    EXPECT_EQ(Names(tmp.Path()).size(), 2u) << "the temporary file stands beside it";
  }
  EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"game.log"});
  EXPECT_EQ(ReadFile(path), "the game before\n");
  platform::TOutputFile log;
  ASSERT_TRUE(log.Create(path, err)) << err;
  ASSERT_EQ(::write(log.Fd(), "Won\n", 4), 4);
  ASSERT_TRUE(log.Commit(err)) << err;
  EXPECT_EQ(ReadFile(path), "Won\n");
  EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"game.log"});
  EXPECT_FALSE(log.Commit(err)) << "nothing is being written any more";
}

// A file that a reader follows stands under its name from when it is published, with what has
// been written so far; a link planted there is replaced, not written through, and neither the
// commit nor abandoning it takes it away.
TEST(OutputFile, APublishedFileIsFollowedUnderItsName) {
  TTempDir tmp;
  WriteFile(tmp.File("victim"), "secret\n");
  const std::string path = tmp.File("g.notes");
  ASSERT_EQ(::symlink(tmp.File("victim").c_str(), path.c_str()), 0);
  std::string err;
  for (const bool commit : {true, false}) {
    platform::TOutputFile notes;
    ASSERT_TRUE(notes.Create(path, err)) << err;
    ASSERT_TRUE(notes.Stream());
    ASSERT_TRUE(notes.Publish(err)) << err;
    EXPECT_FALSE(IsLink(path));
    EXPECT_EQ(ReadFile(path), "");
    std::fputs("3 on my way\n", notes.Stream());
    std::fflush(notes.Stream());
    EXPECT_EQ(ReadFile(path), "3 on my way\n");
    EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"g.notes", "victim"}));
    std::fputs("4 there\n", notes.Stream());
    if (commit) {
      EXPECT_FALSE(notes.Publish(err)) << "published once";
      ASSERT_TRUE(notes.Commit(err)) << err;
    } else {
      notes.Abandon();
    }
    EXPECT_EQ(ReadFile(path), "3 on my way\n4 there\n");
    EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"g.notes", "victim"}));
  }
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");
}

// Only the names that a write gives its temporary file are taken for one, so that whoever
// clears what a killed writer left removes nothing else (a robot may be named ".tmp-x").
TEST(OutputFile, ATemporaryNameIsToldFromAnyOther) {
  TTempDir tmp;
  platform::TOutputFile f;
  std::string err;
  ASSERT_TRUE(f.Create(tmp.File("game.log"), err)) << err;
  const std::vector<std::string> names = Names(tmp.Path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(platform::IsTemporaryName(names[0])) << names[0];
  for (const char* other : {"game.log", ".tmp-x-lab-s0-0123abcd.log", ".a.tmp-0123456789abcdef.log",
                            ".a.tmp-0123456789ABCDEF", ".a.tmp-0123456789abcde"})
    EXPECT_FALSE(platform::IsTemporaryName(other)) << other;
  // And the temporary names of one path only, a folder's with or without its trailing slash.
  EXPECT_TRUE(platform::IsTemporaryNameOf(names[0], tmp.File("game.log")));
  EXPECT_FALSE(platform::IsTemporaryNameOf(names[0], tmp.File("log")));
  EXPECT_FALSE(platform::IsTemporaryNameOf(names[0], tmp.File("game.lo")));
  std::string folder;
  ASSERT_TRUE(platform::MakeTemporaryFolder(tmp.File("merged/"), folder, err)) << err;
  const std::string name = std::filesystem::path(folder).filename().string();
  EXPECT_TRUE(platform::IsTemporaryNameOf(name, "merged/"));
  EXPECT_TRUE(platform::IsTemporaryNameOf(name, tmp.File("merged")));
  EXPECT_FALSE(platform::IsTemporaryNameOf(name, "game.log"));
}

TEST(OutputFile, AFolderThatOthersMayChangeIsNamed) {
  TTempDir tmp;
  const struct {
    const char* name;
    mode_t mode;
    const char* reason;
  } cases[] = {
      {"own", 0755, ""},
      {"open", 0777, "writable by every user (mode 0777 without the sticky bit)"},
      {"shared", 01777, ""},
  };
  for (const auto& c : cases) {
    const std::string dir = tmp.File(c.name);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    EXPECT_EQ(platform::ForeignFolderReason(dir), c.reason) << c.name;
  }
  EXPECT_EQ(platform::ForeignFolderReason(tmp.File("missing")), "");
  if (::geteuid() == 0) {
    const std::string other = tmp.File("other");
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(::chown(other.c_str(), 4321, 4321), 0);
    EXPECT_EQ(platform::ForeignFolderReason(other), "owned by user 4321");
  }
  // Every program's one warning line, for such a folder only.
  char* text = nullptr;
  size_t size = 0;
  FILE* const out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  for (const char* name : {"own", "open", "shared"})
    platform::WarnOfForeignFolder(out, "tavrik-gen", tmp.File(name));
  platform::WarnOfForeignFolder(nullptr, "tavrik-gen", tmp.File("open"));
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "tavrik-gen: warning: " + tmp.File("open") +
                " is writable by every user (mode 0777 without the sticky "
                "bit); another user could replace what is written there\n");
  std::free(text);
}

}  // namespace
