// The process entry "tavrik", run as a child process in a directory of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/tavrik.h"
#include "tests/support/temp_dir.h"

namespace {

// What one run of the child left behind. A default value, with status -1 and empty texts, is what
// Run returns when fork itself fails.
struct TRun {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out, err;
};

// A file that cannot be opened reads as "", the same as an empty one, so a caller that cares has
// to compare the text.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// gtest builds a new fixture object for each test, so a test sees the files of its own runs only;
// two runs within one test share the directory and overwrite each other's output.
class EntryTest : public ::testing::Test {
 protected:
  void Write(const std::string& file, const std::string& text) {
    std::ofstream(dir + "/" + file, std::ios::binary) << text;
  }

  // Runs tavrik with "args" in the test's directory; gives up after a minute.
  TRun Run(const std::vector<std::string>& args) {
    const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
    // "all" must be complete before the pointers are taken: argv points into its strings, and a
    // later insertion could move them. The closing null pointer is required by execv.
    std::vector<std::string> all = {TAVRIK_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The output files are opened before chdir, so their paths still mean what they meant in the
      // parent. The child must not return into the test runner, hence _exit, which also skips
      // flushing stdio buffers copied from the parent. A failed setup or execv shows up as status
      // 127.
      if (o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    TRun r;
    if (pid < 0) return r;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, its pid once it has ended and -1
    // on error, so the loop ends on the last two or at the deadline.
    while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The second waitpid reaps the killed child. "done" stays 0, so the status remains -1.
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "tavrik did not finish";
    }
    if (done == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
  }

  // Must stay before "dir": members are initialised in the order of declaration, and "dir" is read
  // from it.
  const testsupport::TTempDir tmp{"tavrik-entry"};
  const std::string dir = tmp.Path();
};

std::string LastLine(const std::string& text) {
  // A final newline is not counted as the end of an empty last line. For "a\nb\n", end is 3, begin
  // is 1 and the result is "b". Without an earlier newline begin is npos, and begin + 1 wraps to
  // 0, so the length is simply end.
  const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t begin = text.rfind('\n', end - 1);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

TEST_F(EntryTest, WithoutArgumentPlaysTheBuiltInLabyrinth) {
  const TRun r = Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("RunGame report: board size 10 * 10, visibility 10\n"), std::string::npos);
  EXPECT_NE(r.out.find("- SUCCESS! (Cestitamo, prisel si do izhoda.)\n"), std::string::npos);
  // The log loads back as the labyrinth, with the chosen start marked on a clear inner tile.
  const std::string log = ReadFile(dir + "/gameLog.txt");
  EXPECT_EQ(LastLine(log), "Won Cestitamo, prisel si do izhoda.");
  const TBoard b(dir + "/gameLog.txt");
  TBoard expected = BuiltInLabyrinth();
  // The start differs from what BuiltInLabyrinth gives, so it is copied from the log before
  // comparing; the checks after the comparison test the start itself.
  expected.SetStart(b.XStart(), b.YStart(), b.DirStart());
  EXPECT_TRUE(b == expected);
  EXPECT_EQ(b.Get(b.XStart(), b.YStart()), tileClear);
  EXPECT_FALSE(b.IsBorder(b.XStart(), b.YStart()));
  EXPECT_TRUE(0 <= b.DirStart() && b.DirStart() < 4);
}

TEST_F(EntryTest, PlaysTheNamedFileAndIgnoresFurtherArguments) {
  Write("lab.txt", "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n");
  const TRun r = Run({"lab.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("- SUCCESS! (Cestitamo, prisel si do izhoda.)\n"), std::string::npos);
  // 24 characters are the size line and three rows, 6 + 3 * 6 with their newlines; what the log
  // holds after them is not compared.
  EXPECT_EQ(ReadFile(dir + "/gameLog.txt").substr(0, 24), "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n");
  const TRun again = Run({"lab.txt", "more", "arguments"});
  EXPECT_EQ(again.status, 0);
  // Only the processor times may differ.
  EXPECT_EQ(again.out.size(), r.out.size());
}

TEST_F(EntryTest, ExitStatusIsZeroWhenTheRobotFails) {
  // The exit lies behind an inner wall.
  Write("lab.txt", "5 3 1\nZZZZZ\nZ>#.x\nZZZZZ\n");
  const TRun r = Run({"lab.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("- FAILURE! (Naredil si prevec korakov.)\n"), std::string::npos);
  EXPECT_EQ(LastLine(ReadFile(dir + "/gameLog.txt")), "Error Naredil si prevec korakov.");
}

TEST_F(EntryTest, LabyrinthFaultsStopWithStatusThreeAndOneLine) {
  struct TCase {
    const char* text;  // nullptr: no file at all
    const char* err;
  };
  const std::vector<TCase> cases = {
      {"4 3 1\nZZZZ\nZzxZ\nZZZZ\n",
       "tavrik: lab.txt:3:2: 'z' inside the board, in row 2 of 3, column 2 of 4; 'Z' and 'z' are "
       "walls of the border only (x == 0 || x == w - 1 || y == 0 || y == h - 1)\n"},
      {nullptr, "tavrik: lab.txt: No such file or directory\n"},
      // Read without fault, but no game can be played on it: no exit.
      {"4 3 1\nZZZZ\nZ>.Z\nZZZZ\n",
       "tavrik: lab.txt: no exit on the border outside the corners (hasExits)\n"},
  };
  for (const TCase& c : cases) {
    // Clears the file of the preceding case, which the case without a file depends on. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(dir + "/lab.txt");
    if (c.text) Write("lab.txt", c.text);
    const TRun r = Run({"lab.txt"});
    EXPECT_EQ(r.status, 3) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
