#include "tests/server/session.h"

namespace testsupport {
namespace {

// Generous bounds: most runs take milliseconds, but some spend seconds of the client's
// processor time on purpose, and on a machine busy with the whole suite in parallel (under the
// sanitizers too) a second of processor time can take ten of the wall clock.
constexpr int RunTimeoutMs = 120000;

}  // namespace

TSession PlayScript(const TTempDir& dir, const std::string& lab,
                    const std::vector<std::string>& args, const std::string& script,
                    const std::vector<std::string>& env) {
  const std::string labPath = dir.File("lab.txt");
  WriteFile(labPath, lab);
  TSession s;
  TProcess server;
  s.port = StartServer(
      server, dir,
      [&](int) {
        std::vector<std::string> a = {"-lab", labPath};
        a.insert(a.end(), args.begin(), args.end());
        return a;
      },
      env);
  if (s.port > 0) {
    TPeer peer;
    if (peer.Connect(s.port, RunTimeoutMs)) {
      peer.Send(script);
      peer.ShutdownWrite();
      s.received = peer.ReadAll(RunTimeoutMs);
    }
  }
  s.exit = server.Wait(RunTimeoutMs);
  s.out = server.Out();
  s.err = server.Err();
  return s;
}

TSession RunWithOwnClient(const TTempDir& dir, const std::string& lab,
                          const std::function<std::vector<std::string>(int port)>& args) {
  const std::string labPath = dir.File("lab.txt");
  WriteFile(labPath, lab);
  TSession s;
  TProcess server;
  s.port = StartServer(server, dir,
                       [&](int port) {
                         std::vector<std::string> a = {"-lab", labPath};
                         const std::vector<std::string> rest = args(port);
                         a.insert(a.end(), rest.begin(), rest.end());
                         return a;
                       },
                       {"LC_ALL=C"});
  s.exit = server.Wait(RunTimeoutMs);
  s.out = server.Out();
  s.err = server.Err();
  return s;
}

}  // namespace testsupport
