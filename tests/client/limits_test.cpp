// The two robots that come with the project under the server's limits: the time per move, the
// processor time, the memory of a sandboxed program, and the move times reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/server/support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TExit;
using testsupport::TProcess;
using testsupport::TTempDir;

// Inner walls hanging from the border; both robots find the exit.
const char* const Lab =
    "8 6 3\n"
    "ZZZZZZZZ\n"
    "Z..#...Z\n"
    "Z.##.#.Z\n"
    "Z>...#.Z\n"
    "Z..#...x\n"
    "ZZZZZZZZ\n";

double LoggedStat(const std::string& log, const std::string& name) {
  const std::string key = "\nStats " + name + " ";
  const size_t p = log.find(key);
  return p == std::string::npos ? -1 : std::atof(log.c_str() + p + key.size());
}

TEST(RobotsUnderLimits, BothRobotsPlayWithinThem) {
  struct Case {
    const char* name;
    std::vector<std::string> limits;  // besides the time limits
    std::vector<std::string> robot;   // the program and its arguments before HOST PORT
  };
  // The sanitizer build's robot needs far more address space than any sensible limit, so only
  // the Python robot is given one.
  const Case cases[] = {
      {"tavrik-client", {}, {TAVRIK_CLIENT_EXE}},
      {"wall_follower.py",
       {"-maxMem", "256"},
       {"python3", std::string(TAVRIK_EXAMPLES_DIR) + "/wall_follower.py"}},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string lab = dir.File("lab.txt");
    testsupport::WriteFile(lab, Lab);
    TProcess server;
    const int port = testsupport::StartServer(server, dir, [&](int p) {
      std::vector<std::string> a = {
          "-lab",    lab,  "-stIger", "2",    "-maxMs",           "10000", "-firstMs", "30000",
          "-maxCpu", "30", "-timing", "-log", dir.File("g%d.log")};
      a.insert(a.end(), c.limits.begin(), c.limits.end());
      a.push_back("-client");
      a.insert(a.end(), c.robot.begin(), c.robot.end());
      a.push_back("127.0.0.1");
      a.push_back(std::to_string(p));
      return a;
    });
    ASSERT_GT(port, 0) << c.name << server.Err();
    const TExit e = server.Wait(120000);
    ASSERT_TRUE(e.exited) << c.name;
    EXPECT_EQ(0, e.code) << c.name << server.Err();
    // The robot shares the server's console and may write into the middle of its lines: the
    // logs tell.
    for (const char* name : {"g0.log", "g1.log"}) {
      const std::string log = ReadFile(dir.File(name));
      EXPECT_NE(std::string::npos, log.find("\nWon Cestitamo, prisel si do izhoda.\n")) << name;
      EXPECT_GT(LoggedStat(log, "MoveMsMax"), 0) << c.name << name;
      EXPECT_LT(LoggedStat(log, "MoveMsMax"), 10000) << c.name << name;
    }
  }
}

}  // namespace
