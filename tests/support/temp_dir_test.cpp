// The tests' temporary folder: where it is made, what its removal takes with it, and that a
// failed mkdtemp leaves no object behind that could remove a folder it did not make.
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using testsupport::TTempDir;
namespace fs = std::filesystem;

// Sets TMPDIR for the scope and puts back what it was.
class TTmpDirEnv {
 public:
  explicit TTmpDirEnv(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) saved = old, hadOne = true;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TTmpDirEnv() {
    if (hadOne)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string saved;
  bool hadOne = false;
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(TempDir, MakesAFreshPrivateFolderInTmpdirAndRemovesItWhole) {
  TTempDir parent;
  const TTmpDirEnv env(parent.Path());
  TTempDir outside("outside");
  Touch(outside.File("kept"));
  std::string made;
  {
    TTempDir a("suite"), b("suite");
    made = a.Path();
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(parent.Path(), fs::path(a.Path()).parent_path().string());
    EXPECT_EQ(0u, fs::path(a.Path()).filename().string().find("suite-"));
    struct stat st {};
    ASSERT_EQ(0, stat(a.Path().c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_TRUE(fs::is_empty(a.Path()));
    EXPECT_EQ(a.Path() + "/x.lab", a.File("x.lab"));
    // Nested content, and a link to a folder outside that must not be followed.
    fs::create_directories(a.File("d/e"));
    Touch(a.File("d/e/f"));
    fs::create_directory_symlink(outside.Path(), a.File("link"));
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::exists(outside.File("kept")));
}

// A folder that cannot be made is an error, never some other folder in its place: an object
// made anyway would remove that folder when it goes.  A wrongly made object is leaked here on
// purpose, so that this test never removes what it should not.
TEST(TempDir, ThrowsWhenTheFolderCannotBeMade) {
  TTempDir parent;
  Touch(parent.File("a-file"));
  Touch(parent.File("canary"));
  const std::string tmpdirs[] = {parent.File("missing"), parent.File("a-file")};
  for (const std::string& tmpdir : tmpdirs) {
    SCOPED_TRACE(tmpdir);
    const TTmpDirEnv env(tmpdir);
    try {
      const TTempDir* wrong = new TTempDir;
      ADD_FAILURE() << "made " << wrong->Path();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(tmpdir)) << e.what();
    }
  }
  EXPECT_TRUE(fs::exists(parent.File("canary")));
  EXPECT_THROW(TTempDir("a/b"), std::invalid_argument);
}

}  // namespace
