// The POSIX layer under the server: console text, starting programs and their processor time.
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/console.h"
#include "platform/process.h"

namespace {

// Sets the three locale variables for the scope ("" unsets one) and restores them after.
class TLocaleEnv {
 public:
  TLocaleEnv(const char* all, const char* ctype, const char* lang) {
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* old = std::getenv(v);
      saved.push_back({v, old ? old : "", old != nullptr});
    }
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }
  ~TLocaleEnv() {
    for (const TSaved& s : saved) {
      if (s.present)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }

 private:
  static void Set(const char* name, const char* value) {
    if (*value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  struct TSaved {
    const char* name;
    std::string value;
    bool present;
  };
  std::vector<TSaved> saved;  // the variables as they were
};

TEST(Console, Utf8IsChosenAsSetlocaleWouldChooseTheLocale) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {"", "", "", false},
      {"C", "", "", false},
      {"C.UTF-8", "", "", true},
      {"", "C.utf8", "", true},
      {"", "", "C.UTF-8", true},
      // The first variable that is set decides.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"", "POSIX", "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      // A locale that is not installed is judged by its name.
      {"", "", "sl_SI.UTF-8", true},
      {"", "", "xx_YY.utf8@euro", true},
      {"", "", "sl_SI.ISO-8859-2", false},
      {"", "", "sl_SI", false},
  };
  for (const Case& c : cases) {
    TLocaleEnv env(c.all, c.ctype, c.lang);
    EXPECT_EQ(c.utf8, platform::ConsoleIsUtf8()) << c.all << "|" << c.ctype << "|" << c.lang;
  }
}

TEST(Console, AskingLeavesTheProcessLocaleAlone) {
  TLocaleEnv env("C.UTF-8", "", "");
  EXPECT_TRUE(platform::ConsoleIsUtf8());
  EXPECT_STREQ("C", setlocale(LC_CTYPE, nullptr));
  // Classification still treats a byte above 127 as no letter and no space.
  EXPECT_FALSE(std::isspace(0xA0));
  EXPECT_FALSE(std::isalpha(0xE8));
}

TEST(Console, Cp1250LettersBecomeUtf8) {
  EXPECT_EQ(
      "Pri\xC4\x8D"
      "akoval",
      platform::Cp1250ToUtf8("Pri\xE8"
                             "akoval"));
  EXPECT_EQ(
      "polo\xC5\xBE"
      "aj \xC5\xA1"
      "e \xC4\x8C\xC5\xA0\xC5\xBD",
      platform::Cp1250ToUtf8("polo\x9E"
                             "aj \x9A"
                             "e \xC8\x8A\x8E"));
  EXPECT_EQ("\xC4\x87\xC4\x91 \xC4\x86\xC4\x90", platform::Cp1250ToUtf8("\xE6\xF0 \xC6\xD0"));
  // ASCII stays, a printf format stays a format, an unmapped byte is marked.
  EXPECT_EQ("(%d, %d) \"%s\"\n", platform::Cp1250ToUtf8("(%d, %d) \"%s\"\n"));
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      platform::Cp1250ToUtf8("a\x81"
                             "b"));
}

TEST(Console, ConsoleTextFollowsTheLocale) {
  {
    TLocaleEnv env("C", "", "");
    EXPECT_EQ(
        "Pri\xE8"
        "akoval",
        platform::ConsoleText("Pri\xE8"
                              "akoval"));
  }
  {
    TLocaleEnv env("", "", "C.UTF-8");
    EXPECT_EQ(
        "Pri\xC4\x8D"
        "akoval",
        platform::ConsoleText("Pri\xE8"
                              "akoval"));
  }
}

int WaitExitCode(int pid) {
  int status = 0;
  // Bounded: the programs started here end at once.
  for (int i = 0; i < 2000; ++i) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -2;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -3;
}

TEST(Process, SpawnSearchesThePathAndPassesTheArguments) {
  int err = -1;
  const int pid = platform::SpawnProcess(
      {"sh", "-c", "test $# = 1 && test \"$0\" = x && test \"$1\" = 'a b' && exit 7", "x", "a b"},
      err);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, err);
  EXPECT_EQ(7, WaitExitCode(pid));
}

TEST(Process, SpawnFailureGivesTheErrorNumber) {
  for (const char* prog : {"/nonexistent/robot", "tavrik-no-such-program-anywhere"}) {
    int err = 0;
    EXPECT_EQ(-1, platform::SpawnProcess({prog}, err)) << prog;
    EXPECT_EQ(ENOENT, err) << prog;
  }
}

TEST(Process, CpuTimeOfAProcess) {
  EXPECT_EQ(0.0, platform::GetProcessCpuTime(-1));
  // This process: it grows while the process computes.
  const double before = platform::GetProcessCpuTime(getpid());
  ASSERT_GE(before, 0.0);
  const clock_t end = std::clock() + CLOCKS_PER_SEC / 20;
  volatile unsigned sink = 0;
  while (std::clock() < end) sink = sink + 1;
  EXPECT_GT(platform::GetProcessCpuTime(getpid()), before);
  // A process that no longer exists.
  int err = 0;
  const int pid = platform::SpawnProcess({"true"}, err);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, WaitExitCode(pid));
  EXPECT_EQ(-1.0, platform::GetProcessCpuTime(pid));
}

TEST(Process, ReapIfExitedCollectsOnlyAnEndedProcess) {
  int err = 0;
  const int pid = platform::SpawnProcess({"sleep", "5"}, err);
  ASSERT_GT(pid, 0);
  platform::ReapIfExited(pid);  // still running: must come back at once, leaving it alone
  EXPECT_EQ(0, kill(pid, 0));
  kill(pid, SIGKILL);
  for (int i = 0; i < 2000 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(5000);
  platform::ReapIfExited(-1);
}

}  // namespace
