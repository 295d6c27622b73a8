// The digest: FNV-1a's published values, over exactly the bytes that the labyrinth writer
// writes.
#include "gen/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(DigestTest, Fnv1aReferenceValues) {
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(DigestHex(0xff), "00000000000000ff");
  EXPECT_EQ(DigestHex(0xcbf29ce484222325ULL), "cbf29ce484222325");
}

TEST(DigestTest, CoversTheFileAsSaveWritesIt) {
  TBoard b(4, 3, 2);
  b.SetBorderWalls();
  b.Set(3, 1, tileExit);
  b.Set(2, 1, tileBlock);
  b.SetStart(1, 1, dirSouth);
  FILE* const f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  b.Save(f);
  std::rewind(f);
  std::string saved;
  for (int c; (c = std::fgetc(f)) != EOF;) saved += char(c);
  std::fclose(f);
  EXPECT_EQ(saved, "4 3 2\nZZZZ\nZvBx\nZZZZ\n");
  EXPECT_EQ(LabyrinthText(b), saved);
  EXPECT_EQ(LabyrinthDigest(b), Fnv1a64(saved));
  // The start is part of the labyrinth.
  b.SetStart(b.XStart(), b.YStart(), dirEast);
  EXPECT_NE(LabyrinthDigest(b), Fnv1a64(saved));
}

}  // namespace
