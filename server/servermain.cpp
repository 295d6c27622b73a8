#include "server/servermain.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/box.h"
#include "platform/console.h"
#include "platform/output_capture.h"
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

// The exit status of a run that -box cannot keep: no box can be made here.
constexpr int NoBoxStatus = 4;

// The client program in its box: the box is made, with the server's listening socket inside,
// before the program starts.  What may be made of it, and where the client's output goes.
struct TBoxedClient {
  std::unique_ptr<TBoxSeat> seat;
  platform::TFd listener;           // the listening socket inside the box, for the server
  platform::TOutputCapture output;  // the client's standard output and error, under a cap
};

// What the client's box must never show: the labyrinth, the folder of the logs, the working
// folder and the home folders.
std::vector<platform::TSecret> ClientSecrets(const TServerSettings& settings,
                                             const TCommandLine& cl) {
  std::vector<platform::TSecret> secrets = platform::StandardSecrets();
  secrets.push_back({cl.fnBoard, "the labyrinth", false});
  if (!settings.fnLog.empty()) {
    const size_t slash = settings.fnLog.find_last_of('/');
    secrets.push_back({slash == std::string::npos ? "." : settings.fnLog.substr(0, slash + 1),
                       "the folder of the game logs", true});
  }
  return secrets;
}

// Makes the client's box: 0, or the exit status of a run that cannot go on, after one line on
// standard error.
int MakeClientBox(int argc, const char* const* argv, const TServerSettings& settings,
                  const TCommandLine& cl, TBoxedClient& boxed) {
  const std::string reason = platform::BoxUnavailableReason();
  if (!reason.empty()) {
    std::fprintf(stderr, "Napaka: skatle za klienta tu ni mogoce narediti (-box): %s\n",
                 reason.c_str());
    return NoBoxStatus;
  }
  const std::vector<std::string> args(argv + cl.clientArg, argv + argc);
  std::string why;
  const platform::TBoxView view = platform::PlanBoxView(args, cl.boxRo, why);
  if (why.empty()) why = platform::CheckBoxHides(view, ClientSecrets(settings, cl));
  if (!why.empty()) {
    std::fprintf(stderr, "Napaka pri skatli klienta: %s\n", why.c_str());
    return 1;
  }
  boxed.seat = std::make_unique<TBoxSeat>(view, platform::TBoxSettings());
  // The server's connection takes a copy of the seat's socket as its own.
  if (boxed.seat->Listen(settings.port & 0xFFFF) >= 0)
    boxed.listener.Reset(fcntl(boxed.seat->Listener(), F_DUPFD_CLOEXEC, 0));
  if (!boxed.listener.Valid()) {
    std::fprintf(stderr, "Napaka pri skatli klienta: %s\n", boxed.seat->Failure().c_str());
    return 1;
  }
  // The client's output reaches the console, a mebibyte per game of the run at most.
  const int64_t games = cl.nGames < 0 ? 1000 : std::max(1, cl.nGames);
  if (!boxed.output.Start({1, 2}, platform::DefaultOutputCap * games, why)) {
    std::fprintf(stderr, "Napaka pri skatli klienta: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

// True when the client program runs.
bool StartClient(int argc, const char* const* argv, const TServerSettings& settings,
                 const TCommandLine& cl, IRobotSeat& client, TRobotNotes* notes,
                 TBoxedClient* boxed) {
  std::printf("Poganjam \"%s\"...\n", cl.fnClient.c_str());
  std::fflush(stdout);
  TRobotLaunch launch;
  launch.args.assign(argv + cl.clientArg, argv + argc);
  launch.maxMemMb = settings.maxMem;
  if (boxed) {
    // The box inherits no environment: the client is told where to connect.  Its output and
    // error reach the console through the capture, unless the error is its notes.
    launch.env = {"TAVRIK_HOST=127.0.0.1", "TAVRIK_PORT=" + std::to_string(settings.port & 0xFFFF)};
    launch.outputFd = boxed->output.WriteEnd(0);
    launch.errorFd = boxed->output.WriteEnd(1);
  }
  if (notes) launch.errorFd = notes->WriteEnd();
  int err = 0;
  // A signal to the server ends the client's whole process group too.
  platform::EndSandboxesOnSignals();
  const bool started = client.Start(launch, err);
  if (notes) notes->CloseWriteEnd();
  if (started) return true;
  if (!client.Failure().empty())
    std::printf("Napaka pri poganjanju klienta: %s\n", client.Failure().c_str());
  else
    std::printf("Napaka pri poganjanju klienta: %d (%s)\n", err, std::strerror(err));
  return false;
}

// Plays the games; the server's connection is closed when this returns.  "listener", when not
// -1, is the listening socket in the client's box (owned from now on).
int RunServer(const TServerSettings& settings, const TCommandLine& cl, const IRobotProgram* client,
              TRobotNotes* notes, int listener) {
  TServer server(settings, stdout, client);
  if (notes) server.KeepNotes(*notes);
  if (listener >= 0) server.UseBoxListener(listener);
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
  std::printf(
      " -box                 Pozeni klienta v skatli: le svoje omrezje, datoteke in procesi\n");
  std::printf(" -boxRo imenik        Pokazi klientu v skatli se imenik (le za branje)\n");
  std::printf(" -client mojRobot.exe tralala hopsasa   -- Pred zacetkom prve igre pozeni\n");
  std::printf("          program mojRobot.exe s parametroma 'tralala' in 'hopsasa'.\n\n");
  std::printf("'-lab' je obvezen.  '-client', ce je prisoten, mora biti zadnji.\n");
  std::printf("'-maxCpu' je dovoljen le, ce je podan tudi '-client'.\n");
  std::printf("'-maxMem' je dovoljen le, ce je podan tudi '-client'.\n");
  std::printf("'-box' in '-boxRo' veljata le, ce je podan tudi '-client'.\n");
  // The exit statuses, after the seed's lines and in their language.
  std::printf("Izhodna koda: 0 vse igre odigrane; 1 manjka '-lab' ali napaka povezave ali\n");
  std::printf("protokola, z '-box' tudi skatla, ki bi pokazala labirint; 2 po izpisu navodil\n");
  std::printf("(-h); 3 napaka v labirintu ali notranja napaka; 4 z '-box' skatle tu ni mogoce\n");
  std::printf("narediti.\n");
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
    if (i < argc && IsOption(argv[i], "box")) {
      cl.box = true;
      ++i;
      continue;
    }
    std::string folder;
    if (ReadStringParam(argc, argv, i, "boxRo", folder)) {
      cl.boxRo.push_back(folder);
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
  // Whatever becomes of the run, it is ended with its whole process group.  In its box, the
  // server's listening socket is made with the box, before the program starts, and only the
  // box's processes can reach it.
  TSandboxSeat sandboxed;
  TBoxedClient boxed;
  const bool box = cl.box && cl.clientArg >= 0;
  if (box)
    if (const int status = MakeClientBox(argc, argv, settings, cl, boxed)) return status;
  IRobotSeat& client = box ? static_cast<IRobotSeat&>(*boxed.seat) : sandboxed;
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
  const bool started = cl.clientArg >= 0 && StartClient(argc, argv, settings, cl, client,
                                                        keepNotes ? &notes : nullptr,
                                                        box ? &boxed : nullptr);
  // Nobody can reach the box's socket when its client did not start.
  if (box && !started) return 1;

  // Step 4. The games.  A failed send or receive has printed its message already.
  if (!platform::StartSockets()) {
    std::fprintf(stderr, "Napaka pri klicu WSAStartup.\n");
    return 1;
  }
  const int r =
      RunServer(settings, cl, started ? &client : nullptr, started && keepNotes ? &notes : nullptr,
                box ? boxed.listener.Release() : -1);
  platform::StopSockets();
  client.End(ClientEndTimes);
  boxed.output.Finish();
  // What the client left behind outside its group, once its parents ended, is this process's
  // now: nothing else is its child.
  if (cl.clientArg >= 0) platform::EndEveryChild();
  return r;
}
