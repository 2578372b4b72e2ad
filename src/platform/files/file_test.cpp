// Tests of files: text mode, name resolution, temporary files and replacement.

#include "platform/files/file.h"

#include "platform/files/directory.h"
#include "platform/files/file_system.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <dirent.h>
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
    dir_ = support::scratchDirectory("ardgal_file_");
  }
  void TearDown() override { support::removeScratchDirectory(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string readBytes(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Temporary files of this program left in the directory.
  int temporaries() const {
    int n = 0;
    DIR* d = ::opendir(dir_.c_str());
    while (dirent* e = d != nullptr ? ::readdir(d) : nullptr)
      n += std::string_view(e->d_name).substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
    if (d != nullptr) ::closedir(d);
    return n;
  }
  // The bytes the temporary files in the directory hold together.
  off_t temporaryBytes() const {
    off_t n = 0;
    DIR* d = ::opendir(dir_.c_str());
    while (dirent* e = d != nullptr ? ::readdir(d) : nullptr) {
      struct stat st {};
      if (std::string_view(e->d_name).substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
          ::stat((dir_ + "/" + e->d_name).c_str(), &st) == 0)
        n += st.st_size;
    }
    if (d != nullptr) ::closedir(d);
    return n;
  }
  std::string dir_;
};

using FileTest = TempDir;

TEST_F(FileTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
  writeBytes("a.txt", std::string("ab\r\ncd\re\n\x1axyz", 13));
  File f;
  ASSERT_TRUE(f.open(path("a.txt"), FileMode::ReadText));
  std::string got;
  for (int c; (c = f.getc()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, "ab\ncd\re\n");
  EXPECT_EQ(f.getc(), -1);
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
  const long mark = f.tell();
  EXPECT_EQ(f.getc(), 'l');
  EXPECT_EQ(f.getc(), '2');
  ASSERT_TRUE(f.seek(mark));
  EXPECT_EQ(f.getc(), 'l');
}

TEST_F(FileTest, NamesResolveIgnoringCaseExactFirst) {
  ::mkdir(path("Sub").c_str(), 0755);
  writeBytes("Sub/test.pld", "x");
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
  // Repeated slashes become one, whether the name is found as given or ignoring case.
  EXPECT_EQ(resolveFileName(path("Sub//TEST.PLD")), path("Sub/TEST.PLD"));
  EXPECT_EQ(resolveFileName(path("sub//TEST.PLD")), path("Sub/TEST.PLD"));
}

// Inside a scope a directory is read once and kept; what this process makes, renames
// and removes through the layer still shows, by whatever name the directory is reached.
// Once the scope ends, names are looked up afresh.
TEST_F(FileTest, AListingScopeFollowsThisProcessesOwnChanges) {
  ::mkdir(path("Sub").c_str(), 0755);
  std::string error;
  {
    const DirectoryListingScope scope;
    EXPECT_EQ(resolveFileName(path("Sub/A.TXT")), path("Sub/A.TXT"));
    File w;
    ASSERT_TRUE(w.open(path("Sub/a.txt"), FileMode::WriteBinary));
    ASSERT_TRUE(w.close());
    EXPECT_EQ(resolveFileName(path("sub/../SUB/A.TXT")), path("Sub/../Sub/a.txt"));
    ASSERT_TRUE(replaceFile(path("Sub/b.txt"), "b", &error, ReplaceCheck::None, ReplaceFlush::None)) << error;
    EXPECT_EQ(resolveFileName(path("Sub/B.TXT")), path("Sub/b.txt"));
    ASSERT_TRUE(renameFile(path("Sub/b.txt"), path("Sub/C.txt")));
    EXPECT_EQ(resolveFileName(path("Sub/B.TXT")), path("Sub/B.TXT"));
    EXPECT_EQ(resolveFileName(path("Sub/./c.TXT")), path("Sub/./C.txt"));
    ASSERT_TRUE(removeFile(path("Sub/a.txt")));
    EXPECT_EQ(resolveFileName(path("Sub/A.TXT")), path("Sub/A.TXT"));
    ASSERT_TRUE(createNewFile(path("Sub/d.txt")));
    EXPECT_EQ(resolveFileName(path("Sub/D.TXT")), path("Sub/d.txt"));
    File longName;
    ASSERT_TRUE(longName.openReplacing(path("Sub/long name.text"), FileMode::WriteText, ReplaceCheck::None,
                                       ReplaceFlush::None));
    EXPECT_EQ(resolveFileName(path("Sub/LONGNA~1.TEX")), path("Sub/LONGNA~1.TEX"));  // not yet renamed in
    ASSERT_TRUE(longName.close());
    EXPECT_EQ(resolveFileName(path("Sub/LONGNA~1.TEX")), path("Sub/long name.text"));
  }
  writeBytes("Sub/e.txt", "made by another program");
  EXPECT_EQ(resolveFileName(path("Sub/E.TXT")), path("Sub/e.txt"));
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
  for (int i = 0; i < 200; ++i) {
    std::string name;
    const int fd = createTemporaryBeside(path("x.jed"), 0644, &name);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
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
  ASSERT_EQ(::lstat(path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readBytes("real.txt"), "new");
}

TEST_F(FileTest, ReplaceFileFollowsDanglingLinksAndRefusesLoops) {
  // A dangling link, through a second, relative link: the file it names is created.
  ASSERT_EQ(::symlink("second", path("first").c_str()), 0);
  ASSERT_EQ(::symlink("made.txt", path("second").c_str()), 0);
  std::string error;
  ASSERT_TRUE(replaceFile(path("first"), "new", &error)) << error;
  EXPECT_EQ(readBytes("made.txt"), "new");
  for (const char* link : {"first", "second"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  // A loop is refused, and the links stay as they were.
  ASSERT_EQ(::symlink("loop-b", path("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", path("loop-b").c_str()), 0);
  EXPECT_FALSE(replaceFile(path("loop-a"), "lost", &error));
  EXPECT_NE(error.find(std::strerror(ELOOP)), std::string::npos) << error;
  char target[64] = {};
  ASSERT_GT(::readlink(path("loop-a").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "loop-b");
}

TEST_F(FileTest, OwnerWritableReplacesOnlyTheUsersOwnWritableFiles) {
  writeBytes("mine.txt", "old");
  writeBytes("readonly.txt", "old");
  ::chmod(path("readonly.txt").c_str(), 0444);
  std::string error;
  // The mode bits decide, also for root, whom access() lets through.
  EXPECT_FALSE(replaceFile(path("readonly.txt"), "new", &error, ReplaceCheck::OwnerWritable));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(readBytes("readonly.txt"), "old");
  EXPECT_TRUE(replaceFile(path("mine.txt"), "new", &error, ReplaceCheck::OwnerWritable)) << error;
  EXPECT_TRUE(replaceFile(path("fresh.txt"), "new", &error, ReplaceCheck::OwnerWritable)) << error;
  EXPECT_EQ(readBytes("fresh.txt"), "new");
  if (::geteuid() == 0) {
    // A file of another user, writable by all: the rename would make it root's.
    writeBytes("theirs.txt", "old");
    ASSERT_EQ(::chown(path("theirs.txt").c_str(), 65534, 65534), 0);
    ::chmod(path("theirs.txt").c_str(), 0666);
    EXPECT_FALSE(replaceFile(path("theirs.txt"), "new", &error, ReplaceCheck::OwnerWritable));
    EXPECT_EQ(readBytes("theirs.txt"), "old");
  }
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(FileTest, OnlyRegularFilesAreOpenedForReadingAndNoneOfThemWaits) {
  ASSERT_EQ(::mkfifo(path("fifo.pld").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(path("dir.pld").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero.pld").c_str()), 0);
  writeBytes("real.pld", "x");
  const struct {
    const char* name;
    std::string problem;
  } cases[] = {
      {"fifo.pld", "Not a regular file"},
      {"dir.pld", std::strerror(EISDIR)},
      {"zero.pld", "Not a regular file"},
      {"missing.pld", std::strerror(ENOENT)},
      {"real.pld", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inputFileProblem(path(c.name)), c.problem) << c.name;
    for (FileMode mode : {FileMode::ReadText, FileMode::ReadBinary}) {
      File f;
      EXPECT_EQ(f.open(path(c.name), mode), c.problem.empty()) << c.name;
    }
  }
  // Read as any regular file: the descriptor no longer reads without waiting.
  File f;
  ASSERT_TRUE(f.open(path("real.pld"), FileMode::ReadText));
  EXPECT_EQ(f.getc(), 'x');
  EXPECT_EQ(f.getc(), -1);
  EXPECT_FALSE(f.readFailed());
}

TEST(MemoryFileTest, AReadErrorIsToldApartFromTheEndAndStays) {
  File f;
  f.openMemoryInput("abc", FileMode::ReadText, 2);
  EXPECT_EQ(f.getc(), 'a');
  EXPECT_EQ(f.getc(), 'b');
  EXPECT_FALSE(f.readFailed());
  EXPECT_EQ(f.getc(), -1);
  EXPECT_TRUE(f.readFailed());
  // What the file holds is not known: it stays failed until it is opened again.
  ASSERT_TRUE(f.rewind());
  EXPECT_EQ(f.getc(), -1);
  EXPECT_TRUE(f.readFailed());
  f.openMemoryInput("ab");
  while (f.getc() >= 0) {
  }
  EXPECT_FALSE(f.readFailed());
}

TEST_F(FileTest, LeftoverTemporariesAreNeverTakenForAUsersFile) {
  writeBytes("count.~sv", "half a save");
  writeBytes(std::string(kTemporaryPrefix) + "count.pld-Ab3dE9", "half a save");
  writeBytes("count.pld", "the source");
  EXPECT_TRUE(isLeftoverTemporary("COUNT.~SV"));
  EXPECT_TRUE(isLeftoverTemporary(".ardgal-tmp-x-123456"));
  EXPECT_FALSE(isLeftoverTemporary("count.pld"));
  EXPECT_FALSE(isLeftoverTemporary(".~sv"));
  // Names that match a leftover only ignoring case resolve to no file, never to it.
  EXPECT_EQ(resolveFileName(path("COUNT.~SV")), path("COUNT.~SV"));
  EXPECT_EQ(resolveFileName(path(".ARDGAL-TMP-COUNT.PLD-AB3DE9")), path(".ARDGAL-TMP-COUNT.PLD-AB3DE9"));
  EXPECT_EQ(resolveFileName(path("COUNT.PLD")), path("count.pld"));
  // The directory listing shows the source alone.
  const auto listed = shortNames(dir_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "count.pld");
}

TEST_F(FileTest, AReplacingFileChangesTheTargetOnlyWhenClosedWhole) {
  writeBytes("out.jed", "old");
  {
    File f;
    ASSERT_TRUE(f.openReplacing(path("out.jed"), FileMode::WriteText));
    f.write("new\n");
    EXPECT_EQ(readBytes("out.jed"), "old");
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(readBytes("out.jed"), "new\r\n");
  {
    File f;
    ASSERT_TRUE(f.openReplacing(path("out.jed"), FileMode::WriteText));
    f.write("never closed");
  }
  {
    File f;
    ASSERT_TRUE(f.openReplacing(path("out.jed"), FileMode::WriteText));
    f.write("discarded");
    f.discard();
    EXPECT_FALSE(f.close());
  }
  EXPECT_EQ(readBytes("out.jed"), "new\r\n");
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(FileTest, AReplacingFileLongerThanItsMemoryGoesOnToTheTemporary) {
  // Three times what stays in memory: the target still changes only when closed whole,
  // and a replacement given up after the bytes reached the temporary leaves nothing.
  const std::string line = "\n Invalid operator or pin name in equation on line #12";
  std::string text, bytes;
  while (text.size() < 3 * File::kReplaceSpill) text += line;
  for (char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  writeBytes("big.err", "old");
  for (const bool closeIt : {false, true}) {
    File f;
    ASSERT_TRUE(f.openReplacing(path("big.err"), FileMode::WriteText, ReplaceCheck::None, ReplaceFlush::None));
    if (closeIt) {
      for (size_t at = 0; at < text.size(); at += line.size())
        ASSERT_TRUE(f.write(std::string_view(text).substr(at, line.size())));
    } else {
      ASSERT_TRUE(f.write(text));
    }
    EXPECT_EQ(readBytes("big.err"), "old");
    EXPECT_EQ(temporaries(), 1);
    // Written at once or a line at a time, no more than kReplaceSpill bytes stay in memory.
    EXPECT_GE(temporaryBytes(), static_cast<off_t>(bytes.size() - File::kReplaceSpill));
    if (closeIt) {
      ASSERT_TRUE(f.close());
    } else {
      f.discard();
    }
  }
  EXPECT_EQ(readBytes("big.err"), bytes);
  EXPECT_EQ(temporaries(), 0);
}

TEST(MemoryFileTest, WritesAsADiskFileWouldAndTellsTheObserver) {
  File f;
  f.openMemory();
  std::string seen;
  f.setObserver([&](std::string_view s) { seen += s; });
  f.printf("\n Pin name used more than once on line #%d", 3);
  ASSERT_TRUE(f.close());
  EXPECT_EQ(f.contents(), "\r\n Pin name used more than once on line #3");
  EXPECT_EQ(seen, "\n Pin name used more than once on line #3");
}

// The plain file-system calls: exclusive creation refuses any name that is taken, a
// dangling link too (it would create the file it points to); a link's own status is not
// its target's; removing a link leaves its target.
// The swap that stands for a rename must act as one: the new file takes the name whole,
// the old file keeps its other links, and what is not a regular file is left alone.
TEST_F(FileTest, RenameUnflushedActsAsARename) {
  writeBytes("old", "old contents");
  ASSERT_EQ(::link(path("old").c_str(), path("other-link").c_str()), 0);
  writeBytes("new", "new");
  ASSERT_TRUE(renameUnflushed(path("new"), path("old")));
  EXPECT_EQ(readBytes("old"), "new");
  EXPECT_EQ(readBytes("other-link"), "old contents");
  EXPECT_FALSE(linkStatus(path("new")).exists);

  writeBytes("fresh", "fresh");
  ASSERT_TRUE(renameUnflushed(path("fresh"), path("absent")));
  EXPECT_EQ(readBytes("absent"), "fresh");
  EXPECT_FALSE(linkStatus(path("fresh")).exists);

  // A link named like the target is replaced itself, as rename does; its file stays.
  ASSERT_EQ(::symlink("other-link", path("link").c_str()), 0);
  writeBytes("via", "via");
  ASSERT_TRUE(renameUnflushed(path("via"), path("link")));
  EXPECT_TRUE(linkStatus(path("link")).regular);
  EXPECT_EQ(readBytes("link"), "via");
  EXPECT_EQ(readBytes("other-link"), "old contents");

  // A directory is never swapped away: the rename fails and both stay as they were.
  ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
  writeBytes("dir/inside", "kept");
  writeBytes("file", "file");
  EXPECT_FALSE(renameUnflushed(path("file"), path("dir")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(readBytes("dir/inside"), "kept");
  EXPECT_EQ(readBytes("file"), "file");

  // Writing a file that holds more leaves only what was written; a device is written into.
  File w;
  ASSERT_TRUE(w.openExact(path("old"), FileMode::WriteBinary));
  ASSERT_TRUE(w.write("ab") && w.close());
  EXPECT_EQ(readBytes("old"), "ab");
  ASSERT_TRUE(w.openExact("/dev/null", FileMode::WriteBinary));
  ASSERT_TRUE(w.write("ab") && w.close());
}

TEST_F(FileTest, FileSystemCallsTakeNamesExactly) {
  ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("made", path("link").c_str()), 0);
  EXPECT_TRUE(createNewFile(path("made")));
  EXPECT_FALSE(createNewFile(path("made")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(createNewFile(path("dangling")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fileStatus(path("nowhere")).exists);

  ASSERT_TRUE(setPermissions(path("made"), 0640));
  const FileStatus target = fileStatus(path("link")), link = linkStatus(path("link"));
  EXPECT_TRUE(target.exists && target.regular);
  EXPECT_EQ(target.mode, 0640u);
  EXPECT_TRUE(link.exists);
  EXPECT_FALSE(link.regular);
  EXPECT_TRUE(linkStatus(path("dangling")).exists);
  EXPECT_FALSE(fileStatus(path("dangling")).exists);

  EXPECT_TRUE(removeFile(path("link")));
  EXPECT_TRUE(fileStatus(path("made")).exists);
  EXPECT_TRUE(renameFile(path("made"), path("moved")));
  EXPECT_FALSE(linkStatus(path("made")).exists);
  EXPECT_FALSE(removeFile(path("made")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(fileStatus(path("moved")).regular);

  std::string temporary;
  ASSERT_TRUE(createEmptyTemporaryBeside(path("target"), 0600, &temporary));
  EXPECT_TRUE(isLeftoverTemporary(temporary.substr(temporary.rfind('/') + 1))) << temporary;
  EXPECT_EQ(fileStatus(temporary).mode & 0777, 0600u);

  EXPECT_EQ(programPath().substr(programPath().rfind('/') + 1), "platform_files_test");
}

}  // namespace
}  // namespace platform
