// Where an external robot sits for its games: how its program is started, where it connects, and
// who may connect there.  The referee (referee/referee.h) judges the program through
// IRobotProgram (its processor time, its life); a caller that starts the program itself does so
// through a seat.
//
// A seat of its own is one way to start a robot: TSandboxSeat runs it in the sandbox of
// platform/sandbox.h and listens on the machine's loopback interface, where anyone on the
// machine may connect, so it admits only the program and the processes it started.  A seat that
// gives the program a network of its own, with the listening socket inside it, needs no such
// check: nobody else can reach that socket.
//
// One game's robot through a seat (the arena's way; the test server starts its client once, and
// listens and accepts with its own console reports, server/connection.h):
//   int port = seat.Listen(0);                         // the port the command is told
//   seat.Start(launch, err);
//   int fd = -1;
//   TSeatStatus s = AcceptRobot(seat, deadline, nullptr, fd);
//   ... the games over fd ...
//   seat.End(times);
#ifndef TAVRIK_REFEREE_SEAT_H
#define TAVRIK_REFEREE_SEAT_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/box.h"
#include "platform/file.h"
#include "platform/peer.h"
#include "platform/sandbox.h"

// The robot's program while it plays, as the referee judges it.
class IRobotProgram {
 public:
  virtual ~IRobotProgram() = default;
  // The program's process id; -1 when none runs.
  virtual int Pid() const = 0;
  // The processor time (user plus system) that the program's own process has used so far, in
  // seconds; -1 when the system cannot tell.
  virtual double CpuSeconds() const = 0;
  // True once the program has ended, and when none was started.
  virtual bool Ended() const = 0;
};

// True once process "pid" has ended (also when it has not been collected yet), or when there is
// no such process.
bool ProcessEnded(int pid);

// Which connections are the robot's.
struct TPeerRule {
  int program = -1;  // only one made by this process or a descendant of it; -1: any process
  int uid = -1;      // only one of this user id; negative: any user
  bool Any() const { return program < 0 && uid < 0; }
};

// True when a connection whose peer is "peer" (found: "found") passes "rule".  A peer that
// cannot be found passes only a rule that asks for nothing.
bool PeerPasses(const TPeerRule& rule, bool found, const platform::TPeerInfo& peer);

// What a seat starts: the robot's command and where its output goes.
struct TRobotLaunch {
  std::vector<std::string> args;  // the program (searched on the path) and its arguments
  std::vector<std::string> env;   // "NAME=value" entries added to its environment
  int outputFd = -1;              // its standard output and error go here when not -1 (not
                                  // owned): a file, or a pipe that the caller reads meanwhile
  int errorFd = -1;               // its standard error goes here instead when not -1 (not
                                  // owned): the robot's notes (referee/notes.h)
  int maxMemMb = 0;               // address-space limit in MiB; 0 or less: none
};

// How the robot of a game is started and reached.  One seat holds one program at a time: Listen,
// then Start, then the connection is awaited on Listener().
class IRobotSeat : public IRobotProgram {
 public:
  // Readies the socket on which the robot's connection is awaited, on a loopback interface that
  // the program can reach, at "port" (0: one that the seat chooses).  The port the program is to
  // connect to, or -1 with errno set.  (A seat may make the socket only when it starts the
  // program, inside what it gives the program.)
  virtual int Listen(int port) = 0;
  // Starts the program.  True once it runs; false with "err" set to the system error number.
  // A seat that makes its socket with the program needs Listen first; the sandbox's does not
  // (the test server starts its client so, and listens itself).  REQUIRES: no program runs.
  virtual bool Start(const TRobotLaunch& launch, int& err) = 0;
  // The listening socket, owned by the seat; -1 before Listen and Start.
  virtual int Listener() const = 0;
  // Whether the connection "fd", accepted on the listening socket, is the robot's.
  virtual bool Admits(int fd) const = 0;
  // Ends the program and everything it started (waiting up to times.lingerMs for it to end by
  // itself), and closes the listening socket.  Does nothing more when none runs.
  virtual void End(const platform::TEndTimes& times) = 0;
  // Why the last Listen or Start failed, in words, when the seat can say more than the error
  // number; "" otherwise.
  virtual std::string Failure() const { return ""; }
  // How the program ended, in words ("it exited with status 1", "it was killed by signal 9
  // (SIGKILL)", with the memory limit where the seat knows it was reached), once Ended; "" when
  // the seat cannot tell.  Asked before End.
  virtual std::string HowEnded() { return ""; }
};

// A robot in the sandbox of platform/sandbox.h, listening on the machine's loopback interface:
// only the program and the processes it started may connect.
class TSandboxSeat : public IRobotSeat {
 public:
  TSandboxSeat() = default;
  TSandboxSeat(const TSandboxSeat&) = delete;
  TSandboxSeat& operator=(const TSandboxSeat&) = delete;

  int Pid() const override { return program.Pid(); }
  double CpuSeconds() const override { return program.CpuSeconds(); }
  bool Ended() const override;
  int Listen(int port) override;
  bool Start(const TRobotLaunch& launch, int& err) override;
  int Listener() const override { return listener.Get(); }
  bool Admits(int fd) const override;
  void End(const platform::TEndTimes& times) override;
  std::string HowEnded() override;

 private:
  platform::TSandboxedProcess program;
  platform::TFd listener;
};

// A robot in its box (platform/box.h): a network of its own with the listening socket inside,
// which only the box's processes can reach, its own files, processes and limits.  Listen makes
// the box, Start runs the program in it.
class TBoxSeat : public IRobotSeat {
 public:
  // A seat whose box shows "view" and is made with "settings" (its port is Listen's).
  TBoxSeat(platform::TBoxView view, platform::TBoxSettings settings)
      : view(std::move(view)), settings(std::move(settings)) {}
  TBoxSeat(const TBoxSeat&) = delete;
  TBoxSeat& operator=(const TBoxSeat&) = delete;

  int Pid() const override { return box.Pid(); }
  // The processor time of every process of the box.
  double CpuSeconds() const override { return box.CpuSeconds(); }
  bool Ended() const override { return !box.Ran() || box.Ended(); }
  // Makes the box, with the listening socket inside at "port" of the box's own network (0: one
  // the kernel picks there, every port being free).
  int Listen(int port) override;
  // launch.env adds to the box's fresh environment (platform/box.h), which inherits nothing.
  // REQUIRES: Listen first.
  bool Start(const TRobotLaunch& launch, int& err) override;
  int Listener() const override { return listener.Get(); }
  bool Admits(int fd) const override;
  void End(const platform::TEndTimes& times) override;
  std::string Failure() const override { return why; }
  std::string HowEnded() override { return box.HowEnded(); }

 private:
  const platform::TBoxView view;
  const platform::TBoxSettings settings;
  platform::TBox box;
  platform::TFd listener;
  std::string why;  // the last failure
};

// How waiting for the robot's connection ended.
enum class TSeatStatus {
  connected,  // the robot connected
  timedOut,   // the deadline passed first
  ended,      // the program ended first
  failed,     // waiting or accepting failed; errno says why
};

// Waits on the seat's listening socket until "deadline" for a connection that the seat admits,
// closing every other unread.  "whileWaiting", when set, is called about every 20 ms meanwhile.
// TSeatStatus::connected with "fd" set to the connection, which the caller then owns.
// REQUIRES: the seat listens (Listener() is not -1).
TSeatStatus AcceptRobot(const IRobotSeat& seat, std::chrono::steady_clock::time_point deadline,
                        const std::function<void()>& whileWaiting, int& fd);

#endif  // TAVRIK_REFEREE_SEAT_H
