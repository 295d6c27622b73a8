// The entry routine of the test server and its command line.
#ifndef TAVRIK_SERVER_SERVERMAIN_H
#define TAVRIK_SERVER_SERVERMAIN_H

#include <string>
#include <vector>

#include "game/tavrik.h"
#include "server/server.h"

// Runs the test server on the command line "argv": banner, help check, options (loading the
// labyrinth), the client program, the games.  Gives the exit code: 2 after the help check; 1 for
// a missing -lab or a failed run (also after a failed send or receive, and with -box when the
// client cannot be started in its box or its box would show the labyrinth or the logs); 4 with
// -box when no box can be made on this machine; 0 when all games were played.  A faulty labyrinth
// file fails its contract (TContractError) as the reader reports it.
int ServerMain(int argc, const char* const* argv);

// Prints the usage text to standard output; gives 2.
int PrintUsage();

// True when "arg" is "-" or "--" followed by "name", in any ASCII letter case; false for null.
bool IsOption(const char* arg, const char* name);

// The option readers.  Each looks at argv[i]: when i >= argc or the argument is not the option
// "name", it gives false and consumes nothing.  When the option is the last argument, it reports
// the missing value on standard error, moves i by 1 and gives false.  Otherwise it moves i by 2;
// the integer reader gives true with "value" set when the next argument converts as "%d" input
// does (leading white space and a sign allowed, trailing text ignored), and otherwise reports it
// and gives false with "value" unchanged; the text reader stores the next argument unchanged and
// gives true.
bool ReadIntParam(int argc, const char* const* argv, int& i, const char* name, int& value);
// The same for a number that must lie from lo to hi: one outside is reported as one that is not
// a number is ("... mora biti celo stevilo od LO do HI, ne pa ..."), and "value" is unchanged.
bool ReadIntParam(int argc, const char* const* argv, int& i, const char* name, int& value, int lo,
                  int hi);
bool ReadStringParam(int argc, const char* const* argv, int& i, const char* name,
                     std::string& value);

// What the command line says beyond the server's settings.
struct TCommandLine {
  int nGames = 1;                  // -stIger: games to play; negative means no limit
  std::string fnBoard;             // -lab: the labyrinth file
  bool hasBoard = false;           // a labyrinth was loaded
  TBoard board;                    // the labyrinth of the last -lab, with its start
  std::string fnClient;            // -client: the client program
  int clientArg = -1;              // index of the client program's name in argv; -1 when none
  bool badParam = false;           // an argument was not understood
  bool box = false;                // -box: the client program plays in its box (platform/box.h)
  std::vector<std::string> boxRo;  // -boxRo: folders its box shows beyond its own
};

// Reads the options from argv[1] on into "settings" and "cl".  A -lab option loads the
// labyrinth at once and, when it marks no start, chooses one (reporting it on standard output).
// Parsing stops after the -client program's name: the rest belongs to the client.
void ParseArguments(int argc, const char* const* argv, TServerSettings& settings, TCommandLine& cl);

#endif  // TAVRIK_SERVER_SERVERMAIN_H
