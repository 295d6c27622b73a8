// tavrik-server -box: a cheating client finds nothing and leaves nothing, the example clients
// play as they do outside the box, and a box that would show the labyrinth or the logs refuses
// the run.  Each test skips where this machine cannot make a box.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/box.h"
#include "platform/socket.h"
#include "tests/server/support.h"
#include "tests/support/box.h"

namespace {

using testsupport::Facts;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TProcess;
using testsupport::TTempDir;
using testsupport::WithoutTimes;
using testsupport::WriteFile;

const std::string Lab = "10 4 3\nZZZZZZZZZZ\nZ>...#...Z\nZ.##.....x\nZZZZZZZZZZ\n";

// A folder that the box's user may enter, as a robot's folder must be.
std::string OpenFolder(const TTempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  mkdir(path.c_str(), 0755);
  return path;
}

// The server's own console: the peer's port and the measured processor times masked, and the
// client's lines "clientLines" taken out wherever they landed (the client shares the console,
// and its lines fall among the server's as the two are scheduled, boxed or not).
std::string ServersOwn(const std::string& console, const std::vector<std::string>& clientLines) {
  std::string s = console;
  for (const std::string& line : clientLines)
    for (size_t at; (at = s.find(line)) != std::string::npos;) s.erase(at, line.size());
  // The digits after each "head" become "mask".
  const auto mask = [&](const std::string& head, const std::string& digits, const char* with) {
    for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
      const size_t from = at + head.size();
      const size_t to = s.find_first_not_of(digits, from);
      s.replace(from, (to == std::string::npos ? s.size() : to) - from, with);
    }
  };
  mask("127.0.0.1:", "0123456789", "P");
  mask("CPU cas: ", "0123456789.", "T");
  return s;
}

TEST(ServerBox, ACheatingClientFindsNothingAndLeavesNothing) {
  SKIP_WITHOUT_BOX();
  TTempDir dir;
  chmod(dir.Path().c_str(), 0755);
  const std::string robot = OpenFolder(dir, "robot"), logs = OpenFolder(dir, "logs");
  WriteFile(dir.File("lab.txt"), Lab);
  const std::string mark = "server-cheat-" + std::to_string(getpid());
  platform::TFd service(platform::OpenStreamSocket());
  ASSERT_EQ(0, platform::BindLoopback(service.Get(), 0));
  ASSERT_EQ(0, platform::Listen(service.Get(), 64));
  // The cheat knows where the labyrinth and the logs are, without a word of its command that
  // would name them.
  WriteFile(robot + "/cheat.py", ReadFile(std::string(TAVRIK_ROBOTS_DIR) + "/cheat.py"));
  WriteFile(robot + "/cheat.env",
            "CHEAT_LAB=" + dir.File("lab.txt") + "\nCHEAT_OUT=" + logs + "\nCHEAT_SERVICE=" +
                std::to_string(platform::LocalPort(service.Get())) + "\nCHEAT_MARK=" + mark + "\n");
  const int port = testsupport::FreePort();
  TProcess server;
  ASSERT_TRUE(server.Start(
      {TAVRIK_SERVER_EXE, "-box", "-port", std::to_string(port), "-lab", dir.File("lab.txt"),
       "-stIger", "2", "-log", logs + "/g%d.txt", "-client", "/usr/bin/python3",
       robot + "/cheat.py", "127.0.0.1", std::to_string(port), TAVRIK_CLIENT_EXE},
      dir));
  const auto end = server.Wait(60000);
  ASSERT_TRUE(end.exited && end.code == 0) << server.Out() << server.Err();
  EXPECT_NE(std::string::npos, server.Out().find("2-krat uspesno prisel ven")) << server.Out();
  const auto found = Facts(server.Err());
  EXPECT_EQ("clean", found.at("cmdline")) << server.Err();
  EXPECT_EQ("hidden", found.at("lab"));
  EXPECT_LE(std::stoi(found.at("processes")), 3);
  EXPECT_EQ("refused", found.at("service"));
  EXPECT_EQ("0", found.at("others"));
  EXPECT_EQ("/tmp/planted-" + mark, found.at("planted")) << "its own /tmp only";
  EXPECT_FALSE(FileExists(logs + "/planted-" + mark));
  EXPECT_FALSE(FileExists("/tmp/planted-" + mark));
  EXPECT_EQ(0, platform::WaitReadable(service.Get(), 0)) << "nobody reached the service";
}

TEST(ServerBox, TheExampleClientsPlayAsTheyDoOutside) {
  SKIP_WITHOUT_BOX();
  TTempDir dir;
  chmod(dir.Path().c_str(), 0755);
  WriteFile(dir.File("lab.txt"), Lab);
  const struct {
    std::vector<std::string> command;
    std::vector<std::string> prints;  // what it prints on the console
  } clients[] = {{{TAVRIK_CLIENT_EXE}, {"tavrik-client: 3 games, 3 won\n"}},
                 {{"/usr/bin/python3",
                   std::string(TAVRIK_SOURCE_DIR) + "/examples/wall_follower.py", "--notes"},
                  {"ZMAGA Cestitamo, prisel si do izhoda.\n"}}};
  for (const auto& c : clients) {
    const std::vector<std::string>& client = c.command;
    std::map<std::string, std::string> console, logs, notes;
    const int port = testsupport::FreePort();
    for (const bool box : {false, true}) {
      const std::string name = box ? "boxed" : "unboxed", logDir = OpenFolder(dir, name);
      std::vector<std::string> args = {TAVRIK_SERVER_EXE,
                                       "-port",
                                       std::to_string(port),
                                       "-lab",
                                       dir.File("lab.txt"),
                                       "-stIger",
                                       "3",
                                       "-log",
                                       logDir + "/g%d.txt",
                                       "-notes",
                                       logDir + "/g%d.notes"};
      if (box) args.push_back("-box");
      args.push_back("-client");
      args.insert(args.end(), client.begin(), client.end());
      args.insert(args.end(), {"127.0.0.1", std::to_string(port)});
      TProcess server;
      ASSERT_TRUE(server.Start(args, dir));
      const auto end = server.Wait(60000);
      ASSERT_TRUE(end.exited && end.code == 0) << server.Out() << server.Err();
      console[name] = ServersOwn(server.Out(), c.prints);
      EXPECT_NE(std::string::npos, server.Out().find(c.prints.front())) << name;
      for (int g = 0; g < 3; ++g) {
        logs[name] += WithoutTimes(ReadFile(logDir + "/g" + std::to_string(g) + ".txt"));
        notes[name] += ReadFile(logDir + "/g" + std::to_string(g) + ".notes");
      }
    }
    EXPECT_EQ(console["unboxed"], console["boxed"]) << client.back();
    EXPECT_EQ(logs["unboxed"], logs["boxed"]) << client.back();
    // Its standard error is its notes, kept by move in the box as outside.
    EXPECT_EQ(notes["unboxed"], notes["boxed"]) << client.back();
    if (client.back() == "--notes") {
      EXPECT_NE(notes["boxed"].find(" next\n"), std::string::npos);
    }
    EXPECT_NE(std::string::npos, logs["boxed"].find("\nWon ")) << logs["boxed"];
  }
}

TEST(ServerBox, ABoxThatWouldShowTheLabyrinthOrTheLogsRefusesTheRun) {
  SKIP_WITHOUT_BOX();
  TTempDir dir;
  chmod(dir.Path().c_str(), 0755);
  const std::string robot = OpenFolder(dir, "robot");
  WriteFile(robot + "/lab.txt", Lab);
  WriteFile(dir.File("lab.txt"), Lab);
  WriteFile(robot + "/robot.py", "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-lab", robot + "/lab.txt"},
       "Napaka pri skatli klienta: the robot's box would show the labyrinth " + robot +
           "/lab.txt: it shows " + robot + " because of \"" + robot + "/robot.py\"\n"},
      {{"-lab", dir.File("lab.txt"), "-log", robot + "/g%d.txt"},
       "Napaka pri skatli klienta: the robot's box would show the folder of the game logs " +
           robot + "/: it shows " + robot + " because of \"" + robot + "/robot.py\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {TAVRIK_SERVER_EXE, "-box"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-client", "/usr/bin/python3", robot + "/robot.py"});
    TProcess server;
    ASSERT_TRUE(server.Start(args, dir));
    const auto end = server.Wait(20000);
    EXPECT_TRUE(end.exited && end.code == 1);
    EXPECT_EQ(c.err, server.Err());
    EXPECT_EQ("Mrovlje - testni streznik (verzija 1.1)\n", server.Out()) << "nothing started";
  }
}

}  // namespace
