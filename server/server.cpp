// The test server's run: the connection, then the games through the referee, with their logs,
// the move trace and the statistics.
#include "server/server.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "game/match.h"
#include "platform/console.h"
#include "platform/output_capture.h"
#include "platform/process.h"
#include "platform/text.h"
#include "protocol/protocol.h"

namespace {

// A complaint about the client's line on standard error: its fixed head recoded for the
// console, the client's own bytes as they came, up to a NUL byte if it holds one.
void PrintComplaint(TComplaint what, std::string_view line) {
  const std::string head = platform::ConsoleText(ComplaintHead(what));
  std::fprintf(stderr, "%s%s%s\n", head.c_str(), platform::Trim(line).c_str(), ComplaintTail);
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

// A tile in the picture, where a block on an exit is a block.
char DrawTile(const TBoard& b, int x, int y) {
  const TTile_ t = b.Get(x, y);
  return TileChar(t == tileBlockExit ? tileBlock : t, b.IsBorder(x, y));
}

// The referee's rules of the command line.  The login has no time limit, and the client may
// take its time before its ready line unless it owes a late answer.
TRefereeRules RulesOf(const TServerSettings& s) {
  TRefereeRules r;
  r.maxMoves = s.maxPotez;
  r.maxCpuSeconds = s.maxCpu;
  r.answers.moveMs = s.moveMs;
  r.answers.firstMoveMs = s.firstMoveMs;
  r.timeMoves = s.timing;
  return r;
}

// Copies the "n" bytes of "text" to "p"; the end of the copy.
char* Put(char* p, const char* text, size_t n) {
  std::memcpy(p, text, n);
  return p + n;
}
template <size_t N>
char* Put(char* p, const char (&text)[N]) {
  return Put(p, text, N - 1);
}

// The console line of a legal move, "Poteza n: word.  Novi polozaj (x, y), smer d.\n" with the
// word up to its first NUL (as "%s" prints it), written into "buf", which only grows.  It is
// written for every move, so it is put together here rather than by printf.
std::string_view FormatMoveTrace(std::string& buf, int n, const std::string& word, int x, int y,
                                 int dir) {
  const size_t wordSize = std::strlen(word.c_str());
  const char* const dirWord = DirWord(dir);
  const size_t dirSize = std::strlen(dirWord);
  // The fixed text is 38 bytes, and each of the three numbers at most 11.
  const size_t bound = 38 + 3 * 11 + wordSize + dirSize;
  if (buf.size() < bound) buf.resize(bound);
  char* const begin = &buf[0];
  char* p = Put(begin, "Poteza ");
  p = platform::WriteDecimal(p, n);
  p = Put(p, ": ");
  p = Put(p, word.data(), wordSize);
  p = Put(p, ".  Novi polozaj (");
  p = platform::WriteDecimal(p, x);
  p = Put(p, ", ");
  p = platform::WriteDecimal(p, y);
  p = Put(p, "), smer ");
  p = Put(p, dirWord, dirSize);
  p = Put(p, ".\n");
  return std::string_view(begin, size_t(p - begin));
}

// One line of move times in the statistics block.
void PrintTimes(const char* what, const TMoveTimingSummary& t) {
  std::printf("%s: povprecje %.3f, mediana %.3f, 95. percentil %.3f, najvec %.3f\n", what, t.meanMs,
              t.medianMs, t.p95Ms, t.maxMs);
}

}  // namespace

std::string LogFileName(const std::string& tmpl, int g) {
  const size_t p = tmpl.find("%d");
  if (p == std::string::npos) return tmpl;
  return tmpl.substr(0, p) + std::to_string(g) + tmpl.substr(p + 2);
}

TServer::TServer(const TServerSettings& settings, FILE* out, const IRobotProgram* client)
    : settings(settings), client(client), conn(out), referee(conn, RulesOf(settings), client) {
  conn.SetEcho(settings.echo);
  conn.WatchProgram(client);
}

// Members close the connection.  The client program is its starter's to end.
TServer::~TServer() = default;

TPeerRule TServer::PeerRule() const {
  TPeerRule rule;
  rule.program = client ? client->Pid() : -1;
  rule.uid = settings.peerUid < 0 ? -1 : settings.peerUid;
  return rule;
}

int TServer::Run(const TBoard& lab, int nGames) {
  REQUIRE(lab.XStart() >= 0 && lab.YStart() >= 0);

  // Step 1. Connection, greeting and login.
  // A client handed over with UseConnectedSocket is played as it is.
  if (!conn.Connected() && conn.AcceptClient(settings.port, PeerRule()) != 0) return 1;
  std::string playerName;
  // The notes before the first game's first view are its move 0.
  OpenNotes(0);
  if (!referee.Login(playerName)) {
    CommitNotes();
    return ReportBreach();
  }
  totalStats.Clear();
  nWon = nTooManyMoves = nErrors = 0;

  // Step 2. The games, each on a fresh copy of the labyrinth.
  for (int g = 0; nGames < 0 || g < nGames; ++g) {
    const int r = PlayGame(lab, g, playerName);
    if (r != 0) return r;
  }
  referee.Farewell();
  return 0;
}

int TServer::PlayGame(const TBoard& lab, int g, const std::string& playerName) {
  TBoard board(lab);
  // Nothing here reads the seen map, and keeping it costs every move.
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart(), TSeenMap::none);
  OpenGameLog(g);
  if (g > 0) OpenNotes(g);
  std::vector<IMatchObserver*> observers{this};
  if (notes) observers.push_back(&notes->Observer([this] { return referee.MoveNumber(); }));
  const TVerdict v = referee.PlayGame(game, gameLog.get(), playerName, observers);
  CloseGameLog();
  CommitNotes();
  return InfoOf(v.ending).robotsFault ? ReportBreach() : 0;
}

int TServer::ReportBreach() const {
  // The server's wire gives no crash: a closed connection is a placeholder line that breaks the
  // protocol, and a failed call throws.
  if (referee.Fault() == TEnding::protocol)
    PrintComplaint(referee.BreachWhat(), referee.BreachText());
  return 1;
}

void TServer::OnApplied(const TMatch& match, TMove_ /*move*/, bool legal) {
  if (!legal) return;
  const TGame& g = match.Game();
  // One write into the stream: what reaches the console, and when, is as with printf.
  const std::string_view line =
      FormatMoveTrace(trace, match.Moves(), referee.MoveWord(), g.X(), g.Y(), g.Dir());
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (settings.slike) DrawState(g, stdout);
}

void TServer::OnVerdict(const TMatch& match, const TVerdict& verdict) {
  // The referee has sent the verdict.  A game that the client broke off has none.
  if (InfoOf(verdict.ending).robotsFault) return;
  totalStats.Add(match.Game().Stats());
  if (settings.timing) runTimes.Add(referee.MoveTimes());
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

void TServer::KeepNotes(TRobotNotes& n) {
  notes = &n;
  referee.WhileWaiting([this] { notes->Take(referee.MoveNumber()); });
}

void TServer::OpenNotes(int g) {
  if (!notes) return;
  std::string err;
  // A game whose notes cannot be written is played without them, as without a log.  They stand
  // under their name from the start, as the log does, for whoever follows the game
  // (tavrik-replay --live --notes).
  if (!notesFile.Create(LogFileName(settings.fnNotes, g), err) || !notesFile.Stream() ||
      !notesFile.Publish(err)) {
    std::fprintf(stderr, "Napaka pri pisanju zapiskov: %s.\n", err.c_str());
    notesFile.Abandon();
  }
  notes->NewGame(notesFile.Stream(), platform::DefaultOutputCap);
}

void TServer::CommitNotes() {
  if (!notes) return;
  notes->EndGame(referee.MoveNumber());
  notes->NewGame(nullptr, 0);
  std::string err;
  if (notesFile.Stream() && !notesFile.Commit(err))
    std::fprintf(stderr, "Napaka pri pisanju zapiskov: %s.\n", err.c_str());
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
  std::printf(" - Premik naprej: %d brez bremena, %d z  [skupaj %d brez, %d z]\n", g.nStepsWoBurden,
              g.nStepsWithBurden, t.nStepsWoBurden, t.nStepsWithBurden);
  std::printf(" - Zasuk: %d brez bremena, %d z  [skupaj %d brez, %d z]\n",
              g.nTurnsWoBurden + g.nUTurnsWoBurden, g.nTurnsWithBurden + g.nUTurnsWithBurden,
              t.nTurnsWoBurden + t.nUTurnsWoBurden, t.nTurnsWithBurden + t.nUTurnsWithBurden);
  std::printf(" - Poberi kocko: %d uspesno, %d ne (ker je zid) [skupaj %d uspesno, %d ne]\n",
              g.nPickups, g.nPickupAttempts, t.nPickups, t.nPickupAttempts);
  std::printf(" - Spusti kocko: %d [skupaj %d]\n", g.nDrops, t.nDrops);
  std::printf(" - Skupno stevilo potez: %d [skupaj %d]\n", g.TotalMoves(), t.TotalMoves());
  std::printf(" - Skupna cena potez: %d\n", g.TotalCost());
  if (referee.CpuKnown()) std::printf(" - Porabljeni CPU cas: %.3f s\n", referee.CpuSeconds());
  if (settings.timing) {
    PrintTimes(" - Cas potez (ms)", referee.MoveTimes().Summary());
    PrintTimes(" - Cas potez skupaj (ms)", runTimes.Summary());
  }
  std::printf("\n");
}
