#include "server/connection.h"

#include <cerrno>
#include <cstring>

#include "game/contract.h"
#include "platform/socket.h"
#include "platform/text.h"

TConnection::TConnection(FILE* out) : out(out) {}

int TConnection::Fail(const char* message) {
  sockError = errno;  // before printing, which may change it
  std::fputs(message, stderr);
  return 1;
}

int TConnection::AcceptClient(int port) {
  sockListen.Reset(platform::OpenStreamSocket());
  if (!sockListen.Valid()) return Fail("Napaka pri ustvarjanju socketa.\n");
  if (platform::BindLoopback(sockListen.Get(), port) != 0) return Fail("Napaka pri klicu bind().\n");
  std::fprintf(out, "Poslusam na portu %d.\n", port);
  std::fflush(out);
  if (platform::Listen(sockListen.Get(), 5) != 0) return Fail("Napaka pri klicu listen.\n");
  std::string peer;
  int peerPort = 0;
  const int fd = platform::Accept(sockListen.Get(), peer, peerPort);
  if (fd < 0) return Fail("Klic accept() je spodletel.\n");
  UseConnectedSocket(fd);
  std::fprintf(out, "Povezan sem z %s:%d.\n", peer.c_str(), peerPort);
  std::fflush(out);
  return 0;
}

void TConnection::UseConnectedSocket(int fd) {
  sockClient.Reset(fd);
  reader.Reset(fd);
}

void TConnection::Send(const char* text) {
  if (echo) std::fprintf(out, ">> %s\n", platform::Trim(text).c_str());
  SendRaw(text);
}

void TConnection::SendRaw(const char* text) {
  if (platform::SendAll(sockClient.Get(), text, std::strlen(text)) == 0) return;
  Fail("Napaka pri posiljanju.\n");
  throw TMyException();
}

std::string TConnection::ReadLine() {
  std::string line;
  const platform::TLineStatus status = reader.Read(line);
  switch (status) {
    case platform::TLineStatus::line:
      return line;
    case platform::TLineStatus::closed:
      return ClosedLineText;
    case platform::TLineStatus::tooLong:
      return LongLineText;
    case platform::TLineStatus::error:
      Fail("Napaka pri branju.\n");
      throw TMyException();
    case platform::TLineStatus::timedOut:
      break;
  }
  // Reads without a time limit never time out.
  REQUIRE(status != platform::TLineStatus::timedOut);
  return line;
}

std::string TConnection::Receive() {
  std::string line = ReadLine();
  if (echo) std::fprintf(out, "<< %s\n", platform::Trim(line).c_str());
  return line;
}
