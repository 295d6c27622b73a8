/*
 * Answers the league's HTTP requests from its database and game logs, as HTML pages and as JSON
 * under /api/. The constructor loads the season, fills the page frame and registers the routes;
 * Bind must then succeed before Run serves. Handlers run on the library's threads and share the
 * season and the frame, which do not change after construction, while database connections are
 * lent out one per request. Most handlers look up rows and hand them to a page or JSON builder; a
 * submission also writes and then wakes the service. Errors without a body, and exceptions that
 * leave a handler, become an error page or a JSON error by the path's prefix.
 */
#include "league/web.h"

#include <httplib.h>

#include <mutex>
#include <vector>

#include "league/entrants.h"
#include "league/json.h"
#include "league/pages.h"
#include "league/play.h"
#include "league/schema.h"
#include "league/service.h"
#include "league/standings.h"
#include "platform/json.h"
#include "platform/text.h"
#include "replay/compare.h"
#include "replay/page.h"
#include "replay/record.h"

namespace league {

namespace {

// Games on one HTML page of a version; the "from" parameter says where the page starts.
constexpr int PageSize = 500;
// A larger "limit" parameter of /api/games is lowered to this.
constexpr int MaxApiGames = 10000;

// Database connections for the request threads: each request takes one and gives it back.
class TDbPool {
 public:
  explicit TDbPool(std::string dir) : dir(std::move(dir)) {}

  // Holds one connection for the length of a scope; the destructor gives it back, also when a
  // handler leaves by an exception. It can be neither copied nor moved, so each connection goes
  // back exactly once, and the pool must outlive it.
  class TLease {
   public:
    TLease(TDbPool& pool, std::unique_ptr<TDb> db) : pool(pool), db(std::move(db)) {}
    ~TLease() { pool.Give(std::move(db)); }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    TDb& operator*() { return *db; }

   private:
    TDbPool& pool;
    std::unique_ptr<TDb> db;
  };

  // Reuses the connection given back last, or opens a new one when none is free. The opening
  // happens after the lock is released, so a slow one does not hold up other requests. Nothing
  // caps or shrinks the pool: it grows to the largest number of leases held at the same time.
  TLease Take() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!free.empty()) {
        std::unique_ptr<TDb> db = std::move(free.back());
        free.pop_back();
        return TLease(*this, std::move(db));
      }
    }
    return TLease(*this, OpenLeagueDb(dir));
  }

 private:
  // Called by a lease's destructor on whichever thread held the lease, hence the lock.
  void Give(std::unique_ptr<TDb> db) {
    std::lock_guard<std::mutex> lock(mutex);
    free.push_back(std::move(db));
  }

  const std::string dir;
  std::mutex mutex;  // guards free
  std::vector<std::unique_ptr<TDb>> free;
};

void Json(httplib::Response& res, const nlohmann::json& j, int status = 200) {
  res.status = status;
  res.set_content(platform::JsonText(j), "application/json");
}

// Returns nothing, so that a handler can answer and leave in one statement: "return
// JsonError(...)".
void JsonError(httplib::Response& res, int status, const std::string& message) {
  Json(res, ErrorJson(message), status);
}

// The id of a path or a parameter: decimal digits of a number from 1 on; 0 for anything else.
int64_t IdOf(const std::string& text) {
  // Routes admit at most 18 digits, and 999999999999999999 is below INT64_MAX, so an id taken from
  // a path cannot overflow; "0" or "000" gives 0.
  int64_t id = 0;
  return platform::ParseIntIn(text, platform::TIntSyntax::digits, 1, INT64_MAX, id) ? id : 0;
}

// The parameter "name" as a number from 0 to "hi" (a larger one is "hi"); "fallback" when it
// is missing or no such number.
int64_t ParamInt(const httplib::Request& req, const char* name, int64_t fallback, int64_t hi) {
  if (!req.has_param(name)) return fallback;
  int64_t n = 0;
  if (!platform::ParseIntIn(req.get_param_value(name), platform::TIntSyntax::digits, 0, INT64_MAX,
                            n))
    return fallback;
  // With "hi" 10000, "20000" gives 10000 and "50" gives 50.
  return std::min(n, hi);
}

}  // namespace

// The server's state and its handlers. The handlers capture "this", so the object must stay at one
// address; TWebServer holds it by pointer.
class TWebServer::TImpl {
 public:
  // Loads the season on a connection of its own, closed when the constructor ends, then sets up
  // the server. The routes come last; no request is served before Run.
  TImpl(const std::string& dir, TLeagueService* service, const TWebOptions& options)
      : dir(dir), service(service), options(options), pool(dir) {
    std::unique_ptr<TDb> db = OpenLeagueDb(dir);
    season = LoadSeason(*db);
    frame.unboxed = options.unboxed;
    frame.seasonGames = season.SeasonGames();
    for (const TSeasonLabyrinth& l : season.labs)
      (l.practice ? frame.practiceLabyrinths : frame.seasonLabyrinths) += 1;
    const TUploadLimits limits;
    // The library answers a larger body with status 413, which the error handler in Routes puts
    // into words with the same default limit.
    server.set_payload_max_length(limits.maxUpload);
    // A slow link or a loaded machine gets more than the library's 5 s for each read and write.
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    // The library calls this when it starts to listen and owns the queue it gets. "this->options"
    // is the member: plain "options" would name the constructor's parameter, which is not captured
    // and is gone by then. A thread count of 0 or less becomes 1.
    server.new_task_queue = [this] {
      return new httplib::ThreadPool(size_t(std::max(1, this->options.threads)));
    };
    Routes();
  }

  // Sets the socket options first, since the library applies them while it makes the socket,
  // before binding it. The same callback is how the socket's handle becomes known for the second
  // listen below.
  bool Bind(std::string& err) {
    // The address is the league's alone (no SO_REUSEPORT, which would let a second service
    // share it and split the requests); SO_REUSEADDR lets a restarted one take it at once.
    server.set_socket_options([this](socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // The library may try several addresses of the host, each with a socket of its own; the last
      // one seen here is the one it bound.
      listening = sock;
    });
    if (!BindSocket()) {
      err = "cannot listen on " + options.host + ":" + std::to_string(options.port) +
            " (an address of this machine and a free port are needed)";
      return false;
    }
    // The library listens with a queue of 5 connections; a burst beyond that (entrants who all
    // submit at the deadline) would wait for the kernel's retries, longer than the library waits
    // for a request, and be closed unanswered.  Listening again sets the queue's length.
    ::listen(listening, SOMAXCONN);
    return true;
  }

  void Run() { server.listen_after_bind(); }
  void Stop() { server.stop(); }
  int Port() const { return port; }

 private:
  // Port 0 lets the system choose, and "port" then holds the choice; otherwise it is the
  // configured one. "port" is changed to a usable number only when the binding worked.
  bool BindSocket() {
    if (options.port == 0) {
      port = server.bind_to_any_port(options.host);
      if (port > 0) return true;
    } else if (server.bind_to_port(options.host, options.port)) {
      port = options.port;
      return true;
    }
    return false;
  }

  void Html(httplib::Response& res, const std::string& page, int status = 200) {
    res.status = status;
    res.set_content(page, "text/html; charset=utf-8");
  }

  void NotFound(httplib::Response& res, const std::string& what) {
    Html(res, ErrorPage(frame, 404, what), 404);
  }

  void Routes();
  void Submit(const httplib::Request& req, httplib::Response& res);
  void Entrant(const std::string& name, bool api, httplib::Response& res);
  void Version(int64_t id, const httplib::Request& req, bool api, httplib::Response& res);
  void Replay(int64_t id, httplib::Response& res);
  void Log(int64_t id, httplib::Response& res);
  void Compare(int64_t id, httplib::Response& res);

  const std::string dir;
  TLeagueService* const service;  // not owned; may be null
  const TWebOptions options;
  TDbPool pool;
  // Read once, by the constructor; later changes in the database show only in a new server.
  TSeason season;
  TPageFrame frame;
  // Declared after the pool, the season and the frame, so it is destroyed before the things its
  // handlers use.
  httplib::Server server;
  // 0 until Bind has succeeded.
  int port = 0;
  socket_t listening = INVALID_SOCKET;  // the server's listening socket, owned by "server"
};

// Registers the two fallback handlers and every path. A pattern must match the whole path, so
// /games/12/log does not end up at /games/12. Where a pattern begins with "(api/)?", the first
// group is "api/" or empty and chooses between JSON and HTML.
void TWebServer::TImpl::Routes() {
  server.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        // Stays "unknown" when what was thrown is not a std::exception.
        std::string what = "unknown";
        try {
          // Throwing it again is the way to reach the message behind an exception_ptr.
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        if (req.path.compare(0, 5, "/api/") == 0)
          JsonError(res, 500, "the league failed: " + what);
        else
          Html(res, ErrorPage(frame, 500, "the league failed: " + what), 500);
      });
  server.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The library comes here for every status from 400 on, also when a handler has written its own
    // error; a 401 from Submit, say, keeps its message.
    if (!res.body.empty()) return;
    std::string what = "not found";
    if (res.status == 413)
      what =
          "the upload is larger than " + std::to_string(TUploadLimits().maxUpload >> 20) + " MiB";
    else if (res.status != 404)
      what = "the request could not be served (" + std::to_string(res.status) + ")";
    // A path shorter than the prefix, such as "/", simply compares unequal.
    if (req.path.compare(0, 5, "/api/") == 0)
      JsonError(res, res.status, what);
    else
      Html(res, ErrorPage(frame, res.status, what), res.status);
  });

  server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    auto db = pool.Take();
    Html(res, StandingsPage(frame, Standings(*db)));
  });
  // Browsers ask for an icon; the league has none to give.
  server.Get("/favicon.ico",
             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/api/standings", [this](const httplib::Request&, httplib::Response& res) {
    auto db = pool.Take();
    Json(res, StandingsJson(Standings(*db)));
  });
  server.Get("/api/entrants", [this](const httplib::Request&, httplib::Response& res) {
    auto db = pool.Take();
    nlohmann::json out = nlohmann::json::array();
    for (const TEntrant& e : AllEntrants(*db)) out.push_back(EntrantJson(e));
    Json(res, out);
  });
  // A name with other characters or more than 40 of them matches no route and gets the general
  // 404.
  server.Get(R"(/(api/)?entrants/([A-Za-z0-9._-]{1,40}))",
             [this](const httplib::Request& req, httplib::Response& res) {
               Entrant(req.matches[2], !req.matches[1].str().empty(), res);
             });
  server.Get(R"(/(api/)?versions/(\d{1,18}))",
             [this](const httplib::Request& req, httplib::Response& res) {
               Version(IdOf(req.matches[2]), req, !req.matches[1].str().empty(), res);
             });
  server.Get("/api/games", [this](const httplib::Request& req, httplib::Response& res) {
    auto db = pool.Take();
    const int64_t sub = ParamInt(req, "version", 0, INT64_MAX);
    const int64_t after = ParamInt(req, "after", 0, INT64_MAX);
    // A missing or malformed limit gives 1000. The cap also keeps the value within an int.
    const int limit = int(ParamInt(req, "limit", 1000, MaxApiGames));
    nlohmann::json out = nlohmann::json::array();
    for (const TGameRow& g : Games(*db, sub, after, limit)) out.push_back(GameJson(g));
    Json(res, out);
  });
  server.Get(R"(/api/games/(\d{1,18}))",
             [this](const httplib::Request& req, httplib::Response& res) {
               auto db = pool.Take();
               const std::optional<TGameRow> g = GameById(*db, IdOf(req.matches[1]));
               if (!g) return JsonError(res, 404, "no such game");
               Json(res, GameJson(*g));
             });
  server.Get(R"(/games/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    Replay(IdOf(req.matches[1]), res);
  });
  server.Get(R"(/games/(\d{1,18})/compare)",
             [this](const httplib::Request& req, httplib::Response& res) {
               Compare(IdOf(req.matches[1]), res);
             });
  server.Get(R"(/games/(\d{1,18})/log)",
             [this](const httplib::Request& req, httplib::Response& res) {
               Log(IdOf(req.matches[1]), res);
             });
  server.Post("/api/submit",
              [this](const httplib::Request& req, httplib::Response& res) { Submit(req, res); });
  server.Get(R"(/api/submissions/(\d{1,18}))",
             [this](const httplib::Request& req, httplib::Response& res) {
               auto db = pool.Take();
               const std::optional<TSubmission> s = SubmissionById(*db, IdOf(req.matches[1]));
               if (!s) return JsonError(res, 404, "no such submission");
               Json(res, SubmissionJson(*s, frame.seasonGames));
             });
  server.Get("/practice", [this](const httplib::Request&, httplib::Response& res) {
    // The pointers go into season.labs, which stays unchanged while requests are served.
    std::vector<const TSeasonLabyrinth*> labs;
    for (const TSeasonLabyrinth& l : season.labs)
      if (l.practice) labs.push_back(&l);
    Html(res, PracticePage(frame, labs));
  });
  server.Get("/api/practice", [this](const httplib::Request&, httplib::Response& res) {
    nlohmann::json out = nlohmann::json::array();
    for (const TSeasonLabyrinth& l : season.labs)
      if (l.practice) out.push_back(PracticeJson(l));
    Json(res, out);
  });
  server.Get(
      R"(/practice/(\d{1,18})\.lab)", [this](const httplib::Request& req, httplib::Response& res) {
        const int64_t id = IdOf(req.matches[1]);
        // A labyrinth of the season that is not for practice gets the same 404 as an unknown id,
        // so its board is not given out here.
        for (const TSeasonLabyrinth& l : season.labs)
          if (l.practice && l.id == id) {
            res.set_header("Content-Disposition",
                           "attachment; filename=\"practice-" + std::to_string(id) + ".lab\"");
            return res.set_content(l.board, "text/plain; charset=utf-8");
          }
        NotFound(res, "no such practice labyrinth");
      });
}

// Checks who submits before it looks at what: 401 for a missing or unknown token, 422 with the
// reason when the submission is refused, 202 with the new submission when it is taken.
void TWebServer::TImpl::Submit(const httplib::Request& req, httplib::Response& res) {
  // Step 1. Who: the token of the Authorization header.
  const std::string auth = req.get_header_value("Authorization");
  const std::string bearer = "Bearer ";
  // The prefix must match exactly, capitals and space included. A header shorter than 7 characters
  // fails here, so the substr below cannot start beyond its end.
  if (auth.compare(0, bearer.size(), bearer) != 0)
    return JsonError(res, 401, "an Authorization header with \"Bearer TOKEN\" is needed");
  auto db = pool.Take();
  const std::optional<TEntrant> e = EntrantOfToken(*db, auth.substr(bearer.size()));
  if (!e) return JsonError(res, 401, "the token is not an entrant's token");
  // Step 2. What: the file named by ?file=, its bytes the request's body.
  const std::string name = req.get_param_value("file");
  std::string reason;
  // Qualified, because plain Submit would find this member function. A missing ?file= arrives as
  // an empty name.
  const std::optional<int64_t> id =
      league::Submit(dir, *db, e->id, name, req.body, TUploadLimits(), reason);
  if (!id) return JsonError(res, 422, reason);
  // Only after the submission is stored, so the woken service can find it.
  if (service) service->Wake();
  const std::optional<TSubmission> s = SubmissionById(*db, *id);
  Json(res, SubmissionJson(*s, frame.seasonGames), 202);
}

// Gathers one view for both forms, then renders it as a page or as JSON.
void TWebServer::TImpl::Entrant(const std::string& name, bool api, httplib::Response& res) {
  auto db = pool.Take();
  const std::optional<TEntrant> e = EntrantByName(*db, name);
  if (!e) return api ? JsonError(res, 404, "no such entrant") : NotFound(res, "no such entrant");
  TEntrantView v;
  v.entrant = *e;
  v.versions = VersionsOf(*db, e->id, season.limits.maxMoves);
  // Goes backwards to the last entry that has a version number and has played. If versions 1 and 2
  // have games and 3 has none yet, 2 is shown. "shown" points into v.versions, which must not be
  // resized afterwards.
  for (auto it = v.versions.rbegin(); it != v.versions.rend() && !v.shown; ++it)
    if (it->sub.version > 0 && it->games > 0) v.shown = &*it;
  // Without a shown version the groups and worst games stay empty, and the JSON carries empty
  // arrays for them.
  if (v.shown) {
    v.groups = ScoreByGroup(*db, v.shown->sub.id, season.limits.maxMoves);
    v.worst = WorstGames(*db, v.shown->sub.id, 10);
    // One lookup for each listed game: whether the previous version's game exists to compare it
    // with.
    for (TGameRow& g : v.worst) g.comparable = PreviousVersionsGame(*db, g).has_value();
  }
  if (!api) return Html(res, EntrantPage(frame, v));
  nlohmann::json j = EntrantJson(*e);
  nlohmann::json versions = nlohmann::json::array();
  for (const TVersionView& x : v.versions) {
    nlohmann::json s = SubmissionJson(x.sub, frame.seasonGames);
    s["score"] = ScoreJson(x.score);
    s["won"] = x.won;
    // The key is present in either case, with null when there is no comparison.
    s["vs_previous"] =
        x.vsPrevious ? ComparisonJson(*x.vsPrevious, x.previousVersion) : nlohmann::json(nullptr);
    versions.push_back(std::move(s));
  }
  j["submissions"] = versions;
  nlohmann::json groups = nlohmann::json::array();
  for (const TGroupScore& g : v.groups) groups.push_back(GroupJson(g));
  j["by_kind_and_size"] = groups;
  nlohmann::json worst = nlohmann::json::array();
  for (const TGameRow& g : v.worst) worst.push_back(GameJson(g));
  j["worst_games"] = worst;
  Json(res, j);
}

// Shows one version: its summary as JSON, or a page that also lists its games, PageSize at a time.
void TWebServer::TImpl::Version(int64_t id, const httplib::Request& req, bool api,
                                httplib::Response& res) {
  auto db = pool.Take();
  const std::optional<TSubmission> s = SubmissionById(*db, id);
  if (!s) return api ? JsonError(res, 404, "no such version") : NotFound(res, "no such version");
  TVersionView v;
  // The score and the comparison with the previous version come from VersionsOf, which works on a
  // whole entrant; the submission found above tells which entrant, and the one wanted is picked
  // out.
  for (TVersionView& x : VersionsOf(*db, s->entrant, season.limits.maxMoves))
    if (x.sub.id == id) v = std::move(x);
  if (api) {
    nlohmann::json j = SubmissionJson(v.sub, frame.seasonGames);
    j["score"] = ScoreJson(v.score);
    j["won"] = v.won;
    j["vs_previous"] =
        v.vsPrevious ? ComparisonJson(*v.vsPrevious, v.previousVersion) : nlohmann::json(nullptr);
    return Json(res, j);
  }
  // The bound of 1 << 30 leaves room to add PageSize without overflowing an int.
  const int first = int(ParamInt(req, "from", 0, 1 << 30));
  std::vector<TGameRow> all = Games(*db, id, 0, 0);
  const int total = int(all.size());
  // Both ends are held to the total: of 1200 games, from=1000 gives the last 200, and from=5000
  // gives an empty page that starts at 1200.
  std::vector<TGameRow> page(all.begin() + std::min(first, total),
                             all.begin() + std::min(first + PageSize, total));
  Html(res, VersionPage(frame, v, page, std::min(first, total), total, PageSize));
}

// Replays the game's log anew for each request and renders the result.
void TWebServer::TImpl::Replay(int64_t id, httplib::Response& res) {
  std::optional<TGameRow> g;
  {
    // The inner scope gives the connection back before the replay, which needs no database and
    // would otherwise keep it from other requests.
    auto db = pool.Take();
    g = GameById(*db, id);
  }
  if (!g) return NotFound(res, "no such game");
  // Caught here rather than by the general handler, so that the page says it is the log that
  // failed.
  try {
    Html(res, replay::ReplayPage(replay::ReplayFile(dir + "/" + g->log)));
  } catch (const std::exception& e) {
    Html(res, ErrorPage(frame, 500, "the game's log does not replay: " + std::string(e.what())),
         500);
  }
}

// Sets a game beside the one PreviousVersionsGame finds for it, both replayed from their logs.
void TWebServer::TImpl::Compare(int64_t id, httplib::Response& res) {
  std::optional<TGameRow> g, before;
  {
    auto db = pool.Take();
    g = GameById(*db, id);
    if (g) before = PreviousVersionsGame(*db, *g);
  }
  // An unknown game and a game without an earlier counterpart get the same answer.
  if (!g || !before) return NotFound(res, "no earlier version of this entrant played this game");
  try {
    const replay::TGameRecord a = replay::ReplayFile(dir + "/" + g->log);
    const replay::TGameRecord b = replay::ReplayFile(dir + "/" + before->log);
    replay::TComparedGame ca = replay::Compared(a), cb = replay::Compared(b);
    // The labels tell the two sides apart by version, such as "name v3" and "name v2".
    ca.player = g->entrant + " v" + std::to_string(g->version);
    cb.player = before->entrant + " v" + std::to_string(before->version);
    Html(res, replay::ComparePage(ca, cb));
  } catch (const std::exception& e) {
    Html(res, ErrorPage(frame, 500, "the games' logs do not replay: " + std::string(e.what())),
         500);
  }
}

void TWebServer::TImpl::Log(int64_t id, httplib::Response& res) {
  std::optional<TGameRow> g;
  {
    auto db = pool.Take();
    g = GameById(*db, id);
  }
  std::string text;
  // The order matters: g->log may be read only once g is known to be set. A log that cannot be
  // read is answered like an unknown game.
  if (!g || !ReadGameLog(dir + "/" + g->log, text)) return NotFound(res, "no such game");
  // The bytes go out as they were read; the header tells the browser how to decode them.
  res.set_content(text, "text/plain; charset=windows-1250");
}

TWebServer::TWebServer(const std::string& dir, TLeagueService* service, const TWebOptions& options)
    : impl(std::make_unique<TImpl>(dir, service, options)) {}
// Defined here because destroying the unique_ptr needs the complete TImpl, which the header only
// declares.
TWebServer::~TWebServer() = default;
bool TWebServer::Bind(std::string& err) { return impl->Bind(err); }
int TWebServer::Port() const { return impl->Port(); }
void TWebServer::Run() { impl->Run(); }
void TWebServer::Stop() { impl->Stop(); }

}  // namespace league
