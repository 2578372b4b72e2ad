// Tests of the device data base: where it is found, header checks, damaged records, lookup.

#include "devicedb/device_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/files.h"
#include "support/process_state.h"
#include "support/scratch.h"

namespace devicedb {
namespace {

using support::readFile;
using support::writeFile;

/// The bytes of the record named name in data base bytes.
size_t recordOffset(const std::string& bytes, const char* name) {
  // Starts at the second record because the first is the header, and stops before a partial record
  // at the end.
  for (size_t at = core::kRecordSize; at + core::kRecordSize <= bytes.size(); at += core::kRecordSize)
    if (std::strcmp(bytes.c_str() + at, name) == 0) return at;
  // Not fatal: the caller goes on with offset 0, and the test fails through the failure recorded
  // here.
  ADD_FAILURE() << name << " not in data base";
  return 0;
}

// Low byte first, the order in which wordAt reads: 9990 (0x2706) is stored as 06 27.
void putWord(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

/// A temporary directory that is the current directory while the test runs, with PATH
/// under the test's control.
class DataBaseTest : public ::testing::Test {
 protected:
  // Each test starts in a scratch directory of its own with an empty PATH, which still adds the
  // root as a candidate. The guard for PATH has to exist before setenv changes the variable.
  void SetUp() override {
    dir_ = support::scratchDirectory("ardgal_devdb_");
    cwd_ = std::make_unique<support::CurrentDirectory>(dir_);
    path_ = std::make_unique<support::EnvironmentGuard>("PATH");
    ::setenv("PATH", "", 1);
    fixtures_ = readFile(ARDGAL_FIXTURE_DB);
    chips_ = readFile(ARDGAL_DEVICE_DB);
    // A fixture holding no more than a header would let the refusals pass for the wrong reason, so
    // the set-up stops here.
    ASSERT_GT(fixtures_.size(), static_cast<size_t>(core::kRecordSize));
    messages_.openMemory();
  }
  // The current directory is given up before the scratch directory is removed, so that the process
  // does not stand in a directory being deleted.
  void TearDown() override {
    path_.reset();
    cwd_.reset();
    support::removeScratchDirectory(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string makeDir(const std::string& name) {
    std::filesystem::create_directory(path(name));
    return path(name);
  }

  /// Looks name up in the data base bytes given (written to a file of their own).
  bool lookUp(const char* name, const std::string& bytes) {
    // The file stays after the call; CountsAndNames lists it again through its path.
    writeFile(path("given.dev"), bytes);
    core::DataBaseSearch search;
    // An explicit path shuts out PATH and the current directory, so the bytes given are the ones
    // searched.
    search.explicitPath = path("given.dev");
    return findDevice(name, search, record_, pinCount_, buriedCount_, view_, messages_);
  }
  // The search is empty, so the current directory and PATH alone decide which file is found.
  bool lookUp(const char* name) {
    return findDevice(name, core::DataBaseSearch{}, record_, pinCount_, buriedCount_, view_, messages_);
  }

  std::string dir_;
  std::unique_ptr<support::CurrentDirectory> cwd_;
  std::unique_ptr<support::EnvironmentGuard> path_;
  std::string fixtures_, chips_;
  core::DeviceRecord record_;
  // findDevice produces counts of zero or more, so a remaining -7 shows that a failed lookup left
  // the variable alone.
  int16_t pinCount_ = -7;
  int16_t buriedCount_ = -7;
  core::RecordingView view_;
  platform::File messages_;
};

TEST_F(DataBaseTest, SearchOrder) {
  core::DataBaseSearch search;
  search.dataDirectory = "/usr/share/x";
  search.programDirectory = "/opt/bin";
  // One character over the limit; the last case uses 500, the longest element still accepted.
  const std::string longElement(501, 'd');
  const struct {
    std::string pathVariable;
    std::vector<std::string> candidates;
  } cases[] = {
      {"/a::/b", {"ARVBASE.DEV", "/a/ARVBASE.DEV", "/ARVBASE.DEV", "/b/ARVBASE.DEV", "/usr/share/x/ARVBASE.DEV",
                  "/opt/bin/ARVBASE.DEV",
       "/opt/bin/../share/ardgal/ARVBASE.DEV"}},
      {"/a:", {"ARVBASE.DEV", "/a/ARVBASE.DEV", "/ARVBASE.DEV", "/usr/share/x/ARVBASE.DEV", "/opt/bin/ARVBASE.DEV",
       "/opt/bin/../share/ardgal/ARVBASE.DEV"}},
      {"/a:" + longElement + ":/b", {"ARVBASE.DEV", "/a/ARVBASE.DEV"}},
      {std::string(500, 'e'), {"ARVBASE.DEV", std::string(500, 'e') + "/ARVBASE.DEV", "/usr/share/x/ARVBASE.DEV",
                               "/opt/bin/ARVBASE.DEV",
       "/opt/bin/../share/ardgal/ARVBASE.DEV"}},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.pathVariable.c_str(), 1);
    EXPECT_EQ(dataBaseCandidates(search), c.candidates) << c.pathVariable.substr(0, 20);
  }
  ::unsetenv("PATH");
  // With PATH unset there is no element at all, unlike an empty PATH, which would add the root.
  EXPECT_EQ(dataBaseCandidates(core::DataBaseSearch{}), std::vector<std::string>{"ARVBASE.DEV"});
  // The message of a failed search names every place that was tried.
  EXPECT_EQ(describeDataBaseSearch(search),
            "the current directory, the directories of PATH, /usr/share/x, /opt/bin and /opt/bin/../share/ardgal");
  EXPECT_EQ(describeDataBaseSearch(core::DataBaseSearch{}), "the current directory, the directories of PATH");
  // The data and program directories are still set here, so the two checks below also show that an
  // explicit path overrides them.
  search.explicitPath = "/x/y.dev";
  EXPECT_EQ(dataBaseCandidates(search), std::vector<std::string>{"/x/y.dev"});
  EXPECT_EQ(describeDataBaseSearch(search), "/x/y.dev");
}

// Looks for the test program's own file in the directory found, which would fail if the path were
// cut at the wrong slash.
TEST(ProgramDataBaseSearch, LooksBesideTheRunningProgram) {
  const core::DataBaseSearch search = programDataBaseSearch();
  EXPECT_TRUE(search.explicitPath.empty());
  EXPECT_FALSE(search.dataDirectory.empty());
  ASSERT_TRUE(std::filesystem::exists(search.programDirectory + "/devicedb_test")) << search.programDirectory;
}

TEST_F(DataBaseTest, CurrentDirectoryWinsOverPathAndPathOverDataDirectory) {
  // The two data bases hold different devices, so the device found tells which file was opened.
  const std::string a = makeDir("a"), b = makeDir("b"), data = makeDir("data");
  writeFile(b + "/ARVBASE.DEV", fixtures_);
  writeFile(data + "/ARVBASE.DEV", chips_);
  ::setenv("PATH", (a + "::" + b).c_str(), 1);
  EXPECT_TRUE(lookUp("TESTNODES"));  // from b: a and the root hold none

  // The file in the current directory now hides the one in b: TESTNODES fails although b still
  // holds it, since the search does not go on after the first file that opens.
  writeFile(path("ARVBASE.DEV"), chips_);
  std::filesystem::permissions(path("ARVBASE.DEV"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);  // a data base the user may only read
  EXPECT_FALSE(lookUp("TESTNODES"));
  EXPECT_TRUE(lookUp("GAL16V8"));

  // With no data base left in the current directory or in PATH, the data directory is the place
  // that remains.
  std::filesystem::remove(path("ARVBASE.DEV"));
  ::setenv("PATH", a.c_str(), 1);
  core::DataBaseSearch installed;
  installed.dataDirectory = data;
  EXPECT_TRUE(findDevice("GAL20V8", installed, record_, pinCount_, buriedCount_, view_, messages_));
  // Holds for the failed lookup above as well: a device missing from a good data base is no error.
  EXPECT_EQ(view_.transcript, "");
  EXPECT_EQ(messages_.contents(), "");
}

TEST_F(DataBaseTest, MissingDataBase) {
  ::setenv("PATH", makeDir("empty").c_str(), 1);
  EXPECT_FALSE(lookUp("GAL16V8"));
  EXPECT_EQ(view_.transcript, "+\r Can't open device data base \n");
  // The text shown in the view is absent here because fileFault marks it as not for the message
  // file; what arrives is the second, repeated message.
  EXPECT_EQ(messages_.contents(), "\r\nUnable to open dbase.dev");
  EXPECT_EQ(pinCount_, -7);
}

TEST_F(DataBaseTest, HeaderChecks) {
  const std::string header = fixtures_.substr(0, core::kRecordSize);
  // The file is one record long, so the second read returns 0 bytes and the search ends quietly.
  EXPECT_FALSE(lookUp("TESTNODES", header));  // header only: no device, no message
  EXPECT_EQ(view_.transcript, "");

  std::string badRevision = fixtures_;
  // Offset 14 holds the word that checkHeader compares with the revision.
  putWord(badRevision, 14, 0x0101);
  EXPECT_FALSE(lookUp("TESTNODES", badRevision));
  EXPECT_EQ(view_.transcript, "+\r Incompatible revision level in device data base \n");

  std::string badName = fixtures_;
  badName[0] = 'X';
  view_.transcript.clear();
  EXPECT_FALSE(lookUp("TESTNODES", badName));
  EXPECT_EQ(view_.transcript, "+\r Invalid device data base \n");

  // Now both the name and the revision are wrong; the revision is checked first, so its message
  // must appear.
  putWord(badName, 14, 0);
  view_.transcript.clear();
  EXPECT_FALSE(lookUp("TESTNODES", badName));
  EXPECT_EQ(view_.transcript, "+\r Incompatible revision level in device data base \n");

  // findDevice takes the header off before its loop, so the header's name is not compared with the
  // one asked for.
  EXPECT_FALSE(lookUp("KORLIX", fixtures_));  // the header is never a device
  EXPECT_EQ(messages_.contents(), "");
  EXPECT_EQ(pinCount_, -7);
  EXPECT_EQ(buriedCount_, -7);
}

TEST_F(DataBaseTest, CountsAndNames) {
  EXPECT_TRUE(lookUp("TEST20B4", fixtures_));
  EXPECT_EQ(pinCount_, 20);
  EXPECT_EQ(buriedCount_, 4);
  // Byte 9 of the stored name is the terminator and not a blank, so the names differ.
  EXPECT_FALSE(lookUp("TESTNODES ", fixtures_));  // trailing blank of a DEVICE text
  EXPECT_FALSE(lookUp("testnodes", fixtures_));
  EXPECT_FALSE(lookUp("TESTNODESX", fixtures_));
  EXPECT_EQ(pinCount_, 20);  // a failed lookup keeps the counts
  // Entry 1 is already a buried node: k stops at 1 and then at 2, giving 0 pins and 1 node.
  EXPECT_TRUE(lookUp("NOPINS", fixtures_));
  EXPECT_EQ(pinCount_, 0);
  EXPECT_EQ(buriedCount_, 1);
  EXPECT_TRUE(lookUp("TESTNODES", fixtures_));
  EXPECT_EQ(pinCount_, 8);
  EXPECT_EQ(buriedCount_, 2);
  // Entries 11 to 16 take part in neither count, since the second run stops at entry 11.
  EXPECT_EQ(record_.entryCount, 16);
  EXPECT_EQ(record_.entry(12).kind(), core::kKindSingleFuse);
  EXPECT_EQ(record_.entry(10).kind(), core::kKindPool);
  EXPECT_EQ(messages_.contents(), "");

  core::DataBaseSearch search;
  // The file still holds what the last lookUp wrote, and the header's name must not appear among
  // the devices.
  search.explicitPath = path("given.dev");
  EXPECT_EQ(listDevices(search), (std::vector<std::string>{"TESTNODES", "TEST20B4", "NOPINS"}));
}

TEST_F(DataBaseTest, LookingUpAgainRestoresTheRecord) {
  ASSERT_TRUE(lookUp("GAL16V8", chips_));
  std::vector<uint8_t> fresh(core::kRecordSize);
  record_.encode(fresh.data());
  // The second lookup decodes the record again over these changes; comparing the encoded bytes
  // would show a stored field that had kept one.
  record_.entries[19].column = 5;
  record_.entries[19].rowsLeft = 0;
  record_.entries[19].rowInfo = 77;
  record_.entries[19].orColumnReady = 1;
  ASSERT_TRUE(lookUp("GAL16V8", chips_));
  std::vector<uint8_t> again(core::kRecordSize);
  record_.encode(again.data());
  EXPECT_EQ(again, fresh);
}

TEST_F(DataBaseTest, RecordsThatBreakTheLimitsAreRefused) {
  const size_t at = recordOffset(fixtures_, "TESTNODES");
  // Entry numbers start at 1, so entry 5 lies at at + 16 + 80 = at + 96. Within an entry the cases
  // patch the row word at +2, the column at +4 and the polarity word at +6.
  const size_t entry = at + 16;  // + 16 * k for signal number k
  const struct {
    const char* what;
    size_t offset;
    uint16_t value;
  } cases[] = {
      {"entryCount 200 is above 127", at + 4126, 200},
      {"columnCount is 0", at + 4118, 0},
      {"fuseCount 10001 is above 10000", at + 4124, 10001},
      {"entry 5: product-term rows beyond fuse 9999", entry + 16 * 5 + 2, 9990},
      {"entry 5: polarity fuse beyond fuse 9999", entry + 16 * 5 + 6, 0x4000 | 10000},
      {"entry 5: polarity fuse beyond fuse 9999", entry + 16 * 5 + 6, 0x8000 | 10000},  // cleared all the same
      {"entry 12: single fuse beyond fuse 9999", entry + 16 * 12 + 2, 0xC000 | 10000},
      {"entry 10: OR-array fuses beyond fuse 9999", entry + 16 * 10 + 2, 0x8000 | 9999},
      {"shared product-term pool beyond fuse 9999", at + 4112, 9980},
      {"entry 3: column 15 lies outside the 16 columns", entry + 16 * 3 + 4, 0x000F},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one fault from masking the next, as checkDeviceRecord
    // reports just the first it meets.
    std::string bytes = fixtures_;
    putWord(bytes, c.offset, c.value);
    view_.transcript.clear();
    messages_.openMemory();
    EXPECT_FALSE(lookUp("TESTNODES", bytes)) << c.what;
    EXPECT_EQ(view_.transcript, "+\r Invalid device record in device data base \n") << c.what;
    EXPECT_EQ(messages_.contents(), std::string("\r\n Invalid device record TESTNODES: ") + c.what);
  }
  // A fixed polarity (entry 6) has no polarity fuse, so its index is not checked.
  std::string bytes = fixtures_;
  putWord(bytes, entry + 16 * 6 + 6, 0x4000 | 12000);
  EXPECT_TRUE(lookUp("TESTNODES", bytes));

  // The file ends inside the wanted record; other records before it are still found.
  const std::string truncated = chips_.substr(0, 2 * core::kRecordSize + 100);
  messages_.openMemory();
  // The cut leaves the header, one whole record and 100 bytes of the next. Those hold the full
  // name, so the damage can be laid at this device.
  EXPECT_FALSE(lookUp("GAL16V8A", truncated));
  EXPECT_EQ(messages_.contents(), "\r\n Invalid device record GAL16V8A: the record is truncated");
  EXPECT_TRUE(lookUp("GAL16V8", truncated));
  messages_.openMemory();
  // The cut record bears another name, so the search ends as an ordinary miss without a message.
  EXPECT_FALSE(lookUp("GAL20V8", truncated));
  EXPECT_EQ(messages_.contents(), "");
}

TEST_F(DataBaseTest, ARecordOfNoKnownFamilyIsRefusedNamingItsLayout) {
  std::string bytes = chips_;
  // The layout word sits at offset 14, behind the name. The name is left intact, so the record is
  // still matched and then refused by checkDeviceRecord.
  putWord(bytes, recordOffset(chips_, "GAL16V8") + 14, 5);
  EXPECT_FALSE(lookUp("GAL16V8", bytes));
  EXPECT_EQ(view_.transcript, "+\r Invalid device record in device data base \n");
  EXPECT_EQ(messages_.contents(),
            "\r\n Invalid device record GAL16V8: layout 5 is none of the known layouts (0, 32, 64 or 96)");
  // A device without architecture selection has no family to name: its layout word is not read.
  bytes = fixtures_;
  putWord(bytes, recordOffset(fixtures_, "TESTNODES") + 14, 5);
  EXPECT_TRUE(lookUp("TESTNODES", bytes));
}

}  // namespace
}  // namespace devicedb
