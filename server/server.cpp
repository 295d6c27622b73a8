// The test server's conversation: login, the games with their limits, logs and statistics, and
// the farewell.
#include "server/server.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"
#include "protocol/protocol.h"

namespace {

// printf with a format in Windows-1250, recoded for the console (see platform/console.h).  The
// arguments are printed as they are.
void PrintConsole(FILE* f, const char* cp1250Format, ...) __attribute__((format(printf, 2, 3)));
void PrintConsole(FILE* f, const char* cp1250Format, ...) {
  const std::string format = platform::ConsoleText(cp1250Format);
  va_list args;
  va_start(args, cp1250Format);
  std::vfprintf(f, format.c_str(), args);
  va_end(args);
}

// The direction words of the move trace.
const char* DirWord(int dir) {
  switch (dir) {
    case dirEast: return "desno";
    case dirNorth: return "gor";
    case dirWest: return "levo";
    case dirSouth: return "dol";
    default: return "?";
  }
}

char DrawTile(const TBoard& b, int x, int y) {
  switch (b.Get(x, y)) {
    case tileClear: return '.';
    case tileExit: return 'x';
    case tileBlock:
    case tileBlockExit: return 'B';
    case tileWall: return b.IsBorder(x, y) ? 'Z' : '#';
    default: return '?';
  }
}

}  // namespace

std::string LogFileName(const std::string& tmpl, int g) {
  const size_t p = tmpl.find("%d");
  if (p == std::string::npos) return tmpl;
  return tmpl.substr(0, p) + std::to_string(g) + tmpl.substr(p + 2);
}

TServer::TServer(const TServerSettings& settings, FILE* out) : settings(settings), conn(out) {
  conn.SetEcho(settings.echo);
}

TServer::~TServer() {
  // Members close the connection and delete the game before its board.
  platform::ReapIfExited(settings.hClient);
}

int TServer::Run(const TBoard& lab, int nGames) {
  REQUIRE(lab.xStart >= 0 && lab.yStart >= 0);

  // Step 1. Connection, greeting and login.
  // A client handed over with UseConnectedSocket is played as it is.
  if (!conn.Connected() && conn.AcceptClient(settings.port) != 0) return 1;
  conn.Send(GreetingLine);
  const std::string login = conn.Receive();
  std::string playerName;
  if (!ParseLogin(login, playerName)) {
    PrintConsole(stderr, "Pri\xE8" "akoval bi AVE, ne pa \"%s\".\n",
                 platform::Trim(login).c_str());
    return 1;
  }
  conn.Send(LoginAcceptedLine);
  totalStats.Clear();
  nWon = nTooManyMoves = nErrors = 0;

  // Step 2. The games, each on a fresh copy of the labyrinth.
  for (int g = 0; nGames < 0 || g < nGames; ++g) {
    board = std::make_unique<TBoard>(lab);
    OpenGameLog(g, playerName);
    const int r = PlayGame();
    CloseGameLog();
    game.reset();
    board.reset();
    if (r != 0) return r;
  }
  conn.Send(FarewellLine);
  return 0;
}

int TServer::PlayGame() {
  REQUIRE(board);

  // Step 1. Wake the client up and wait until it is ready.
  game = std::make_unique<TGame>(board.get(), board->vis, board->xStart, board->yStart,
                                 board->dirStart);
  conn.Send(FormatWakeUp(board->W(), board->H(), board->vis));
  const std::string buden = conn.Receive();
  if (!IsReadyLine(buden)) {
    std::fprintf(stderr, "Pricakoval bi BUDEN, ne pa \"%s\".\n", platform::Trim(buden).c_str());
    return 1;
  }

  // Step 2. Views and moves.  The move limit is tested before each view, the CPU limit and then
  // the win after each legal move.
  int nMoves = 0;
  bool won = false, cpuExceeded = false;
  std::string err;
  const int hClient = settings.hClient;
  const double t0 = platform::GetProcessCpuTime(hClient);
  double cpu = 0;
  while (nMoves < settings.maxPotez) {
    conn.Send(FormatView(game->Burden(), game->VisibleTiles()));
    const std::string qvr = conn.Receive();
    std::string word;
    TMove_ move = moveForward;
    switch (ParseMoveLine(qvr, word, move)) {
      case TMoveLine::move:
        break;
      case TMoveLine::notAMove:
        std::fprintf(stderr, "Pricakoval bi QVR, ne pa \"%s\".\n", platform::Trim(qvr).c_str());
        return 1;
      case TMoveLine::badWord:
        std::fprintf(stderr, "Neveljaven premik: \"%s\".\n", word.c_str());
        return 1;
    }
    if (log) LogPrintf("Move %s\n", LogMoveName(move));
    if (!game->Step(move, err)) break;
    ++nMoves;
    std::printf("Poteza %d: %s.  Novi polozaj (%d, %d), smer %s.\n", nMoves, word.c_str(),
                game->X(), game->Y(), DirWord(game->Dir()));
    if (settings.slike) DrawState(*game, stdout);
    if (hClient != -1) {
      cpu = platform::GetProcessCpuTime(hClient) - t0;
      if (settings.maxCpu >= 1 && cpu > settings.maxCpu) {
        cpuExceeded = true;
        break;
      }
    }
    if (game->Board().Get(game->X(), game->Y()) == tileExit) {
      won = true;
      break;
    }
  }

  // Step 3. The verdict, in the log and to the client.
  if (won)
    err = "Cestitamo, prisel si do izhoda.";
  else if (nMoves >= settings.maxPotez)
    err = "Naredil si prevec korakov.";
  else if (cpuExceeded)
    err = "Porabil si prevec procesorjevega casa.";
  if (log) WriteLogStats(won, err, cpu);
  conn.Send(FormatVerdict(won, err));

  // Step 4. Statistics over all games so far.
  totalStats.Add(game->Stats());
  if (won)
    ++nWon;
  else if (nMoves < settings.maxPotez)
    ++nErrors;
  else
    ++nTooManyMoves;
  PrintStatistics(cpu);
  game.reset();
  return 0;
}

void DrawState(const TGame& game, FILE* f) {
  if (!f) f = stdout;
  const TBoard& b = game.Board();
  for (int y = 0; y < b.H(); ++y) {
    std::string row = "    ";
    for (int x = 0; x < b.W(); ++x)
      row += (x == game.X() && y == game.Y()) ? DirMarker(game.Dir()) : DrawTile(b, x, y);
    row += '\n';
    std::fputs(row.c_str(), f);
  }
}

void TServer::OpenGameLog(int g, const std::string& playerName) {
  log.Reset();
  if (settings.fnLog.empty()) return;
  fnCurrentLog = LogFileName(settings.fnLog, g);
  logFailed = false;
  log.Reset(std::fopen(fnCurrentLog.c_str(), "w"));
  if (!log) return;  // the game is played without a log
  board->Save(log.Get());
  LogPrintf("PlayerName %s\n", playerName.c_str());
}

void TServer::CloseGameLog() {
  if (!log) return;
  if (log.Close() != 0 && !logFailed) {
    logFailed = true;
    std::fprintf(stderr, "Napaka pri pisanju v dnevnik igre \"%s\": %s.\n", fnCurrentLog.c_str(),
                 std::strerror(errno));
  }
}

void TServer::LogPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(log.Get(), fmt, args);
  va_end(args);
  CheckLog();
}

void TServer::CheckLog() {
  if (std::fflush(log.Get()) == 0 && !std::ferror(log.Get())) return;
  const int e = errno;
  if (logFailed) return;
  logFailed = true;
  std::fprintf(stderr, "Napaka pri pisanju v dnevnik igre \"%s\": %s.\n", fnCurrentLog.c_str(),
               std::strerror(e));
}

void TServer::WriteLogStats(bool won, const std::string& err, double cpu) {
  const TGameStats& s = game->Stats();
  LogPrintf("%s %s\n", won ? "Won" : "Error", err.c_str());
  LogPrintf("Stats nStepsWoBurden %d\n", s.nStepsWoBurden);
  LogPrintf("Stats nStepsWithBurden %d\n", s.nStepsWithBurden);
  LogPrintf("Stats nTurnsWoBurden %d\n", s.nTurnsWoBurden);
  LogPrintf("Stats nTurnsWithBurden %d\n", s.nTurnsWithBurden);
  LogPrintf("Stats nUTurnsWoBurden %d\n", s.nUTurnsWoBurden);
  LogPrintf("Stats nUTurnsWithBurden %d\n", s.nUTurnsWithBurden);
  LogPrintf("Stats nPickups %d\n", s.nPickups);
  LogPrintf("Stats nPickupAttempts %d\n", s.nPickupAttempts);
  LogPrintf("Stats nDrops %d\n", s.nDrops);
  LogPrintf("Stats TotalMoves %d\n", s.TotalMoves());
  LogPrintf("Stats TotalCost %d\n", s.TotalCost());
  if (settings.hClient != -1) LogPrintf("Stats CpuTimeSec %.3f\n", cpu);
}

void TServer::PrintStatistics(double cpu) const {
  const TGameStats& g = game->Stats();
  const TGameStats& t = totalStats;
  std::printf(
      "Statistika po %d igrah: %d-krat uspesno prisel ven, %d-krat prevec potez, %d napak.\n",
      nWon + nTooManyMoves + nErrors, nWon, nTooManyMoves, nErrors);
  std::printf("Stevilo potez (v zadnji igri in skupaj):\n");
  std::printf(" - Premik naprej: %d brez bremena, %d z  [skupaj %d brez, %d z]\n",
              g.nStepsWoBurden, g.nStepsWithBurden, t.nStepsWoBurden, t.nStepsWithBurden);
  std::printf(" - Zasuk: %d brez bremena, %d z  [skupaj %d brez, %d z]\n",
              g.nTurnsWoBurden + g.nUTurnsWoBurden, g.nTurnsWithBurden + g.nUTurnsWithBurden,
              t.nTurnsWoBurden + t.nUTurnsWoBurden, t.nTurnsWithBurden + t.nUTurnsWithBurden);
  std::printf(" - Poberi kocko: %d uspesno, %d ne (ker je zid) [skupaj %d uspesno, %d ne]\n",
              g.nPickups, g.nPickupAttempts, t.nPickups, t.nPickupAttempts);
  std::printf(" - Spusti kocko: %d [skupaj %d]\n", g.nDrops, t.nDrops);
  std::printf(" - Skupno stevilo potez: %d [skupaj %d]\n", g.TotalMoves(), t.TotalMoves());
  std::printf(" - Skupna cena potez: %d\n", g.TotalCost());
  if (settings.hClient != -1) std::printf(" - Porabljeni CPU cas: %.3f s\n", cpu);
  std::printf("\n");
}
