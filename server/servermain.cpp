#include "server/servermain.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/sandbox.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "referee/notes.h"
#include "referee/seat.h"

namespace {

constexpr int DefaultPort = 1176;
// After the last word with the client: how long its program may take to end by itself, and how
// long it has after the polite signal.
constexpr platform::TEndTimes ClientEndTimes{1000, 500};

bool IsHelpWord(const char* arg) {
  if (arg[0] == '?') return true;
  if (arg[0] != '/' && arg[0] != '-') return false;
  for (const char* w : {"h", "help", "?", "-help"})
    if (platform::EqualsNoCase(arg + 1, w)) return true;
  return false;
}

// The "%d" input conversion: the rest of the text after the number is ignored.
bool ConvertInt(const char* s, int& value) {
  size_t pos = 0;
  return platform::ReadInt(s, pos, platform::TIntSyntax::scanf, value);
}

void LoadLabyrinth(TCommandLine& cl) {
  TBoard b(cl.fnBoard);
  if (b.XStart() < 0 || b.YStart() < 0) {
    ChooseStartOf(b, cl.fnBoard);
    const std::string format = platform::ConsoleText(
        "V opisu labirinta ni bil ozna\xE8"
        "en za\xE8"
        "etni polo\x9E"
        "aj robota, zato sem ga "
        "izbral naklju\xE8"
        "no: (%d, %d), smer %c.\n");
    std::printf(format.c_str(), b.XStart(), b.YStart(), DirMarker(b.DirStart()));
  }
  cl.board = b;
  cl.hasBoard = true;
}

// True when the client program runs.
bool StartClient(int argc, const char* const* argv, const TServerSettings& settings,
                 const TCommandLine& cl, IRobotSeat& client, TRobotNotes* notes) {
  std::printf("Poganjam \"%s\"...\n", cl.fnClient.c_str());
  std::fflush(stdout);
  TRobotLaunch launch;
  launch.args.assign(argv + cl.clientArg, argv + argc);
  launch.maxMemMb = settings.maxMem;
  if (notes) launch.errorFd = notes->WriteEnd();
  int err = 0;
  // A signal to the server ends the client's whole process group too.
  platform::EndSandboxesOnSignals();
  const bool started = client.Start(launch, err);
  if (notes) notes->CloseWriteEnd();
  if (started) return true;
  std::printf("Napaka pri poganjanju klienta: %d (%s)\n", err, std::strerror(err));
  return false;
}

// Plays the games; the server's connection is closed when this returns.
int RunServer(const TServerSettings& settings, const TCommandLine& cl, const IRobotProgram* client,
              TRobotNotes* notes) {
  TServer server(settings, stdout, client);
  if (notes) server.KeepNotes(*notes);
  int r = 1;
  try {
    r = server.Run(cl.board, cl.nGames);
  } catch (const TMyException&) {
    r = 1;
  }
  if (r != 0) std::fprintf(stderr, "Stevilka napake: %d\n", server.LastSocketError());
  // The console shows the whole run before the connection closes and the client program is
  // given time to end, so that nothing it prints at its end lands among the server's lines.
  std::fflush(stdout);
  return r;
}

}  // namespace

bool IsOption(const char* arg, const char* name) {
  if (!arg || arg[0] != '-') return false;
  if (platform::EqualsNoCase(arg + 1, name)) return true;
  return arg[1] == '-' && platform::EqualsNoCase(arg + 2, name);
}

bool ReadIntParam(int argc, const char* const* argv, int& i, const char* name, int& value) {
  return ReadIntParam(argc, argv, i, name, value, INT_MIN, INT_MAX);
}

bool ReadIntParam(int argc, const char* const* argv, int& i, const char* name, int& value, int lo,
                  int hi) {
  if (i >= argc || !IsOption(argv[i], name)) return false;
  if (i + 1 >= argc) {
    std::fprintf(stderr, "Napaka: za parametrom \"%s\" mora biti celo stevilo.\n", argv[i]);
    i += 1;
    return false;
  }
  int v = 0;
  const bool converted = ConvertInt(argv[i + 1], v);
  const bool inRange = converted && lo <= v && v <= hi;
  if (!converted)
    std::fprintf(stderr, "Napaka: za parametrom \"%s\" mora biti celo stevilo, ne pa \"%s\".\n",
                 argv[i], argv[i + 1]);
  else if (!inRange)
    std::fprintf(stderr,
                 "Napaka: za parametrom \"%s\" mora biti celo stevilo od %d do %d, ne pa \"%s\".\n",
                 argv[i], lo, hi, argv[i + 1]);
  if (inRange) value = v;
  i += 2;
  return inRange;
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
  std::printf(" -maxMs 300           Dovoli najvec 300 ms za vsako potezo\n");
  std::printf(" -firstMs 5000        Dovoli najvec 5000 ms za prvo potezo igre, od ZBUDI_SE\n");
  std::printf(" -maxMem 256          Dovoli klientu najvec 256 MB pomnilnika\n");
  std::printf(" -peerUid 1000        Sprejmi le povezavo uporabnika 1000\n");
  std::printf(" -timing              Izpisi in zapisi case potez v ms\n");
  std::printf(" -client mojRobot.exe tralala hopsasa   -- Pred zacetkom prve igre pozeni\n");
  std::printf("          program mojRobot.exe s parametroma 'tralala' in 'hopsasa'.\n\n");
  std::printf("'-lab' je obvezen.  '-client', ce je prisoten, mora biti zadnji.\n");
  std::printf("'-maxCpu' je dovoljen le, ce je podan tudi '-client'.\n");
  std::printf("'-maxMem' je dovoljen le, ce je podan tudi '-client'.\n");
  // The exit statuses, after the seed's lines and in their language.
  std::printf("Izhodna koda: 0 vse igre odigrane; 1 manjka '-lab' ali napaka povezave ali\n");
  std::printf("protokola; 2 po izpisu navodil (-h); 3 napaka v labirintu ali notranja napaka.\n");
  return 2;
}

void ParseArguments(int argc, const char* const* argv, TServerSettings& settings,
                    TCommandLine& cl) {
  // One pass per option.  The readers are tried in a fixed order; one that fails has moved the
  // cursor, and only the readers after it see the argument there.
  int i = 1;
  while (i < argc) {
    // A port outside the range would be cut to 16 bits, or be "any": the port shown would not be
    // the one listened on.
    if (ReadIntParam(argc, argv, i, "port", settings.port, platform::MinPort, platform::MaxPort))
      continue;
    if (ReadIntParam(argc, argv, i, "stIger", cl.nGames)) continue;
    if (ReadIntParam(argc, argv, i, "maxPotez", settings.maxPotez)) continue;
    if (ReadIntParam(argc, argv, i, "maxCpu", settings.maxCpu)) continue;
    if (ReadStringParam(argc, argv, i, "lab", cl.fnBoard)) {
      LoadLabyrinth(cl);
      continue;
    }
    if (i < argc && IsOption(argv[i], "echo")) {
      settings.echo = true;
      ++i;
      continue;
    }
    if (i < argc && IsOption(argv[i], "slike")) {
      settings.slike = true;
      ++i;
      continue;
    }
    if (ReadStringParam(argc, argv, i, "log", settings.fnLog)) continue;
    if (ReadStringParam(argc, argv, i, "notes", settings.fnNotes)) continue;
    if (ReadIntParam(argc, argv, i, "maxMs", settings.moveMs)) continue;
    if (ReadIntParam(argc, argv, i, "firstMs", settings.firstMoveMs)) continue;
    if (ReadIntParam(argc, argv, i, "maxMem", settings.maxMem)) continue;
    if (ReadIntParam(argc, argv, i, "peerUid", settings.peerUid)) continue;
    if (i < argc && IsOption(argv[i], "timing")) {
      settings.timing = true;
      ++i;
      continue;
    }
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
  TServerSettings settings;
  settings.port = DefaultPort;
  TCommandLine cl;
  ParseArguments(argc, argv, settings, cl);
  if (!cl.hasBoard) {
    std::fprintf(stderr, "Napaka: manjka parameter -lab, ki pove ime datoteke z labirintom.\n\n");
    PrintUsage();
    return 1;
  }
  if (cl.badParam) PrintUsage();
  // A labyrinth that no game can be played on ends the run before a client is started.
  CheckPlayable(cl.board, cl.fnBoard);

  // Step 3. The client program starts before the server listens; it must wait for the port.
  // Whatever becomes of the run, it is ended with its whole process group.
  TSandboxSeat client;
  // The client's standard error becomes its notes with -notes; without -client there is no
  // standard error of the robot's to read.
  TRobotNotes notes;
  bool keepNotes = !settings.fnNotes.empty() && cl.clientArg >= 0;
  if (!settings.fnNotes.empty() && cl.clientArg < 0)
    std::fprintf(stderr, "Napaka: parameter -notes deluje le s parametrom -client.\n");
  std::string why;
  if (keepNotes && !notes.Open(why)) {
    std::fprintf(stderr, "Napaka: %s.\n", why.c_str());
    keepNotes = false;
  }
  const bool started = cl.clientArg >= 0 &&
                       StartClient(argc, argv, settings, cl, client, keepNotes ? &notes : nullptr);

  // Step 4. The games.  A failed send or receive has printed its message already.
  if (!platform::StartSockets()) {
    std::fprintf(stderr, "Napaka pri klicu WSAStartup.\n");
    return 1;
  }
  const int r =
      RunServer(settings, cl, started ? &client : nullptr, started && keepNotes ? &notes : nullptr);
  platform::StopSockets();
  client.End(ClientEndTimes);
  // What the client left behind outside its group, once its parents ended, is this process's
  // now: nothing else is its child.
  if (cl.clientArg >= 0) platform::EndEveryChild();
  return r;
}
