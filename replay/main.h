// The command line of tavrik-replay: game logs in, pages, pictures, records or a terminal
// animation out.
#ifndef TAVRIK_REPLAY_MAIN_H
#define TAVRIK_REPLAY_MAIN_H

namespace replay {

// Exit status: 0 when every log was replayed and written, 1 when an output could not be
// written, 2 for a bad command line (after the usage text for --help: 0), 3 when a log is
// missing, malformed or contradicts its labyrinth (one line on standard error per such log; the
// other logs are still written).
int ReplayMain(int argc, char** argv);

}  // namespace replay

#endif  // TAVRIK_REPLAY_MAIN_H
