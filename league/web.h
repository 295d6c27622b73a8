// The league's web server: the standings (updating while games are played), an entrant's page,
// each game's replay, the submission form with the state of each submission, the practice set,
// and the same as JSON under /api/ (docs/league.md lists every path).
//
// Built on cpp-httplib (Debian's libcpp-httplib-dev), which parses the requests; each request
// reads the database on a connection of its own from a small pool, so pages are served while
// the workers write.  It listens on the loopback interface unless told otherwise.  An upload is
// read up to the upload cap and refused beyond it; the token is taken only from the request's
// Authorization header, never from its address.
#ifndef TAVRIK_LEAGUE_WEB_H
#define TAVRIK_LEAGUE_WEB_H

#include <memory>
#include <string>

namespace league {

class TLeagueService;

struct TWebOptions {
  std::string host = "127.0.0.1";
  int port = 8080;       // 0: any free port
  bool unboxed = false;  // robots play outside the box: the pages say so
  int threads = 8;       // requests served at once
};

class TWebServer {
 public:
  // The server of the league in "dir"; "service" (not owned, may be null) is woken when a
  // submission arrives.
  TWebServer(const std::string& dir, TLeagueService* service, const TWebOptions& options);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Binds the listening socket.  False with "err" set when it cannot.
  bool Bind(std::string& err);
  // The port listened on, once bound.
  int Port() const;
  // Serves until Stop.  REQUIRES: bound.
  void Run();
  // Ends Run from any thread.
  void Stop();

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl;
};

}  // namespace league

#endif  // TAVRIK_LEAGUE_WEB_H
