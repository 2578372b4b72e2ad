// Tests of the directory change and the eight-plus-three file search.

#include "platform/files/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/files/file.h"
#include "support/scratch.h"

namespace platform {
namespace {

// A temporary directory made current for the test, and the old one made current again.
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_ = cwd;
    dir_ = support::scratchDirectory("ardgal_dir_");
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(old_.c_str()), 0);
    support::removeScratchDirectory(dir_);
  }
  static void touch(const std::string& name) { std::ofstream(name) << "x"; }
  static std::vector<std::string> shown(std::string_view pattern) {
    std::vector<std::string> names;
    for (const ShortName& s : findFiles(pattern)) names.push_back(s.name + "." + s.extension);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string old_;
  std::string dir_;
};

TEST_F(DirectoryTest, ExtensionPatternsSelectOrdinaryFiles) {
  for (const char* name : {"a.pld", "B.PLX", "c.p", "d.jed", "makefile", "x.Pld"}) touch(name);
  touch(".hidden.pld");
  ::mkdir("sub.pld", 0755);
  ::symlink("a.pld", "link.pld");
  using V = std::vector<std::string>;
  EXPECT_EQ(shown("PLD"), (V{"A       .PLD", "LINK    .PLD", "X       .PLD"}));
  EXPECT_EQ(shown("pld"), shown("PLD"));
  EXPECT_EQ(shown("P??"), (V{"A       .PLD", "B       .PLX", "C       .P  ", "LINK    .PLD", "X       .PLD"}));
  EXPECT_EQ(shown("???").size(), 7u);  // every ordinary file, "makefile" without extension too
  EXPECT_EQ(shown("?  "), (V{"C       .P  ", "MAKEFILE.   "}));  // "?" matches a blank too
  EXPECT_EQ(shown("   "), (V{"MAKEFILE.   "}));
  EXPECT_TRUE(shown("XYZ").empty());
}

TEST_F(DirectoryTest, FilesAreListedInAlphabeticalOrderOfTheNamesShown) {
  // Made in an order that is neither alphabetical nor (on most file systems) the directory's.
  for (const char* name : {"zeta.pld", "Alpha1.pld", "mid.pld", "alpha.pld", "b.pld", "counter_v2.pld"}) touch(name);
  std::vector<std::string> names;
  for (const ShortName& s : findFiles("PLD")) names.push_back(s.name + "." + s.extension);
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA   .PLD", "ALPHA1  .PLD", "B       .PLD", "COUNTE~1.PLD",
                                              "MID     .PLD", "ZETA    .PLD"}));
}

TEST_F(DirectoryTest, LongNamesGetNumberedAliasesThatOpenTheFile) {
  for (const char* name : {"counter_v2.pld", "counter_v3.pld", "notes.markdown", "a.b.c", "my file.pld", "TEST.PLD",
                           "test.pld", "COUNTE~1.PLD"}) {
    touch(name);
  }
  const auto names = shortNames("");
  auto aliasOf = [&](const std::string& real) {
    for (const auto& [r, s] : names) {
      if (r == real) return s.name + "." + s.extension;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(aliasOf("COUNTE~1.PLD"), "COUNTE~1.PLD");   // a real short name keeps its name
  EXPECT_EQ(aliasOf("counter_v2.pld"), "COUNTE~2.PLD");
  EXPECT_EQ(aliasOf("counter_v3.pld"), "COUNTE~3.PLD");
  EXPECT_EQ(aliasOf("notes.markdown"), "NOTES~1 .MAR");  // the extension is after the last dot
  EXPECT_EQ(aliasOf("a.b.c"), "AB~1    .C  ");
  EXPECT_EQ(aliasOf("my file.pld"), "MYFILE~1.PLD");
  EXPECT_EQ(aliasOf("TEST.PLD"), "TEST    .PLD");          // names that differ only in case
  EXPECT_EQ(aliasOf("test.pld"), "TEST~1  .PLD");
  EXPECT_EQ(shown("MAR"), (std::vector<std::string>{"NOTES~1 .MAR"}));

  // The alias the listing shows opens the file it stands for.
  EXPECT_EQ(resolveFileName("counte~3.pld"), "counter_v3.pld");
  EXPECT_EQ(resolveFileName("COUNTE~1.PLD"), "COUNTE~1.PLD");
  EXPECT_EQ(resolveFileName(dir_ + "/NOTES~1.MAR"), dir_ + "/notes.markdown");
  EXPECT_EQ(resolveFileName("NOTES~9.MAR"), "NOTES~9.MAR");

  // Many long names that share their start stay unique.
  for (int i = 0; i < 12; ++i) touch("longprefix" + std::to_string(i) + ".pld");
  std::vector<std::string> all;
  for (const auto& [r, s] : shortNames("")) all.push_back(s.name + s.extension);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.rfind("LONGP~10", 0) == 0; }),
            1);
}

TEST_F(DirectoryTest, ChangeDirectoryIgnoresCaseAndLeavesTheDirectoryOnFailure) {
  ::mkdir("Designs", 0755);
  EXPECT_FALSE(changeDirectory("nowhere"));
  EXPECT_FALSE(changeDirectory(""));
  touch("plain.txt");
  EXPECT_FALSE(changeDirectory("plain.txt"));
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir_);
  ASSERT_TRUE(changeDirectory("DESIGNS"));
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir_ + "/Designs");
  EXPECT_TRUE(changeDirectory(".."));
}

}  // namespace
}  // namespace platform
