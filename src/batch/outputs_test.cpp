// Tests of the batch compiler's outputs as they fail in use: an output named like an input
// of the run, names that lead to a pipe, a directory, a device or nowhere, a file size
// limit. The program runs as a child process wherever the fault could block or kill it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_fixture.h"
#include "support/files.h"
#include "support/process.h"

namespace batch {
namespace {

namespace fs = std::filesystem;

using support::readFile;
using support::writeFile;

// A 16V8 design with a register; its message file is empty.
constexpr const char* kDesign =
    "DEVICE GAL16V8;\n"
    "PIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C;\n"
    "PIN 19 = SUM; PIN 18 = Q;\n"
    "SUM = A & !B & !C | !A & B & !C | !A & !B & C | A & B & C;\n"
    "Q.D = A & B | C;\n";
// A design whose compile fails with messages.
constexpr const char* kBroken = "DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = X;\nX = A & ;\nX = A | ;\n";

const char* const kAllOutputs[] = {"s.err", "s.out", "s.jed", "s.doc", "s.v"};

std::vector<std::string> temporariesLeft(const fs::path& dir = ".") {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".ardgal-tmp-", 0) == 0) left.push_back(entry.path().string());
  return left;
}

class OutputsTest : public testing::BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    writeFile("s.pld", kDesign);
    // The files a plain run writes, to compare with.
    fs::create_directory("reference");
    writeFile("reference/s.pld", kDesign);
    const Run run = batch({"--doc", "--verilog", "reference/s.pld"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : kAllOutputs) {
      reference_[name] = readFile("reference/" + std::string(name));
      ASSERT_TRUE(fs::exists("reference/" + std::string(name))) << name;
    }
  }

  /// ardgalc as a child process with the bundled data base, given at most 20 seconds (a
  /// run that waits for a pipe's reader would wait for ever); its status (124 when it
  /// had to be stopped) and what it printed.
  static Run child(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "20", std::string(ARDGAL_BUILD_DIR) + "/ardgalc", "--device-db",
                               ARDGAL_DEVICE_DB});
    const int status = support::runProcess(args, {{1, "child.stdout"}, {2, "child.stderr"}});
    Run run{status, readFile("child.stdout"), readFile("child.stderr")};
    fs::remove("child.stdout");
    fs::remove("child.stderr");
    return run;
  }

  std::map<std::string, std::string> reference_;
};

// No output may replace an input of the run, as none may replace the source: the run is
// refused (exit 2) before anything is written, and every input stays as it was.
TEST_F(OutputsTest, NoOutputReplacesAnInputOfTheRun) {
  writeFile("my.vec", "ORDER: A, B, C, SUM_OF_THREE_INPUTS;\n0 0 0 L\n1 0 0 H\n");
  fs::copy_file(ARDGAL_DEVICE_DB, "db.dev");
  fs::copy_file(ARDGAL_DEVICE_DB, "ARVBASE.DEV");  // found by the search in the current directory
  fs::create_symlink("db.dev", "link.jed");
  fs::create_symlink("my.vec", "vec.doc");
  const std::map<std::string, std::string> before{
      {"my.vec", readFile("my.vec")}, {"db.dev", readFile("db.dev")}, {"ARVBASE.DEV", readFile("ARVBASE.DEV")}};
  struct Case {
    std::vector<std::string> args;
    bool withDataBase;
    const char* err;
  } cases[] = {
      {{"--vectors=my.vec", "-o", "my.vec", "s.pld"}, true,
       "ardgalc: s.pld: the output my.vec would overwrite the vector file\n"},
      {{"--vectors=my.vec", "-o", "MY.VEC", "s.pld"}, true,
       "ardgalc: s.pld: the output MY.VEC would overwrite the vector file\n"},
      {{"-D", "db.dev", "-o", "db.dev", "s.pld"}, false,
       "ardgalc: s.pld: the output db.dev would overwrite the device data base\n"},
      {{"-D", "db.dev", "-o", "link.jed", "s.pld"}, false,
       "ardgalc: s.pld: the output link.jed would overwrite the device data base\n"},
      {{"-o", "arvbase.dev", "s.pld"}, false,
       "ardgalc: s.pld: the output arvbase.dev would overwrite the device data base\n"},
      {{"--vectors=my.vec", "--doc", "vec.pld"}, true,
       "ardgalc: vec.pld: the output vec.doc would overwrite the vector file\n"},
  };
  writeFile("vec.pld", kDesign);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const Run run = batch(c.args, c.withDataBase);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, bytes] : before) EXPECT_EQ(readFile(name), bytes) << name;
    for (const char* made : {"s.err", "s.out", "s.jed", "vec.err", "vec.jed"}) EXPECT_FALSE(fs::exists(made)) << made;
    EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
  }

  // --check and --test write nothing: an output asked beside them, over the file they
  // read or not, is a usage error, and the file they read stays.
  writeFile("s.jed", reference_["s.jed"]);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check=s.jed", "-o", "s.jed", "s.pld"},
        std::vector<std::string>{"--check=s.jed", "--verilog", "s.pld"},
        std::vector<std::string>{"--test=my.vec", "-o", "my.vec", "s.pld"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Run run = batch(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("ardgalc: --check and --test write nothing", 0), 0u) << run.err;
    EXPECT_EQ(readFile("s.jed"), reference_["s.jed"]);
    EXPECT_EQ(readFile("my.vec"), before.at("my.vec"));
    EXPECT_FALSE(fs::exists("s.v"));
  }
  fs::remove("s.jed");

  // Two outputs that are one file (a link) are refused the same way.
  fs::create_symlink("s.jed", "s.doc");
  const Run run = batch({"--doc", "s.pld"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ardgalc: s.pld: the JEDEC file s.jed is also the document file\n");
  EXPECT_FALSE(fs::exists("s.jed"));
}

// An output whose name leads to something that is no regular file, or into a directory
// that does not exist, is refused at once: the run neither waits nor leaves a temporary,
// writes every other output as a plain run does, names the one it could not write, and
// exits 1 without saying the compile failed.
TEST_F(OutputsTest, EachOutputThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  struct Obstacle {
    const char* name;
    bool (*make)(const std::string& path);
    const char* reason;  // after "cannot write the ... file NAME: "
  };
  const Obstacle obstacles[] = {
      {"a fifo", [](const std::string& p) { return support::makeFifo(p); }, "Not a regular file"},
      {"a directory", [](const std::string& p) { return fs::create_directory(p); }, "Is a directory"},
      {"a link to a device",
       [](const std::string& p) {
         fs::create_symlink("/dev/null", p);
         return true;
       },
       "Not a regular file"},
      {"a link into a missing directory",
       [](const std::string& p) {
         fs::create_symlink("nowhere/file", p);
         return true;
       },
       "the directory nowhere does not exist"},
  };
  const std::map<std::string, const char*> what{
      {"s.err", "message"}, {"s.out", "product-term"}, {"s.jed", "JEDEC"}, {"s.doc", "document"}, {"s.v", "Verilog"}};
  for (const Obstacle& obstacle : obstacles) {
    for (const char* blocked : kAllOutputs) {
      SCOPED_TRACE(std::string(blocked) + " is " + obstacle.name);
      ASSERT_TRUE(obstacle.make(blocked));
      const Run run = child({"--doc", "--verilog", "s.pld"});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, std::string("s.pld: error: cannot write the ") + what.at(blocked) + " file " + blocked + ": " +
                             obstacle.reason + "\n");
      for (const char* name : kAllOutputs) {
        if (std::string(name) == blocked) continue;
        EXPECT_EQ(readFile(name), reference_[name]) << name;
        fs::remove(name);
      }
      EXPECT_EQ(fs::symlink_status(blocked).type() == fs::file_type::fifo, obstacle.name == obstacles[0].name);
      EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
      fs::remove(blocked);
    }
  }

  // -o into a directory that does not exist names the directory.
  const Run run = child({"-o", "nodir/chip.jed", "s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "s.pld: error: cannot write the JEDEC file nodir/chip.jed: the directory nodir does not exist\n");
  EXPECT_EQ(readFile("s.out"), reference_["s.out"]);
  EXPECT_FALSE(fs::exists("nodir"));
}

// Under a file size limit the writes fail (the program takes no SIGXFSZ): each output that
// does not fit is reported by its own name, never a temporary's; the old files stay whole
// and no temporary is left.
TEST_F(OutputsTest, UnderAFileSizeLimitEachOutputThatDoesNotFitIsReportedAndTheOldOneKept) {
  const size_t small = std::max(reference_["s.err"].size(), reference_["s.out"].size());
  ASSERT_LT(small, reference_["s.jed"].size());
  ASSERT_LT(small, reference_["s.doc"].size());
  ASSERT_LT(small, reference_["s.v"].size());
  struct Case {
    const char* source;
    long limit;
    std::vector<std::string> written;   // as a plain run writes them; the others keep "old"
    std::vector<std::string> reported;  // "NAME: File too large"
    const char* message;                // a message of the compile itself, or nullptr
  } cases[] = {
      // The product terms do not fit: the compile fails, and so does its message file.
      {kDesign, 0, {}, {"s.err"}, "s.pld: error: Unable to write s.out\n"},
      {kDesign, static_cast<long>(small), {"s.err", "s.out"}, {"s.jed", "s.doc", "s.v"}, nullptr},
      {kBroken, 0, {}, {"s.err"}, "s.pld:4:9: error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source == kDesign ? "design" : "broken") + ", limit " + std::to_string(c.limit));
    writeFile("s.pld", c.source);
    for (const char* name : kAllOutputs) writeFile(name, "old");
    std::vector<std::string> args{std::string(ARDGAL_BUILD_DIR) + "/ardgalc", "--device-db", ARDGAL_DEVICE_DB,
                                  "--doc", "--verilog", "s.pld"};
    std::string err;
    const int status = support::runProcessWithFileSizeLimit(args, static_cast<unsigned long>(c.limit), &err);
    EXPECT_EQ(status, 1) << "-1: the file size signal ended the run";
    auto among = [](const std::vector<std::string>& names, const char* name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const char* name : kAllOutputs) {
      EXPECT_EQ(readFile(name), among(c.written, name) ? reference_[name] : "old") << name;
      EXPECT_EQ(err.find(std::string(" ") + name + ": File too large") != std::string::npos, among(c.reported, name))
          << name << "\n" << err;
    }
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("ardgal-tmp"), std::string::npos) << err;
    EXPECT_EQ(err.find("compile failed"), std::string::npos) << err;
    EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace batch
