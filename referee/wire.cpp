#include "referee/wire.h"

#include "platform/socket.h"
#include "protocol/protocol.h"

namespace {

// The most bytes one receive call asks for: a robot's lines are short, but come one after
// another without pause.
constexpr size_t ReceiveChunk = 4096;

}  // namespace

TRobotSocket::TRobotSocket(int fd) : fd(fd), reader(fd, MaxLineLength, ReceiveChunk) {}

void TRobotSocket::Reset(int newFd) {
  fd.Reset(newFd);
  reader.Reset(newFd);
}

bool TRobotSocket::Send(std::string_view text) {
  return platform::SendAll(fd.Get(), text.data(), text.size()) == 0;
}
