// The connection and the line transport of the test server.
#include "server/server.h"

#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "platform/socket.h"

namespace {

// One receive call asks for no more than this.
constexpr size_t ReceiveChunk = 128;

}  // namespace

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsCSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsCSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

TServer::~TServer() {
  // Members close the sockets, client first, and delete the game before its board.
  platform::ReapIfExited(hClient);
}

int TServer::AcceptClient() {
  sockListen.Reset(platform::OpenStreamSocket());
  if (!sockListen.Valid()) {
    sockError = errno;
    std::fprintf(stderr, "Napaka pri ustvarjanju socketa.\n");
    return 1;
  }
  if (platform::BindLoopback(sockListen.Get(), port) != 0) {
    sockError = errno;
    std::fprintf(stderr, "Napaka pri klicu bind().\n");
    return 1;
  }
  std::fprintf(out.Get(), "Poslusam na portu %d.\n", port);
  std::fflush(out.Get());
  if (platform::Listen(sockListen.Get(), 5) != 0) {
    sockError = errno;
    std::fprintf(stderr, "Napaka pri klicu listen.\n");
    return 1;
  }
  std::string peer;
  int peerPort = 0;
  sockClient.Reset(platform::Accept(sockListen.Get(), peer, peerPort));
  if (!sockClient.Valid()) {
    sockError = errno;
    std::fprintf(stderr, "Klic accept() je spodletel.\n");
    return 1;
  }
  std::fprintf(out.Get(), "Povezan sem z %s:%d.\n", peer.c_str(), peerPort);
  std::fflush(out.Get());
  inBuf.clear();
  inTooLong = false;
  return 0;
}

void TServer::UseConnectedSocket(int fd) {
  sockClient.Reset(fd);
  inBuf.clear();
  inTooLong = false;
}

void TServer::Send(const char* text) {
  if (echo) std::fprintf(out.Get(), ">> %s\n", Trim(text).c_str());
  SendRaw(text);
}

void TServer::SendRaw(const char* text) {
  const size_t n = std::strlen(text);
  size_t sent = 0;
  while (sent < n) {
    const long k = platform::SendSome(sockClient.Get(), text + sent, n - sent);
    if (k < 0) {
      sockError = errno;
      std::fprintf(stderr, "Napaka pri posiljanju.\n");
      throw TMyException();
    }
    sent += size_t(k);
  }
}

std::string TServer::ReadLine() {
  if (inTooLong) return LongLineText;

  // Step 1. A whole line may already wait in the buffer.  Every byte is looked at: a NUL is data
  // like any other.
  std::string line;
  if (!inBuf.empty()) {
    const size_t lf = inBuf.find('\n');
    if (lf != std::string::npos) {
      line = inBuf.substr(0, lf + 1);
      inBuf.erase(0, lf + 1);
      return line;
    }
    line.swap(inBuf);
  }

  // Step 2. Receive until a line feed.  A line that outgrows MaxLineLength is dropped with the
  // rest of the connection's input, so a client cannot make the server hold unbounded memory.
  char buf[ReceiveChunk];
  for (;;) {
    const long n = platform::ReceiveSome(sockClient.Get(), buf, sizeof buf);
    if (n == 0) return ClosedLineText;
    if (n < 0) {
      sockError = errno;
      std::fprintf(stderr, "Napaka pri branju.\n");
      throw TMyException();
    }
    const char* const lf = static_cast<const char*>(std::memchr(buf, '\n', size_t(n)));
    const size_t take = lf ? size_t(lf - buf) : size_t(n);
    if (line.size() + take > MaxLineLength) {
      inTooLong = true;
      inBuf.clear();
      return LongLineText;
    }
    if (lf) {
      line.append(buf, take + 1);
      inBuf.assign(lf + 1, size_t(buf + n - (lf + 1)));
      return line;
    }
    line.append(buf, take);
  }
}

std::string TServer::Receive() {
  std::string line = ReadLine();
  if (echo) std::fprintf(out.Get(), "<< %s\n", Trim(line).c_str());
  return line;
}
