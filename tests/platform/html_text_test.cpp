// The one HTML text of the game's 8-bit texts: markup escaped, Windows-1250 read as such, and one
// policy for control characters.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/console.h"

namespace {

TEST(HtmlText, EscapesMarkupRecodesAndReplacesControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
      {"", ""},
      {"\xC4\x8D ok", "\xC4\x8D ok"},          // UTF-8 stays
      {"\xE8rt <", "\xC4\x8Drt &lt;"},         // else read as Windows-1250
      {"a\tb\nc\r\n", "a\tb\nc\r\n"},          // the white space a page shows
      {std::string("a\0b", 3), "a&#xfffd;b"},  // C0 controls
      {"\x01\x1b[2J\x1f", "&#xfffd;&#xfffd;[2J&#xfffd;"},
      {"\f\v", "&#xfffd;&#xfffd;"},
      {"a\x7f"
       "b",
       "a&#xfffd;b"},                            // DEL
      {"\xC2\x80\xC2\x9F", "&#xfffd;&#xfffd;"},  // C1 controls, both bytes
      {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},  // just above them
      {"\xE8\x01", "\xC4\x8D&#xfffd;"},          // Windows-1250 with a control
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::HtmlText(in), out) << in;
}

}  // namespace
