// Waiting for a socket to be readable, with and without a bound.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/socket.h"

namespace {

using platform::TFd;

TEST(WaitReadable, DataOrTheCloseMakeASocketReadable) {
  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
  TFd a(sv[0]), b(sv[1]);
  EXPECT_EQ(0, platform::WaitReadable(a.Get(), 0));
  EXPECT_EQ(0, platform::WaitReadable(a.Get(), 20));
  ASSERT_EQ(1, write(b.Get(), "x", 1));
  // The byte is still unread, so this wait without a bound returns; with nothing written it would
  // hang the test.
  EXPECT_EQ(1, platform::WaitReadable(a.Get(), -1));
  char c;
  ASSERT_EQ(1, read(a.Get(), &c, 1));
  // The read emptied the socket again, so the 1 after the reset can come only from the close.
  EXPECT_EQ(0, platform::WaitReadable(a.Get(), 0));
  b.Reset();
  EXPECT_EQ(1, platform::WaitReadable(a.Get(), 10000));
  // A bad descriptor gives -1, distinct from the 0 for nothing to read.
  EXPECT_EQ(-1, platform::WaitReadable(-1, 0));
}

}  // namespace
