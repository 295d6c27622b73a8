// A program's output under a cap: what is kept, what is counted and dropped, and that a flood
// never stops the program.
#include "platform/output_capture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/helpers.h"
#include "tests/server/support.h"

namespace {

using platform::TOutputCapture;
using testsupport::ReadFile;
using testsupport::TTempDir;

platform::TFd OpenForWriting(const std::string& path) {
  return platform::TFd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// Runs "sh -c script" with its output and error in the capture's streams "out" and "err"; waits
// for its end.
void RunCaptured(TOutputCapture& capture, const std::string& script, size_t out = 0,
                 size_t err = 0) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(capture.WriteEnd(out), 1);
    dup2(capture.WriteEnd(err), 2);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  capture.CloseWriteEnds();
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
}

TEST(OutputCapture, AFloodIsCutAtTheCapAndCounted) {
  TTempDir dir;
  const platform::TFd sink = OpenForWriting(dir.File("out"));
  TOutputCapture capture;
  std::string why;
  ASSERT_TRUE(capture.Start({sink.Get()}, 1 << 20, why)) << why;
  // 200 MB: the program goes through all of it, since the capture reads whatever comes.
  RunCaptured(capture, "head -c 200000000 /dev/zero; echo finished >&2");
  capture.Finish();
  const std::string out = ReadFile(dir.File("out"));
  const std::string note =
      "\ntavrik: output cut after 1048576 bytes; 198951433 more bytes dropped\n";
  ASSERT_EQ((1u << 20) + note.size(), out.size());
  EXPECT_EQ(std::string(1 << 20, '\0'), out.substr(0, 1 << 20));
  EXPECT_EQ(note, out.substr(1 << 20));
}

TEST(OutputCapture, StreamsShareTheBudgetAndABudgetCanBeRenewed) {
  TTempDir dir;
  const platform::TFd out = OpenForWriting(dir.File("out")), err = OpenForWriting(dir.File("err"));
  TOutputCapture capture;
  std::string why;
  ASSERT_TRUE(capture.Start({out.Get(), err.Get()}, 10, why)) << why;
  RunCaptured(capture, "printf 1234567 >&2; sleep 0.2; printf abcdefg", 0, 1);
  ASSERT_TRUE(platformtest::WaitUntil([&] { return capture.Kept() + capture.Dropped() == 14; }));
  EXPECT_EQ(10, capture.Kept());
  EXPECT_EQ(4, capture.Dropped());
  capture.NewBudget();
  EXPECT_EQ(0, capture.Kept());
  capture.Finish();
  EXPECT_EQ("1234567", ReadFile(dir.File("err")));
  EXPECT_EQ("abc\ntavrik: output cut after 10 bytes; 4 more bytes dropped\n",
            ReadFile(dir.File("out")));
}

}  // namespace
