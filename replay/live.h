// tavrik-replay --live: a game log that the test server or the local game is still writing,
// served on loopback as a replay page that gets each move as soon as the log has it.
//
// One thread watches the log (it looks for new lines ten times a second and replays them through
// the game engine, as tavrik-replay does a whole log), the HTTP server answers the page's
// questions from the same record.  The page is served at /game/G/, G counting the games the log
// has held: a log written anew (the server's next game under the same name) is a new game, and a
// page of the old one reloads.  Nothing is asked of the program that writes the log.  The robot's
// notes, when a file of them is named, are watched the same way and sent with the moves.
#ifndef TAVRIK_REPLAY_LIVE_H
#define TAVRIK_REPLAY_LIVE_H

#include <string>

#include "replay/gamelog.h"

namespace replay {

struct TLiveOptions {
  std::string log;                 // the game log to watch; it may not exist yet
  std::string notes;               // the robot's notes beside it (tavrik-server -notes), or ""
  std::string host = "127.0.0.1";  // a loopback address
  int port = 0;                    // 0: any free port
  TLogBounds bounds;
};

// "ADDR:PORT" (an IPv6 address in brackets) into host and port: ADDR a loopback address
// (127.x.x.x, localhost or ::1) and PORT 0 to 65535 (0: any free port).  False with "err" in
// words when it is not.
bool ParseListen(const std::string& text, std::string& host, int& port, std::string& err);

// Serves the page until SIGINT or SIGTERM, printing its address on standard output first.  Exit
// status: 0 when stopped, 1 when the address cannot be listened on.  A log that turns out not to
// be a game log is said on standard error and on the page, which keeps what came before.
int ServeLive(const TLiveOptions& options);

}  // namespace replay

#endif  // TAVRIK_REPLAY_LIVE_H
