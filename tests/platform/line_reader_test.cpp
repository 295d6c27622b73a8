// The bounded line reader over a connected socket pair with raw bytes, and the sending side.
#include "platform/line_reader.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/socket.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::TLineReader;
using platform::TLineStatus;

// Both ends of a connected local stream socket.  Receive and send calls give up after a while,
// so that a fault that would make the reader wait for bytes that never come fails the test
// instead of hanging it.
struct TPair {
  platform::TFd reading, writing;
  TPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    const timeval limit{10, 0};
    for (int fd : fds) {
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    reading.Reset(fds[0]);
    writing.Reset(fds[1]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(0, platform::SendAll(writing.Get(), bytes.data(), bytes.size()));
  }
  void Close() { writing.Reset(); }
  // From now on a receive call that would wait fails instead, so a test can tell that a line
  // came from the buffer without one.
  void ForbidWaiting() {
    fcntl(reading.Get(), F_SETFL, fcntl(reading.Get(), F_GETFL) | O_NONBLOCK);
  }
};

TEST(LineReader, LinesComeOneByOneWithTheirLineEnds) {
  TPair p;
  p.Write("one\r\ntwo\n\r\nthree\r\r\n");
  TLineReader r(p.reading.Get(), 100, 4096);
  std::string line;
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ("one\r\n", line);
  EXPECT_EQ("two\n\r\nthree\r\r\n", r.Pending());
  // Everything else was received with the first line: no more receive calls are needed.
  p.ForbidWaiting();
  for (const char* expected : {"two\n", "\r\n", "three\r\r\n"}) {
    ASSERT_EQ(TLineStatus::line, r.Read(line));
    EXPECT_EQ(expected, line);
  }
  EXPECT_EQ("", r.Pending());
}

TEST(LineReader, ALineIsAssembledOverSmallReceivesAndNulIsData) {
  TPair p;
  const std::string first = std::string("QVR ") + std::string(40, 'n') + std::string("\0x\n", 3);
  p.Write(first + "QVR nap");
  TLineReader r(p.reading.Get(), 100, 3);
  std::string line;
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ(first, line);
  // The half line waits in the buffer and is continued by the next receives.
  std::thread later([&p] { p.Write("rej\nAVE x\n"); });
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  later.join();
  EXPECT_EQ("QVR naprej\n", line);
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ("AVE x\n", line);
}

TEST(LineReader, ClosingDropsThePartialLine) {
  TPair p;
  p.Write("BUDEN\nQVR nap");
  p.Close();
  TLineReader r(p.reading.Get(), 100, 4);
  std::string line;
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ(TLineStatus::closed, r.Read(line));
  EXPECT_EQ("", r.Pending());
  EXPECT_EQ(TLineStatus::closed, r.Read(line));
}

// A file is read as a stream is, and the line it ends with, without its line feed, is kept
// apart (a game log cut off while it was written).
TEST(LineReader, AFileEndsWithItsUnfinishedLastLine) {
  const testsupport::TTempDir tmp;
  const platform::TFd file(open(tmp.File("log").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.Valid());
  ASSERT_EQ(write(file.Get(), "one\ntwo\nthr", 11), 11);
  ASSERT_EQ(lseek(file.Get(), 0, SEEK_SET), 0);
  TLineReader r(file.Get(), 100, 5);
  std::string line;
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ("one\n", line);
  ASSERT_EQ(TLineStatus::line, r.Read(line));
  EXPECT_EQ("two\n", line);
  EXPECT_EQ(TLineStatus::closed, r.Read(line));
  EXPECT_EQ("thr", r.Unfinished());
  EXPECT_EQ("", r.Pending());
}

TEST(LineReader, TheBoundCountsTheBytesBeforeTheLineFeed) {
  constexpr size_t Max = 16;
  struct Case {
    std::string bytes;  // after a short line, then the connection stays open
    TLineStatus second;
  };
  const Case cases[] = {
      {std::string(Max, 'x') + "\n", TLineStatus::line},
      {std::string(Max - 1, 'x') + "\r\n", TLineStatus::line},
      {std::string(Max + 1, 'x') + "\n", TLineStatus::tooLong},
      {std::string(Max, 'x') + "\r\n", TLineStatus::tooLong},
      // Without its line feed yet: the reader does not wait for the rest.
      {std::string(Max + 1, 'x'), TLineStatus::tooLong},
      {std::string(40, 'x') + "\nBUDEN\n", TLineStatus::tooLong},
  };
  for (const size_t chunk : {size_t(1), size_t(5), size_t(4096)}) {
    for (const Case& c : cases) {
      TPair p;
      p.Write("short\n" + c.bytes);
      TLineReader r(p.reading.Get(), Max, chunk);
      std::string line;
      ASSERT_EQ(TLineStatus::line, r.Read(line));
      EXPECT_EQ(c.second, r.Read(line)) << c.bytes.size() << " bytes, chunk " << chunk;
      if (c.second == TLineStatus::line) {
        EXPECT_EQ(c.bytes, line);
        continue;
      }
      // Abandoned for good: nothing is kept, and what follows is never read.
      EXPECT_EQ("", r.Pending());
      p.Write("AVE x\n");
      EXPECT_EQ(TLineStatus::tooLong, r.Read(line));
    }
  }
}

TEST(LineReader, ATimeLimitKeepsThePartialLine) {
  TPair p;
  p.Write("QVR nap");
  TLineReader r(p.reading.Get(), 100, 128);
  std::string line;
  EXPECT_EQ(TLineStatus::timedOut, r.Read(line, 0));
  EXPECT_EQ(TLineStatus::timedOut, r.Read(line, 20));
  EXPECT_EQ("QVR nap", r.Pending());
  p.Write("rej\n");
  ASSERT_EQ(TLineStatus::line, r.Read(line, 10000));
  EXPECT_EQ("QVR naprej\n", line);
  // A line already buffered is given at once, however short the limit.
  p.Write("BUDEN\nAVE x\n");
  ASSERT_EQ(TLineStatus::line, r.Read(line, 10000));
  p.ForbidWaiting();
  ASSERT_EQ(TLineStatus::line, r.Read(line, 0));
  EXPECT_EQ("AVE x\n", line);
  // A close is seen within the limit as without one.
  p.Close();
  EXPECT_EQ(TLineStatus::closed, r.Read(line, 10000));
}

TEST(LineReader, AFailedReceiveIsAnErrorWithItsNumber) {
  std::string line;
  for (const int timeoutMs : {-1, 1000}) {
    TLineReader r(-1, 100, 128);
    errno = 0;
    EXPECT_EQ(TLineStatus::error, r.Read(line, timeoutMs));
    EXPECT_EQ(EBADF, errno);
  }
  // Reset starts over on a working descriptor.
  TPair p;
  TLineReader r(-1, 100, 128);
  EXPECT_EQ(TLineStatus::error, r.Read(line));
  r.Reset(p.reading.Get());
  p.Write("AVE x\n");
  EXPECT_EQ(TLineStatus::line, r.Read(line));
}

TEST(LineReader, SendAllDeliversEveryByteAndAGonePeerIsNoSignal) {
  TPair p;
  const std::string big(1 << 20, 'q');  // more than the socket takes in one call
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    long n;
    while (got.size() < big.size() &&
           (n = platform::ReceiveSome(p.reading.Get(), buf, sizeof buf)) > 0)
      got.append(buf, size_t(n));
  });
  EXPECT_EQ(0, platform::SendAll(p.writing.Get(), big.data(), big.size()));
  reader.join();
  EXPECT_EQ(big, got);
  p.reading.Reset();
  errno = 0;
  EXPECT_EQ(-1, platform::SendAll(p.writing.Get(), "QVR naprej\n", 11));  // SIGPIPE would end
  EXPECT_EQ(EPIPE, errno);                                                // the test here
}

}  // namespace
