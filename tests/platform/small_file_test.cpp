// The reader of a small system file: whole, bounded, and false only when it cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/server/support.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TTempDir;
using testsupport::WriteFile;

TEST(SmallFile, IsReadWholeUpToItsBound) {
  TTempDir tmp;
  const std::string big(10000, 'b');  // more than one read of the reader's buffer
  WriteFile(tmp.File("empty"), "");
  WriteFile(tmp.File("line"), "0::/user.slice\n");
  WriteFile(tmp.File("big"), big);
  const struct {
    const char* name;
    size_t most;
    std::string text;
  } cases[] = {
      {"empty", 100, ""},
      {"line", 100, "0::/user.slice\n"},
      {"line", 3, "0::"},
      {"big", size_t(1) << 20, big},
      {"big", 5000, big.substr(0, 5000)},
  };
  for (const auto& c : cases) {
    std::string text = "left over";
    EXPECT_TRUE(platform::ReadSmallFile(tmp.File(c.name), text, c.most)) << c.name;
    EXPECT_EQ(text, c.text) << c.name << " " << c.most;
  }
  std::string text;
  EXPECT_FALSE(platform::ReadSmallFile(tmp.File("missing"), text));
  EXPECT_TRUE(platform::ReadSmallFile("/proc/self/stat", text));
  EXPECT_NE(text.find(") "), std::string::npos);
}

}  // namespace
