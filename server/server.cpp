// The test server's conversation: login, the games with their limits, logs and statistics, and
// the farewell.
#include "server/server.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "game/match.h"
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

TPeerRule TServer::PeerRule() const {
  TPeerRule rule;
  rule.program = settings.hClient;
  rule.uid = settings.peerUid < 0 ? -1 : settings.peerUid;
  return rule;
}

int TServer::Run(const TBoard& lab, int nGames) {
  REQUIRE(lab.xStart >= 0 && lab.yStart >= 0);

  // Step 1. Connection, greeting and login.
  // A client handed over with UseConnectedSocket is played as it is.
  if (!conn.Connected() && conn.AcceptClient(settings.port, PeerRule()) != 0) return 1;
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
    OpenGameLog(g);
    const int r = PlayGame(playerName);
    CloseGameLog();
    game.reset();
    board.reset();
    if (r != 0) return r;
  }
  conn.Send(FarewellLine);
  return 0;
}

int TServer::PlayGame(const std::string& playerName) {
  // Step 1. A fresh game, its log's header, the wake-up, and the client's ready line.
  game = std::make_unique<TGame>(board.get(), board->vis, board->xStart, board->yStart,
                                 board->dirStart);
  TMatch match(*game, TMatchRules{settings.maxPotez, true}, gameLog.get(), playerName);
  match.AddObserver(*this);
  conn.Send(FormatWakeUp(board->W(), board->H(), board->vis));
  const std::string buden = conn.Receive();
  if (!IsReadyLine(buden)) {
    std::fprintf(stderr, "Pricakoval bi BUDEN, ne pa \"%s\".\n", platform::Trim(buden).c_str());
    return 1;
  }

  // Step 2. Views and moves; the client's processor time counts from its ready line and is
  // judged after every legal move, before the match judges the win.
  const int hClient = settings.hClient;
  const double t0 = platform::GetProcessCpuTime(hClient);
  cpu = 0;
  while (!match.Over()) {
    match.Ask();
    TMove_ move = moveForward;
    if (!ReceiveMove(move)) return 1;
    if (!match.Play(move) || hClient == -1) continue;
    cpu = platform::GetProcessCpuTime(hClient) - t0;
    if (settings.maxCpu >= 1 && cpu > settings.maxCpu) match.Stop(TEnding::cpuTime);
  }

  // Step 3. The verdict: the log, then the client and the statistics (OnVerdict).
  std::vector<TExtraStat> extra;
  if (hClient != -1) extra.push_back({"CpuTimeSec", cpu});
  match.Finish(extra);
  return 0;
}

bool TServer::ReceiveMove(TMove_& move) {
  conn.Send(FormatView(game->Burden(), game->VisibleTiles()));
  const std::string qvr = conn.Receive();
  switch (ParseMoveLine(qvr, word, move)) {
    case TMoveLine::move:
      return true;
    case TMoveLine::notAMove:
      std::fprintf(stderr, "Pricakoval bi QVR, ne pa \"%s\".\n", platform::Trim(qvr).c_str());
      return false;
    case TMoveLine::badWord:
      std::fprintf(stderr, "Neveljaven premik: \"%s\".\n", word.c_str());
      return false;
  }
  return false;
}

void TServer::OnApplied(const TMatch& match, TMove_ /*move*/, bool legal) {
  if (!legal) return;
  const TGame& g = match.Game();
  std::printf("Poteza %d: %s.  Novi polozaj (%d, %d), smer %s.\n", match.Moves(), word.c_str(),
              g.X(), g.Y(), DirWord(g.Dir()));
  if (settings.slike) DrawState(g, stdout);
}

void TServer::OnVerdict(const TMatch& match, const TVerdict& verdict) {
  conn.Send(FormatVerdict(verdict.won, verdict.message));
  totalStats.Add(match.Game().Stats());
  // Rule errors and the processor-time limit count as errors.
  if (verdict.ending == TEnding::won)
    ++nWon;
  else if (verdict.ending == TEnding::moveLimit)
    ++nTooManyMoves;
  else
    ++nErrors;
  PrintStatistics(match.Game().Stats());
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

void TServer::OpenGameLog(int g) {
  gameLog.reset();
  log.Reset();
  if (settings.fnLog.empty()) return;
  fnCurrentLog = LogFileName(settings.fnLog, g);
  log.Reset(std::fopen(fnCurrentLog.c_str(), "w"));
  if (!log) return;  // the game is played without a log
  gameLog = std::make_unique<TGameLog>(log.Get(), [this](int error) { ReportLogFailure(error); });
}

void TServer::CloseGameLog() {
  if (!log) return;
  const bool reported = gameLog->Failed();
  gameLog.reset();
  if (log.Close() != 0 && !reported) ReportLogFailure(errno);
}

void TServer::ReportLogFailure(int error) const {
  std::fprintf(stderr, "Napaka pri pisanju v dnevnik igre \"%s\": %s.\n", fnCurrentLog.c_str(),
               std::strerror(error));
}

void TServer::PrintStatistics(const TGameStats& g) const {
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
