/*
 * Brings one client to the server over a stream socket and then carries text lines both ways.
 * AcceptClient must succeed, or UseConnectedSocket be called, before anything is sent or read.
 * Accepting loops through waiting, accepting and checking the peer until one connection passes.
 * From then on sends go straight to the client socket, while reads go through the line reader.
 * Failures pass through Fail, which keeps the error number; the accept path returns its 1, the
 * transport throws.
 */
#include "server/connection.h"

#include <cerrno>
#include <cstring>

#include "game/contract.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace {

// How often the wait for the client's connection looks whether its program still runs.
constexpr int ProgramCheckMs = 100;

}  // namespace

TConnection::TConnection(FILE* out) : out(out) {}

bool TConnection::AwaitConnection(const TPeerRule& rule) const {
  // With no process to watch, the wait could never end early, so accept itself does the blocking.
  if (rule.program < 0 && !program) return true;
  for (;;) {
    // A failed wait is left to accept to report.
    if (platform::WaitReadable(sockListen.Get(), ProgramCheckMs) != 0) return true;
    // Looked at only after a wait in which nothing arrived, so a connection already queued when
    // the program ended is still accepted. A watched program takes precedence over the process in
    // the rule.
    if (program ? program->Ended() : ProcessEnded(rule.program)) return false;
  }
}

int TConnection::Fail(const char* message) {
  sockError = errno;  // before printing, which may change it
  std::fputs(message, stderr);
  return 1;
}

void TConnection::UseBoxListener(int fd) {
  sockListen.Reset(fd);
  boxListener = true;
}

int TConnection::AcceptClient(int port, const TPeerRule& rule) {
  if (!boxListener) {
    sockListen.Reset(platform::OpenStreamSocket());
    if (!sockListen.Valid()) return Fail("Napaka pri ustvarjanju socketa.\n");
    if (platform::BindLoopback(sockListen.Get(), port) != 0)
      return Fail("Napaka pri klicu bind().\n");
  }
  std::fprintf(out, "Poslusam na portu %d.\n", port);
  std::fflush(out);
  if (platform::Listen(sockListen.Get(), 5) != 0) return Fail("Napaka pri klicu listen.\n");
  std::string peer;
  int peerPort = 0;
  int fd = -1;
  do {
    // Once the program has ended, nobody that the rule admits can connect.
    if (!AwaitConnection(rule)) {
      // No socket call failed here, so Fail must not save a stale error number.
      errno = 0;
      return Fail("Program klienta se je koncal, preden se je povezal.\n");
    }
    fd = platform::Accept(sockListen.Get(), peer, peerPort);
    if (fd < 0) return Fail("Klic accept() je spodletel.\n");
  } while (!Admit(fd, rule, peer, peerPort));
  UseConnectedSocket(fd);
  std::fprintf(out, "Povezan sem z %s:%d.\n", peer.c_str(), peerPort);
  std::fflush(out);
  return 0;
}

bool TConnection::Admit(int fd, const TPeerRule& rule, const std::string& peer, int peerPort) {
  if (rule.Any() || boxListener) return true;
  platform::TPeerInfo info;
  const bool found = platform::FindLoopbackPeer(fd, info);
  // A connection that passes stays open and remains the caller's to own.
  if (PeerPasses(rule, found, info)) return true;
  // Closed before a byte is read: nothing of a stranger reaches a game.
  platform::TFd stranger(fd);
  std::fprintf(out, "Zavracam povezavo z %s:%d (proces %d, uporabnik %d).\n", peer.c_str(),
               peerPort, info.pids.empty() ? -1 : info.pids.front(), info.uid);
  std::fflush(out);
  return false;
}

void TConnection::UseConnectedSocket(int fd) {
  sockClient.Reset(fd);
  // The reader must follow the same descriptor as sockClient, or replies would be read from
  // another connection.
  reader.Reset(fd);
}

bool TConnection::Send(std::string_view text) {
  // Echoed before sending, so the text shows even when the send then throws.
  if (echo) std::fprintf(out, ">> %s\n", platform::Trim(text).c_str());
  SendRaw(text);
  return true;
}

void TConnection::SendRaw(std::string_view text) {
  if (platform::SendAll(sockClient.Get(), text.data(), text.size()) == 0) return;
  Fail("Napaka pri posiljanju.\n");
  throw TMyException();
}

std::string TConnection::ReadLine() {
  std::string line;
  const platform::TLineStatus status = reader.Read(line);
  if (status == platform::TLineStatus::line) return line;
  // Reads without a time limit never time out.
  REQUIRE(status != platform::TLineStatus::timedOut);
  // InPlaceOf either returns a text or throws, so the optional is never empty here.
  return *InPlaceOf(status);
}

std::optional<std::string> TConnection::InPlaceOf(platform::TLineStatus status) {
  switch (status) {
    case platform::TLineStatus::closed: return std::string(ClosedLineText);
    case platform::TLineStatus::tooLong: return std::string(LongLineText);
    default: Fail("Napaka pri branju.\n"); throw TMyException();
  }
}

std::string TConnection::Receive() {
  std::string line = ReadLine();
  // Placeholders are echoed too: a closed connection shows as "<< (povezava je prekinjena)".
  EchoReceived(line);
  return line;
}

void TConnection::EchoReceived(const std::string& line) {
  if (echo) std::fprintf(out, "<< %s\n", platform::Trim(line).c_str());
}
