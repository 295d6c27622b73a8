#include "server/servermain.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "server/protocol.h"

namespace {

constexpr int DefaultPort = 1176;

bool IsHelpWord(const char* arg) {
  if (arg[0] == '?') return true;
  if (arg[0] != '/' && arg[0] != '-') return false;
  for (const char* w : {"h", "help", "?", "-help"})
    if (EqualsNoCase(arg + 1, w)) return true;
  return false;
}

// The "%d" input conversion: white space, an optional sign, at least one digit; the rest is
// ignored.  A value beyond the int range saturates.
bool ConvertInt(const char* s, int& value) {
  while (IsCSpace(static_cast<unsigned char>(*s))) ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (*s < '0' || *s > '9') return false;
  long long v = 0;
  for (; '0' <= *s && *s <= '9'; ++s)
    if (v <= INT_MAX) v = v * 10 + (*s - '0');
  if (negative) v = -v;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
  return true;
}

void LoadLabyrinth(TCommandLine& cl) {
  TBoard b(cl.fnBoard);
  if (b.xStart < 0 || b.yStart < 0) {
    ChooseRandomStart(b);
    const std::string format = platform::ConsoleText(
        "V opisu labirinta ni bil ozna\xE8" "en za\xE8" "etni polo\x9E" "aj robota, zato sem ga "
        "izbral naklju\xE8" "no: (%d, %d), smer %c.\n");
    std::printf(format.c_str(), b.xStart, b.yStart, DirMarker(b.dirStart));
  }
  cl.board = b;
  cl.hasBoard = true;
}

void StartClient(int argc, const char* const* argv, TServer& server, const TCommandLine& cl) {
  std::printf("Poganjam \"%s\"...\n", cl.fnClient.c_str());
  std::fflush(stdout);
  const std::vector<std::string> args(argv + cl.clientArg, argv + argc);
  int err = 0;
  server.hClient = platform::SpawnProcess(args, err);
  if (server.hClient == -1)
    std::printf("Napaka pri poganjanju klienta: %d (%s)\n", err, std::strerror(err));
}

}  // namespace

bool IsOption(const char* arg, const char* name) {
  if (!arg || arg[0] != '-') return false;
  if (EqualsNoCase(arg + 1, name)) return true;
  return arg[1] == '-' && EqualsNoCase(arg + 2, name);
}

bool ReadIntParam(int argc, const char* const* argv, int& i, const char* name, int& value) {
  if (i >= argc || !IsOption(argv[i], name)) return false;
  if (i + 1 >= argc) {
    std::fprintf(stderr, "Napaka: za parametrom \"%s\" mora biti celo stevilo.\n", argv[i]);
    i += 1;
    return false;
  }
  const bool ok = ConvertInt(argv[i + 1], value);
  if (!ok)
    std::fprintf(stderr, "Napaka: za parametrom \"%s\" mora biti celo stevilo, ne pa \"%s\".\n",
                 argv[i], argv[i + 1]);
  i += 2;
  return ok;
}

bool ReadStringParam(int argc, const char* const* argv, int& i, const char* name,
                     std::string& value) {
  if (i >= argc || !IsOption(argv[i], name)) return false;
  if (i + 1 >= argc) {
    std::fprintf(stderr, "Napaka: za parametrom \"%s\" mora biti nek niz.\n", argv[i]);
    i += 1;
    return false;
  }
  value = argv[i + 1];
  i += 2;
  return true;
}

int PrintUsage() {
  std::printf("Sintaksa: tavrik parametri...\n\n");
  std::printf("Mozni parametri:\n");
  std::printf(" -lab filename.txt    Uporabi labirint iz datoteke filename.txt\n");
  std::printf(" -port 1234           Poslusaj na portu 1234 (default: %d)\n", DefaultPort);
  std::printf(" -stIger 567          Odigraj 567 iger (default: 1)\n");
  std::printf(" -maxPotez 789        Dovoli najvec 789 potez na igro\n");
  std::printf(" -maxCpu 123          Dovoli klientu najvec 123 sekund CPU casa\n");
  std::printf(" -echo                Izpisuj mrezni promet tudi na zaslon\n");
  std::printf(" -slike               Po vsaki potezi narisi stanje labirinta\n");
  std::printf(" -log filename.txt    Shrani odigrano igro v filename.txt\n");
  std::printf("                        [ime lahko vsebuje %%d za stevilko igre]\n");
  std::printf(" -client mojRobot.exe tralala hopsasa   -- Pred zacetkom prve igre pozeni\n");
  std::printf("          program mojRobot.exe s parametroma 'tralala' in 'hopsasa'.\n\n");
  std::printf("'-lab' je obvezen.  '-client', ce je prisoten, mora biti zadnji.\n");
  std::printf("'-maxCpu' je dovoljen le, ce je podan tudi '-client'.\n");
  return 2;
}

void ParseArguments(int argc, const char* const* argv, TServer& server, TCommandLine& cl) {
  // One pass per option.  The readers are tried in a fixed order; one that fails has moved the
  // cursor, and only the readers after it see the argument there.
  int i = 1;
  while (i < argc) {
    if (ReadIntParam(argc, argv, i, "port", server.port)) continue;
    if (ReadIntParam(argc, argv, i, "stIger", cl.nGames)) continue;
    if (ReadIntParam(argc, argv, i, "maxPotez", server.maxPotez)) continue;
    if (ReadIntParam(argc, argv, i, "maxCpu", server.maxCpu)) continue;
    if (ReadStringParam(argc, argv, i, "lab", cl.fnBoard)) {
      LoadLabyrinth(cl);
      continue;
    }
    if (i < argc && IsOption(argv[i], "echo")) {
      server.echo = true;
      ++i;
      continue;
    }
    if (i < argc && IsOption(argv[i], "slike")) {
      server.slike = true;
      ++i;
      continue;
    }
    if (ReadStringParam(argc, argv, i, "log", server.fnLog)) continue;
    if (ReadStringParam(argc, argv, i, "client", cl.fnClient)) {
      cl.clientArg = i - 1;
      break;
    }
    if (i >= argc) break;
    std::fprintf(stderr, "Neznan parameter: \"%s\"\n", argv[i]);
    cl.badParam = true;
    ++i;
  }
}

int ServerMain(int argc, const char* const* argv) {
  // Step 1. Banner and the help check, which covers every argument, the client's too.
  std::printf("Mrovlje - testni streznik (verzija 1.1)\n");
  for (int i = 0; i < argc; ++i)
    if (argv[i] && IsHelpWord(argv[i])) return PrintUsage();

  // Step 2. The command line.
  TServer server;
  server.port = DefaultPort;
  TCommandLine cl;
  ParseArguments(argc, argv, server, cl);
  if (!cl.hasBoard) {
    std::fprintf(stderr, "Napaka: manjka parameter -lab, ki pove ime datoteke z labirintom.\n\n");
    PrintUsage();
    return 1;
  }
  if (cl.badParam) PrintUsage();
  // A labyrinth that no game can be played on ends the run before a client is started.
  CheckPlayable(cl.board, cl.fnBoard);

  // Step 3. The client program starts before the server listens; it must wait for the port.
  if (cl.clientArg >= 0) StartClient(argc, argv, server, cl);

  // Step 4. The games.  A failed send or receive has printed its message already.
  if (!platform::StartSockets()) {
    std::fprintf(stderr, "Napaka pri klicu WSAStartup.\n");
    return 1;
  }
  int r = 1;
  try {
    r = server.Run(cl.board, cl.nGames);
  } catch (const TMyException&) {
    r = 1;
  }
  if (r != 0) std::fprintf(stderr, "Stevilka napake: %d\n", server.LastSocketError());
  platform::StopSockets();
  return r;
}
