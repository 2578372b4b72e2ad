/*
 * Checks the file layer against real files in a scratch directory, with a last case held wholly in
 * memory. The disk tests plant and inspect raw bytes with standard binary streams, so a
 * translation error in File cannot cancel itself out by happening on both writing and reading. The
 * fixture makes a new directory for each test and removes it afterwards, so no test depends on
 * files left by another.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp overwrites the X characters in place with the name it
    // chose.
    char pattern[] = "/tmp/ardgal_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void writeBytes(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and a
    // test can open it at once.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string readBytes(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

using FileTest = TempDir;

TEST_F(FileTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
  // The CR before "e" has no LF after it and must survive, while the one before LF is dropped. The
  // bytes "xyz" lie behind byte 26 and must not be read.
  writeBytes("a.txt", std::string("ab\r\ncd\re\n\x1axyz", 13));
  File f;
  ASSERT_TRUE(f.open(path("a.txt"), FileMode::ReadText));
  std::string got;
  for (int c; (c = f.getc()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, "ab\ncd\re\n");
  EXPECT_EQ(f.getc(), -1);
  // Rewinding has to undo the end reached at byte 26 as well as move the position.
  ASSERT_TRUE(f.rewind());
  EXPECT_EQ(f.getc(), 'a');

  File w;
  ASSERT_TRUE(w.open(path("b.txt"), FileMode::WriteText));
  w.printf("x%d\n", 7);
  w.putc('\n');
  ASSERT_TRUE(w.close());
  EXPECT_EQ(readBytes("b.txt"), "x7\r\n\r\n");
}

TEST_F(FileTest, BinaryModeKeepsEveryByte) {
  // The explicit length of 5 keeps the NUL and the "z" after it; a plain literal would end at the
  // NUL.
  const std::string bytes("\r\n\x1a\0z", 5);
  writeBytes("c.bin", bytes);
  File f;
  ASSERT_TRUE(f.open(path("c.bin"), FileMode::ReadBinary));
  std::string got;
  for (int c; (c = f.getc()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, bytes);
}

TEST_F(FileTest, TellAndSeekSurviveTheCarriageReturnLookAhead) {
  writeBytes("d.txt", "l1\r\nl2\r\n");
  File f;
  ASSERT_TRUE(f.open(path("d.txt"), FileMode::ReadText));
  while (f.getc() != '\n') {
  }
  // The mark is taken just after a CR LF pair, where text mode has had to look one byte past the
  // CR. Seeking back to it must give the second line's first letter, not skip or repeat a byte.
  const long mark = f.tell();
  EXPECT_EQ(f.getc(), 'l');
  EXPECT_EQ(f.getc(), '2');
  ASSERT_TRUE(f.seek(mark));
  EXPECT_EQ(f.getc(), 'l');
}

TEST_F(FileTest, NamesResolveIgnoringCaseExactFirst) {
  ::mkdir(path("Sub").c_str(), 0755);
  writeBytes("Sub/test.pld", "x");
  // Both the directory and the file differ in case, so each component has to be matched
  // separately.
  EXPECT_EQ(resolveFileName(path("SUB/TEST.PLD")), path("Sub/test.pld"));
  EXPECT_TRUE(fileReadable(path("sub/Test.Pld")));
  // A name that matches nothing keeps its case; a new file is created under it.
  EXPECT_EQ(resolveFileName(path("SUB/TEST.ERR")), path("Sub/TEST.ERR"));
  // Writing a name that exists in another case writes that file.
  File w;
  ASSERT_TRUE(w.open(path("SUB/TEST.PLD"), FileMode::WriteBinary));
  w.write("new");
  ASSERT_TRUE(w.close());
  EXPECT_EQ(readBytes("Sub/test.pld"), "new");
  // The exact name wins over a case-insensitive match.
  writeBytes("Sub/TEST.PLD", "upper");
  EXPECT_EQ(resolveFileName(path("Sub/TEST.PLD")), path("Sub/TEST.PLD"));
}

TEST_F(FileTest, ReplaceFileKeepsTheOldFileWhenWritingFails) {
  writeBytes("keep.txt", "old");
  ::chmod(path("keep.txt").c_str(), 0640);
  std::string error;
  ASSERT_TRUE(replaceFile(path("keep.txt"), "new", &error)) << error;
  EXPECT_EQ(readBytes("keep.txt"), "new");
  struct stat st {};
  ::stat(path("keep.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Root ignores permission bits, so the failure can only be provoked as another user. Without
  // write permission on the directory no new file can be made beside the target; the permission is
  // put back so that TearDown can empty the directory.
  if (::geteuid() != 0) {
    ::chmod(dir_.c_str(), 0555);
    EXPECT_FALSE(replaceFile(path("keep.txt"), "lost", &error));
    EXPECT_FALSE(error.empty());
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(readBytes("keep.txt"), "new");
  }
}

TEST_F(FileTest, TemporariesBesideOneTargetNeverShareAName) {
  std::set<std::string> names;
  // The files stay on disk during the loop, so each new name must differ from those made before
  // it.
  for (int i = 0; i < 200; ++i) {
    std::string name;
    const int fd = createTemporaryBeside(path("x.jed"), 0644, &name);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind(path(std::string(kTemporaryPrefix) + "x.jed-"), 0), 0u) << name;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  // An existing name is never reused: the file made first keeps its bytes.
  writeBytes("keep", "mine");
  std::string name;
  const int fd = createTemporaryBeside(path("keep"), 0644, &name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(readBytes("keep"), "mine");
}

TEST_F(FileTest, ReplaceFileWritesThroughASymbolicLink) {
  writeBytes("real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", path("link.txt").c_str()), 0);
  std::string error;
  ASSERT_TRUE(replaceFile(path("link.txt"), "new", &error)) << error;
  struct stat st {};
  // lstat describes the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(::lstat(path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readBytes("real.txt"), "new");
}

// The same text is seen in two forms: contents() has CR LF, the observer the bare LF. The contents
// remain readable after close.
TEST(MemoryFileTest, WritesAsADiskFileWouldAndTellsTheObserver) {
  File f;
  f.openMemory();
  std::string seen;
  f.setObserver([&](std::string_view s) { seen += s; });
  f.printf("\n Pin name used more than once on line #%d", 3);
  f.close();
  EXPECT_EQ(f.contents(), "\r\n Pin name used more than once on line #3");
  EXPECT_EQ(seen, "\n Pin name used more than once on line #3");
}

}  // namespace
}  // namespace platform
