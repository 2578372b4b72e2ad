// Tests of the batch compiler: options, messages with their lines, outputs and exit codes.

#include "batch/batch.h"
#include "batch/batch_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/reduce.h"
#include "support/compile_fixture.h"
#include "support/files.h"
#include "support/process.h"
#include "core/compile_state.h"
#include "core/diagnostics.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "screen/key_codes.h"
#include "screen/screen.h"
#include "shell/shell.h"
#include "support/terminal_doubles.h"

namespace batch {
namespace {

namespace fs = std::filesystem;

using support::readFile;
using support::writeFile;

std::vector<fs::path> examples() {
  const fs::path dir = fs::path(ARDGAL_SOURCE_DIR) / "examples";
  std::vector<fs::path> found;
  for (const std::string& name : support::filesWithExtension(dir.string(), ".pld")) found.push_back(dir / name);
  return found;
}

/// Designs beyond the examples: the end-to-end test's broken source and sources that
/// stop in each later stage.
struct Design {
  const char* name;
  const char* text;
};
const Design kDesigns[] = {
    {"broken", "DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = X;\nX = A & ;\n"},
    {"wide",
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X;\nSIGNATURE WIDE;\n"
     "X = A&B&C | A&!B&C | !A&B&C | !A&!B&C | A&B&!C | A&!B&!C | !A&B&!C | !A&!B&!C | A;\n"},
    {"mode", "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 19 = X; PIN 18 = Y;\nX.D = A;\nY = X & A & CLK;\n"},
    {"empty", ""},
    {"preset22",  // a 22V10 with two preset terms, which its one preset row refuses
     "DEVICE ATF22V10C;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 23 = Q; PIN 14 = Y;\nNODE 25 = CLR; NODE 26 = SET;\n"
     "!Q.D = A & Q | B; Q.OE = !A;\nY = Q.Q & B;\nCLR = A & B;\nSET = A | B;\n"},
};

using BatchTest = testing::BatchFixture;

/// The interactive program's own path: NEW SOURCE on the name, then JEDEC and LIST
/// where the menu offers them, each accepting the proposed file name.
void compileInteractively(const std::string& name) {
  support::MemoryDisplay display;
  support::ScriptedKeyboard keys;
  auto state = std::make_unique<core::CompileState>();
  state->dataBaseSearch.explicitPath = ARDGAL_DEVICE_DB;
  screen::Screen screen(display, keys);
  shell::Shell shell(screen, *state);
  screen.initVideo(0);
  std::string error;
  ASSERT_TRUE(shell.start({}, &error)) << error;
  for (unsigned char c : name) keys.push(c);
  keys.push(screen::key::Enter);
  shell.compileSource();
  auto offered = [&](const char* item) { return (screen.findMenuItem(shell.menu(), item)->flags & 1) == 0; };
  if (offered(shell::kJedecItem)) {
    keys.push(screen::key::Enter);
    shell.writeJedecFile();
  }
  if (offered(shell::kListItem)) {
    keys.push(screen::key::Enter);
    shell.writeDocument();
  }
  EXPECT_EQ(keys.pending(), 0) << name;
  shell.close();
}

TEST_F(BatchTest, WritesTheSameFilesAsTheInteractiveProgram) {
  fs::create_directory("shell");
  fs::create_directory("batch");
  std::vector<std::string> names;
  for (const fs::path& example : examples()) {
    names.push_back(example.stem().string());
    fs::copy_file(example, fs::path("shell") / example.filename());
    fs::copy_file(example, fs::path("batch") / example.filename());
  }
  for (const Design& d : kDesigns) {
    names.push_back(d.name);
    writeFile(fs::path("shell") / (std::string(d.name) + ".pld"), d.text);
    writeFile(fs::path("batch") / (std::string(d.name) + ".pld"), d.text);
  }
  ASSERT_GE(names.size(), 4u);

  fs::current_path(dir_ / "shell");
  for (const std::string& name : names) compileInteractively(name);
  fs::current_path(dir_ / "batch");
  std::vector<std::string> args{"--doc"};
  for (const std::string& name : names) args.push_back(name + ".pld");
  const Run run = batch(args);
  EXPECT_EQ(run.status, 1) << run.err;  // the failing designs
  EXPECT_EQ(run.out, "");

  fs::current_path(dir_);
  int jedecFiles = 0;
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* ext : {"ERR", "OUT", "JED", "DOC"}) {
      std::string lower = ext;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const fs::path theirs = fs::path("shell") / (upper + "." + ext);
      const fs::path ours = fs::path("batch") / (name + "." + lower);
      ASSERT_EQ(fs::exists(theirs), fs::exists(ours)) << ours;
      if (!fs::exists(ours)) continue;
      EXPECT_EQ(readFile(ours), readFile(theirs)) << ours;
      if (lower == "jed") ++jedecFiles;
    }
  }
  EXPECT_EQ(jedecFiles, static_cast<int>(examples().size()));
}

TEST_F(BatchTest, ConcurrentRunsOnOneDirectoryEachWriteTheirOwnFiles) {
  // Every example under three names, compiled at once by one process each.
  std::vector<std::pair<std::string, fs::path>> sources;
  for (const fs::path& example : examples()) {
    for (const char* copy : {"_a", "_b", "_c"}) {
      const std::string name = example.stem().string() + copy + ".pld";
      fs::copy_file(example, name);
      sources.emplace_back(name, example);
    }
  }
  const std::string program = std::string(ARDGAL_BUILD_DIR) + "/ardgalc";
  std::vector<int> children;
  for (const auto& source : sources) {
    const int pid = support::startProcess({program, "--doc", "--device-db", ARDGAL_DEVICE_DB, source.first});
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (int pid : children) EXPECT_EQ(support::waitProcess(pid), 0);
  // Each result equals what one run alone writes.
  fs::create_directory("alone");
  for (const fs::path& example : examples()) fs::copy_file(example, fs::path("alone") / example.filename());
  fs::current_path(dir_ / "alone");
  std::vector<std::string> args{"--doc"};
  for (const fs::path& example : examples()) args.push_back(example.filename().string());
  ASSERT_EQ(batch(args).status, 0);
  fs::current_path(dir_);
  for (const auto& [name, example] : sources) {
    const std::string stem = fs::path(name).stem().string();
    for (const char* ext : {".jed", ".out", ".doc", ".err"}) {
      EXPECT_EQ(readFile(stem + ext), readFile(fs::path("alone") / (example.stem().string() + ext))) << stem << ext;
    }
  }
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
  }
}

/// Starts every command line at once, each with its standard error in its own file;
/// returns the exit statuses in order (-1 for a run that did not exit normally).
std::vector<int> runAtOnce(const std::vector<std::vector<std::string>>& commands) {
  const std::string program = std::string(ARDGAL_BUILD_DIR) + "/ardgalc";
  std::vector<int> children;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<std::string> args{program, "--device-db", ARDGAL_DEVICE_DB};
    args.insert(args.end(), commands[i].begin(), commands[i].end());
    const std::string errName = "stderr" + std::to_string(i) + ".txt";
    const int pid = support::startProcess(args, {{2, errName}});
    EXPECT_GT(pid, 0);
    children.push_back(pid);
  }
  std::vector<int> statuses;
  for (int pid : children) statuses.push_back(support::waitProcess(pid));
  return statuses;
}

/// The names in the working directory that are temporaries of the program.
std::vector<std::string> temporariesLeft() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind(".ardgal-tmp-", 0) == 0) left.push_back(entry.path().string());
  return left;
}

TEST_F(BatchTest, FiftyRunsAtOnceOnOneSourceAndOnSourcesSharingAStem) {
  // x.pld compiled by many runs, each with its own -o; a.pld and a.src are two
  // different designs whose other outputs (a.err, a.out) have one name.
  const std::vector<fs::path> all = examples();
  ASSERT_GE(all.size(), 3u);
  fs::copy_file(all[0], "x.pld");
  fs::copy_file(all[1], "a.pld");
  fs::copy_file(all[2], "a.src");
  fs::create_directory("alone");
  std::map<std::string, std::string> lone;  // source -> JEDEC file of a run alone
  for (const char* source : {"x.pld", "a.pld", "a.src"}) {
    const std::string jed = std::string("alone/") + source + ".jed";
    const Run run = batch({"--no-err", "--no-out", "-o", jed, source});
    ASSERT_EQ(run.status, 0) << run.err;
    lone[source] = readFile(jed);
  }
  const std::string loneOut = [&] {
    batch({"--no-err", "a.pld", "-o", "alone/a.jed"});
    return readFile("a.out");
  }();
  fs::remove("a.out");

  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> sources;
  for (int i = 0; i < 50; ++i) {
    const char* source = i % 2 == 0 ? "x.pld" : i % 4 == 1 ? "a.pld" : "a.src";
    sources.emplace_back(source);
    commands.push_back({"-o", "run" + std::to_string(i) + ".jed", source});
  }
  const std::vector<int> statuses = runAtOnce(commands);
  for (size_t i = 0; i < statuses.size(); ++i) {
    const std::string jed = "run" + std::to_string(i) + ".jed";
    EXPECT_EQ(statuses[i], 0) << sources[i] << ": " << readFile("stderr" + std::to_string(i) + ".txt");
    EXPECT_EQ(readFile(jed), lone[sources[i]]) << jed << " of " << sources[i];
  }
  // The last run to finish wins, whole.
  EXPECT_EQ(readFile("x.out").substr(0, 3), ".i ");
  const std::string aOut = readFile("a.out");
  batch({"--no-err", "a.src", "-o", "alone/a.jed"});
  EXPECT_TRUE(aOut == loneOut || aOut == readFile("a.out")) << aOut;
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
}

TEST_F(BatchTest, MessageFilesOfSourcesSharingAStemStayWhole) {
  // Two sources with many messages each, both writing m.err: the file is always the
  // whole message file of one of them, never a mix.
  std::string first = "DEVICE GAL16V8;\n", second = "DEVICE GAL16V8;\n";
  for (int i = 0; i < 400; ++i) {
    first += "PIN 2 = A;\n";  // "Pin name used more than once" from the second on
    second += "X = ;\n";      // an assignment to an undeclared pin
  }
  writeFile("m.pld", first);
  writeFile("m.src", second);
  std::map<std::string, std::string> lone;
  for (const char* source : {"m.pld", "m.src"}) {
    ASSERT_EQ(batch({source}).status, 1);
    lone[source] = readFile("m.err");
    ASSERT_GT(lone[source].size(), 4000u);
  }
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < 30; ++i) commands.push_back({i % 2 == 0 ? "m.pld" : "m.src"});
  for (const int status : runAtOnce(commands)) EXPECT_EQ(status, 1);
  const std::string messages = readFile("m.err");
  EXPECT_TRUE(messages == lone["m.pld"] || messages == lone["m.src"]) << messages.substr(0, 200);
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
}

TEST_F(BatchTest, MessagesOnStandardErrorCarryTheFileAndTheirOwnLine) {
  struct Case {
    const char* source;
    const char* err;
  } cases[] = {
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = X;\nX = A & ;\n",
       "s.pld:4:9: error: Pin name expected befor equation end in equation\n"},
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 2 = B;\nPIN 19 = A;\n",
       "s.pld:3:5: error: Pin number used more than once: '2'\ns.pld:4:10: error: Pin name used more than once: 'A'\n"},
      {"DEVICE NOPE;\nPIN 2 = A;\n", "s.pld:1:8: error: Can't find device NOPE\n"},
      {kDesigns[2].text, "s.pld:4:13: error: CLK is not an input in the selected mode\n"},
      // Too many products: a note says which -O level makes the design fit.
      {kDesigns[1].text,
       "s.pld:4:1: error: Too many product terms in equation for output X: 9 terms, the cell at pin 19 holds 8\n"
       "s.pld:4:1: note: fits with -O1 (5 terms)\n"},
  };
  for (const Case& c : cases) {
    writeFile("s.pld", c.source);
    const Run run = batch({"s.pld"});
    EXPECT_EQ(run.status, 1) << c.source;
    EXPECT_EQ(run.err, c.err) << c.source;
    EXPECT_FALSE(fs::exists("s.jed"));
  }
}

TEST_F(BatchTest, EachFaultGivesOneMessageAtItsLineAndColumnWithTheWord) {
  // The usual mistakes: where the first message stands, what it quotes, and how many
  // messages (errors, warnings and notes) standard error gets for the one fault.
  const std::string pins = "DEVICE GAL16V8;\nPIN 2 = A15; PIN 3 = A14; PIN 4 = B;\nPIN 19 = CS; PIN 18 = Y;\n";
  std::string wide;
  for (int m = 0; m < 16; ++m) {
    wide += wide.empty() ? "" : " | ";
    for (int v = 0; v < 4; ++v)
      wide += std::string(v == 0 ? "" : " & ") + ((m >> v) & 1 ? "" : "!") + std::string(1, "ABCD"[v]);
  }
  struct Case {
    std::string source;
    int status;
    const char* first;  // the first line of standard error
    int messages;
  } cases[] = {
      // A typo names the word, at its column; a tab counts one column.
      {pins + "CS = A15 & A41;\n", 1, "s.pld:4:12: error: Invalid operator or pin name in equation: 'A41'", 1},
      {pins + "\tCS = A15 & a41;\n", 1, "s.pld:4:13: error: Invalid operator or pin name in equation: 'a41'", 1},
      // A "!" apart from its name: the word quoted as written, blank and case kept.
      {"DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B;\nPIN 19 = X; PIN 18 = Y;\nX = A;\nY = B & ! x.oe;\n", 1,
       "s.pld:5:9: error: !X.OE Is not a valid input for this device in equation: '! x.oe'", 1},
      // A missing ";" stands at the end of the statement that lacks it, not at the next line.
      {pins + "CS = A15 & A14\nY = B;\n", 1, "s.pld:4:15: error: Missing ; Prior to assignment operator", 1},
      {"DEVICE GAL16V8;\nPIN 2 = A\nPIN 19 = Y;\nY = A;\n", 1, "s.pld:2:10: error: Invalid syntax in pin equation", 1},
      {pins + "CS = A15\n", 1, "s.pld:4:9: error: Unexpected EOF", 1},
      // Two statements without their ";" are two faults; a declaration without it, one.
      {pins + "CS = A15\nY = B\nCS = A14;\n", 1, "s.pld:4:9: error: Missing ; Prior to assignment operator", 2},
      {"DEVICE GAL16V8;\nPIN 2 = A\nPIN 3 = B;\n", 1, "s.pld:2:10: error: Invalid syntax in pin equation", 1},
      // An equation the compiler rewrites (XOR, a group value) quotes the word the same way.
      {pins + "CS = A15 ^ A41;\n", 1, "s.pld:4:12: error: Invalid operator or pin name in equation: 'A41'", 1},
      {pins + "CS = A15 ^ B A14;\n", 1, "s.pld:4:14: error: Operator expected befor PIN name in equation: 'A14'", 1},
      {pins + "FIELD AD = [A15, A14];\nCS = AD:8000 & A41;\n", 1,
       "s.pld:5:16: error: Invalid operator or pin name in equation: 'A41'", 1},
      {pins + "FIELD AD = [A15, A14];\nCS = AD:3;\n", 1, "s.pld:5:9: error: Value 3 does not fit the group AD: '3'", 1},
      // A pin used twice, by number and by name.
      {pins + "PIN 2 = C;\n", 1, "s.pld:4:5: error: Pin number used more than once: '2'", 1},
      {pins + "PIN 5 = B;\n", 1, "s.pld:4:9: error: Pin name used more than once: 'B'", 1},
      {pins + "PIN 4 = B;\n", 1, "s.pld:4:9: error: Pin name used more than once: 'B'", 1},
      {pins + "PIN 4 = C;\nPIN 5 = B;\n", 1, "s.pld:4:5: error: Pin number used more than once: '4'", 2},
      {pins + "PIN 4 = A15;\n", 1, "s.pld:4:9: error: Pin name used more than once: 'A15'", 2},
      // An operator of another language is the word quoted.
      {pins + "CS = A15 # A14;\n", 1, "s.pld:4:10: error: Invalid operator or pin name in equation: '#'", 1},
      {pins + "CS = A15 * A14;\n", 1, "s.pld:4:10: error: Invalid operator or pin name in equation: '*'", 1},
      {pins + "CS = A15 & (A14 | B;\n", 1, "s.pld:4:12: error: Unequal number of parenthesis in equation", 1},
      {pins + "A15 = B;\n", 1, "s.pld:4:1: error: Assignment not to output pin: 'A15'", 1},
      // Too many products: once for the output, with the counts; then the -O note.
      {"DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D;\nPIN 19 = X;\nX = " + wide + ";\n", 1,
       "s.pld:4:1: error: Too many product terms in equation for output X: 16 terms, the cell at pin 19 holds 8", 2},
      // A second equation for an output compiles, with a warning naming the first and the polarity.
      {pins + "CS = B;\n!CS = A15;\n", 0,
       "s.pld:5:1: warning: second equation for output CS: its terms are ORed into those of the equation on line 4, "
       "whose polarity wins: the output is CS, not !CS",
       1},
      {pins + "CS = B;\nCS = A15;\n", 0,
       "s.pld:5:1: warning: second equation for output CS: its terms are ORed into those of the equation on line 4", 1},
      // On a pin declared active low the polarity is named as the source writes it.
      {"DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = !CS;\nCS = A;\n!CS = B;\n", 0,
       "s.pld:4:1: warning: second equation for output CS: its terms are ORed into those of the equation on line 3, "
       "whose polarity wins: the output is CS, not !CS",
       1},
      {"DEVICE GAL16V8;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 19 = !Q;\n!Q.D = A;\nQ.D = B;\n", 0,
       "s.pld:4:1: warning: second equation for output Q.D: its terms are ORed into those of the equation on line 3, "
       "whose polarity wins: the output is !Q.D, not Q.D",
       1},
      // An output read as an input where the registered mode makes it the enable pin.
      {"DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 11 = DATA;\nPIN 19 = X;\nX.D = A & DATA;\n", 1,
       "s.pld:4:11: error: DATA is not an input in the selected mode", 1},
      {"DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 11 = DATA;\nPIN 19 = X;\nX.D = A;\nX.OE = DATA;\n", 1,
       "s.pld:5:1: error: Conflicting use of pin", 1},
      {"DEVICE NOPE;\nPIN 2 = A;\n", 1, "s.pld:1:8: error: Can't find device NOPE", 1},
      {"PIN 2 = A;\n", 1, "s.pld: error: Device not defined", 1},
      // The GAL20RA10's cell rules stand at the equation they refuse.
      {"DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 23 = X;\nX.D = A;\n", 1,
       "s.pld:3:1: error: Registered output X.D has no clock equation (.CK)", 1},
      {"DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 23 = X;\nX = A;\n  X.CK = B;\n", 1,
       "s.pld:4:3: error: X.CK is allowed only on an output written with .D", 1},
      {"DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 23 = X;\nX.OE = A;\n", 1,
       "s.pld:3:1: error: X.OE has no output equation for its pin", 1},
  };
  for (const Case& c : cases) {
    writeFile("s.pld", c.source);
    const Run run = batch({"s.pld"});
    EXPECT_EQ(run.status, c.status) << c.source;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first) << c.source;
    int messages = 0;
    for (const char* severity : {": error: ", ": warning: ", ": note: "})
      for (size_t p = run.err.find(severity); p != std::string::npos; p = run.err.find(severity, p + 1)) ++messages;
    EXPECT_EQ(messages, c.messages) << run.err;
  }
}

TEST_F(BatchTest, BadUsesOfGroupsTablesAndNamesGiveOneMessageAtTheWordAndNoFuseFile) {
  // The user's own spelling is quoted; a missing ";" stands just after what lacks it.
  const std::string pins = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B;\nPIN 19 = X; PIN 18 = Y;\n";
  const std::pair<std::string, const char*> cases[] = {
      {pins + "field g = [a, q];\nx = g:1;\n", "s.pld:4:15: error: Group G names Q, which is no declared pin or node: 'q'"},
      {pins + "FIELD G = [A, B];\nX = G:4;\n", "s.pld:5:7: error: Value 4 does not fit the group G: '4'"},
      {pins + "FIELD G = [A, B]\nX = G:1;\n", "s.pld:4:17: error: ; expected after the group of FIELD G"},
      {pins + "T = U & A;\nU = T | B;\nX = T;\n", "s.pld:4:1: error: Intermediate names form a cycle: T, U, T: 'T'"},
      {pins + "TABLE [A, B] => [X] {\n  1 => 1;\n  1 => 0;\n}\n",
       "s.pld:6:3: error: Row 1 listed twice in the table: '1'"},
      {pins + "X = A ^ b1;\n", "s.pld:4:9: error: Invalid operator or pin name in equation: 'b1'"},
  };
  for (const auto& [source, first] : cases) {
    writeFile("s.pld", source);
    const Run run = batch({"s.pld"});
    EXPECT_EQ(run.status, 1) << source;
    EXPECT_EQ(run.err, std::string(first) + "\n") << source;
    EXPECT_FALSE(fs::exists("s.jed")) << source;
  }
}

TEST_F(BatchTest, FaultsFoundInARewrittenSourceStandWhereTheSourceHasThem) {
  // The later stages read the plain rewrite, whose lines are longer or shorter than the
  // source's: their messages (and the -O notes) still name the places of the source: a
  // table's output where the TABLE names it, the words after a rewritten equation where
  // they stand.
  const std::string pins = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D;\nPIN 19 = X; PIN 18 = Y;\n";
  const std::pair<std::string, const char*> cases[] = {
      {pins + "TABLE [A, B, C, D] => [Y, X] {\n  0 => 1; 1 => 1; 3 => 1; 5 => 1; 6 => 1; 9 => 1; A => 1; C => 1; F => 1;\n}\n",
       "s.pld:4:27: error: Too many product terms in equation for output X: 9 terms, the cell at pin 19 holds 8\n"
       "s.pld:4:27: note: fits with -O2 (8 terms)\n"},
      {pins + "FIELD OUT = [Y, X];\nTABLE [A, B, C, D] => OUT {\n  0 => 1; 1 => 1; 3 => 1; 5 => 1; 6 => 1; 9 => 1; A => 1; C => 1; F => 1;\n}\n",
       "s.pld:5:23: error: Too many product terms in equation for output X: 9 terms, the cell at pin 19 holds 8\n"
       "s.pld:5:23: note: fits with -O2 (8 terms)\n"},
      {pins + "X = A ^ B; Y = C & q;\n", "s.pld:4:20: error: Invalid operator or pin name in equation: 'q'\n"},
      {pins + "X = A ^ B; Y = C & D\nX.OE = A;\n", "s.pld:4:21: error: Missing ; Prior to assignment operator\n"},
      {pins + "TABLE [A, B] => [X] { 1 => 1; } Y = C & Q;\n", "s.pld:4:41: error: Invalid operator or pin name in equation: 'Q'\n"},
  };
  for (const auto& [source, err] : cases) {
    writeFile("s.pld", source);
    const Run run = batch({"s.pld"});
    EXPECT_EQ(run.status, 1) << source;
    EXPECT_EQ(run.err, err) << source;
  }
}

TEST_F(BatchTest, ADataBaseThatCannotBeReadGivesOneMessage) {
  writeFile("junk.dev", std::string(4096, 'x'));
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = Y;\nY = A;\n");
  const Run run = batch({"--device-db", "junk.dev", "s.pld"}, false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "s.pld: error: Incompatible revision level in device data base\n");
}

TEST_F(BatchTest, EachOutputsNoteSpeaksOfItsOwnLevel) {
  // Y fits with -O3 (its complement is one product); Q, the parity of 5 inputs, never fits.
  std::string parity = "A";
  for (const char* v : {"B", "C", "D", "E"}) parity = "(" + parity + ") & !" + v + " | !(" + parity + ") & " + v;
  writeFile("s.pld",
            "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E; PIN 7 = F; PIN 8 = G;\n"
            "PIN 9 = H; PIN 11 = I; PIN 19 = Y; PIN 18 = Q;\nY = !A | !B | !C | !D | !E | !F | !G | !H | !I;\nQ = " +
                parity + ";\n");
  const Run run = batch({"s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "s.pld:4:1: error: Too many product terms in equation for output Y: 9 terms, the cell at pin 19 holds 8\n"
            "s.pld:5:1: error: Too many product terms in equation for output Q: 16 terms, the cell at pin 18 holds 8\n"
            "s.pld:4:1: note: fits with -O3 (1 term)\n"
            "s.pld:5:1: note: does not fit with -O3 either (16 terms, the cell holds 8)\n");
}

TEST_F(BatchTest, LevelZeroWritesTheFilesOfNoOption) {
  std::vector<std::string> names;
  for (const fs::path& example : examples()) names.push_back(example.filename().string());
  for (const Design& d : kDesigns) {
    names.push_back(std::string(d.name) + ".pld");
    writeFile(names.back(), d.text);
  }
  for (const fs::path& example : examples()) fs::copy_file(example, example.filename());
  std::map<std::string, std::string> plain;
  std::string plainErr;
  for (const char* option : {"", "-O0", "--reduce=0"}) {
    std::vector<std::string> args{"--doc"};
    if (*option != '\0') args.emplace_back(option);
    args.insert(args.end(), names.begin(), names.end());
    const Run run = batch(args);
    std::map<std::string, std::string> files;
    for (const std::string& name : names)
      for (const char* ext : {"ERR", "OUT", "JED", "DOC"}) {
        const std::string file = outputName(name, ext);
        files[file] = fs::exists(file) ? readFile(file) : "(none)";
        fs::remove(file);
      }
    if (*option == '\0') {
      plain = files;
      plainErr = run.err;
      continue;
    }
    EXPECT_EQ(files, plain) << option;
    EXPECT_EQ(run.err, plainErr) << option;
  }
}

TEST_F(BatchTest, ANoteTellsWhichLevelFitsAndThatLevelWritesTheFuseFile) {
  std::string sum;
  for (int m = 0; m < 16; ++m) {
    sum += sum.empty() ? "A" : " | A";
    for (int v = 0; v < 4; ++v) sum += std::string(" & ") + ((m >> v) & 1 ? "" : "!") + static_cast<char>('B' + v);
  }
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\nPIN 19 = X;\n"
                     "PIN 18 = Y;\nY = A;\nX = " + sum + ";\n");
  // The message file refuses each of the 8 products beyond the cell's 8 rows; standard
  // error says it once, with the counts.
  const std::string refused =
      "s.pld:6:1: error: Too many product terms in equation for output X: 16 terms, the cell at pin 19 holds 8\n";
  std::string refusedFile;
  for (int i = 0; i < 8; ++i) refusedFile += "\r\n Too many product terms in equation for output  X";
  Run run = batch({"s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, refused + "s.pld:6:1: note: fits with -O2 (1 term)\n");
  EXPECT_FALSE(fs::exists("s.jed"));
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
  // The message file is the interactive program's.
  EXPECT_EQ(readFile("s.err"), refusedFile);

  run = batch({"-O1", "s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("s.pld:6:1: note: fits with -O2 (1 term)\n"), std::string::npos) << run.err;

  run = batch({"-O2", "s.pld"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists("s.jed"));
  const std::string terms = readFile("s.out");
  EXPECT_NE(terms.find(".p 2\r\n"), std::string::npos) << terms;

  // Nothing makes 16 products of 5 inputs fit in an output's rows.
  std::string parity = "A";
  for (const char* v : {"B", "C", "D", "E"}) parity = "(" + parity + ") & !" + v + " | !(" + parity + ") & " + v;
  writeFile("p.pld", "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\nPIN 19 = X;\nX = " +
                         parity + ";\n");
  run = batch({"p.pld"});
  EXPECT_NE(run.err.find("p.pld:4:1: error: Too many product terms in equation for output X: 16 terms, the cell at "
                         "pin 19 holds 8\n"
                         "p.pld:4:1: note: does not fit with -O3 either (16 terms, the cell holds 8)\n"),
            std::string::npos)
      << run.err;
}

TEST_F(BatchTest, AWrongReductionIsAnInternalErrorAndNoFuseFile) {
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = X;\nX = A | B;\n");
  compiler::testing::setReductionFault([](std::vector<std::string>& cover) { cover.clear(); });
  const Run run = batch({"-O1", "s.pld"});
  compiler::testing::setReductionFault(nullptr);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "s.pld:3: error: internal error: the reduced sum of products for output  X differs from its "
                     "equations; no fuse map is made\n");
  EXPECT_FALSE(fs::exists("s.jed"));
}

TEST_F(BatchTest, LinesAboveThe16BitRangeKeepTheirTrueNumber) {
  // The message file keeps its signed 16-bit line (40000 shows as -25536); standard
  // error gives the true line, from the syntax check and from a later stage alike.
  const std::string padding(39999, '\n');
  struct Case {
    std::string source;
    const char* err;
    const char* messageFile;
  } cases[] = {
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = X;" + padding + "X = A & ;\n",
       "s.pld:40002:9: error: Pin name expected befor equation end in equation\n",
       "\r\nPin name expected befor equation end in equation on line #-25534"},
      {std::string("DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 19 = X; PIN 18 = Y;") + padding +
           "X.D = A;\nY = X & A & CLK;\n",
       "s.pld:40002:13: error: CLK is not an input in the selected mode\n",
       "\r\n CLK is not an input in the selected mode\r\nIn equation beginning on line number -25534"},
  };
  for (const Case& c : cases) {
    writeFile("s.pld", c.source);
    const Run run = batch({"s.pld"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(readFile("s.err"), c.messageFile);
  }
}

TEST(MessageReportTest, WritesEachMessageWithItsFileLineColumnAndSeverity) {
  using core::LineForm;
  using core::Severity;
  auto at = [](core::Diagnostic d, int line, int column, std::string word = {}) {
    d.at = core::SourceLocation{line, column};
    d.word = std::move(word);
    return d;
  };
  core::Diagnostic repeated(Severity::Error, 5, "\n Too many product terms in equation for output  X");
  repeated.repeats = true;
  const core::Diagnostic diagnostics[] = {
      at({Severity::Error, 3, "\n Pin name used more than once", LineForm::OnLine}, 3, 9, "A"),
      {Severity::Warning, 4, "Warning pinname too long truncated to 16 characters", LineForm::OnLine},
      {Severity::Error, 70000, "\n allocate error 1", LineForm::InEquation},
      {Severity::Error, 15, "", LineForm::InEquation},  // only the equation's line
      at({Severity::Error, 8, "\n Device not defined", LineForm::OnLine}, 0, 0),  // no place in the source
      repeated,                                                                 // only repeats: left out
      {Severity::Error, 9, "\nA\x1b cannot be assigned to a single fuse in equation", LineForm::OnLine},
      {Severity::Note, 2, "fits with -O2 (1 term)"},
      {Severity::Error, std::nullopt, "", LineForm::None},  // nothing to say: left out
  };
  std::ostringstream err;
  MessageReport report("d/s.pld", err);
  for (const core::Diagnostic& d : diagnostics) report.report(d);
  report.finish("d/s.err");
  EXPECT_EQ(err.str(),
            "d/s.pld:3:9: error: Pin name used more than once: 'A'\n"
            "d/s.pld:4: warning: Warning pinname too long truncated to 16 characters\n"
            "d/s.pld:70000: error: allocate error 1\n"
            "d/s.pld:15: error: invalid equation\n"
            "d/s.pld: error: Device not defined\n"
            "d/s.pld:9: error: A  cannot be assigned to a single fuse in equation\n"
            "d/s.pld:2: note: fits with -O2 (1 term)\n");
  EXPECT_TRUE(report.anyError());
  std::ostringstream quiet;
  MessageReport warnings("s.pld", quiet);
  warnings.report(diagnostics[1]);
  EXPECT_FALSE(warnings.anyError());
}

TEST_F(BatchTest, MessagesStopAtTheLimitAndSayHowManyWereLeftOut) {
  // 30 undeclared names: one message each; the message file keeps all 30.
  std::string source = "DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = Y;\n";
  for (int i = 0; i < 30; ++i) source += "Y = B" + std::to_string(i) + ";\n";
  writeFile("s.pld", source);
  struct Case {
    std::vector<std::string> args;
    size_t shown;
    const char* tail;
  } cases[] = {
      {{"s.pld"}, 20, "s.pld: note: 10 more messages not shown (s.err has them all); --max-messages=0 shows every "
                      "message\n"},
      {{"--max-messages=29", "--no-err", "s.pld"}, 29,
       "s.pld: note: 1 more message not shown; --max-messages=0 shows every message\n"},
      {{"--max-messages=0", "s.pld"}, 30, "s.pld:33:5: error: Invalid operator or pin name in equation: 'B29'\n"},
  };
  for (const Case& c : cases) {
    const Run run = batch(c.args);
    EXPECT_EQ(run.status, 1);
    size_t errors = 0;
    for (size_t p = run.err.find(": error: "); p != std::string::npos; p = run.err.find(": error: ", p + 1)) ++errors;
    EXPECT_EQ(errors, c.shown) << run.err;
    ASSERT_GE(run.err.size(), std::strlen(c.tail));
    EXPECT_EQ(run.err.substr(run.err.size() - std::strlen(c.tail)), c.tail);
  }
  const Run run = batch({"--max-messages=1", "s.pld"});
  std::string file = readFile("s.err");
  size_t kept = 0;
  for (size_t p = file.find("Invalid operator"); p != std::string::npos; p = file.find("Invalid operator", p + 1))
    ++kept;
  EXPECT_EQ(kept, 30u);
  EXPECT_EQ(batch({"--max-messages=x", "s.pld"}).status, 2);
}

TEST_F(BatchTest, HelpShowsTheMessageFormAndFitsTheTerminal) {
  const Run run = batch({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* words : {"FILE:LINE:COL: error: TEXT: 'WORD'", "FILE: error: TEXT", "--no-caret", "--max-messages=N"})
    EXPECT_NE(run.out.find(words), std::string::npos) << words;
  // Every line fits an 80-column terminal without wrapping.
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
}

TEST_F(BatchTest, WarningsPastTheLimitNeverHideTheError) {
  // One equation per product, 25 of them: 24 second-equation warnings (standard error
  // only), then the output does not fit. The error is shown; the note does not claim
  // that the message file has the warnings left out.
  std::string source = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\nPIN 19 = Y;\n";
  for (int m = 0; m < 25; ++m) {
    source += "Y = ";
    for (int v = 0; v < 5; ++v) source += std::string(v == 0 ? "" : " & ") + ((m >> v) & 1 ? "" : "!") + "ABCDE"[v];
    source += ";\n";
  }
  writeFile("s.pld", source);
  const Run run = batch({"s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("s.pld:4:1: error: Too many product terms in equation for output Y: 25 terms, the cell at "
                         "pin 19 holds 8\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("s.pld: note: 4 more messages not shown; --max-messages=0 shows every message\n"),
            std::string::npos)
      << run.err;
  // 66 equations for one output: 65 warnings, then the error at the 66th equation's name.
  std::string many = "DEVICE GAL16V8;\nPIN 2 = A;\nPIN 19 = Y;\n";
  for (int i = 0; i < 66; ++i) many += "Y = A;\n";
  writeFile("s.pld", many);
  const Run tooMany = batch({"s.pld"});
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_NE(tooMany.err.find("s.pld:69:1: error: Too many equations, more than 65, at equation on line #69\n"),
            std::string::npos)
      << tooMany.err;
  // Of the messages left out, those the message file keeps are counted.
  std::ostringstream err;
  MessageReport report("s.pld", err, MessageOptions{false, 1});
  for (int i = 0; i < 3; ++i) {
    core::Diagnostic warning(core::Severity::Warning, 4 + i, "second equation");
    warning.inMessageFile = false;
    report.report(warning);
    report.report(core::Diagnostic(core::Severity::Error, 10 + i, "\n allocate error 1"));
  }
  report.finish("s.err");
  EXPECT_EQ(err.str(),
            "s.pld:4: warning: second equation\ns.pld:10: error: allocate error 1\n"
            "s.pld: note: 4 more messages not shown (s.err has 2 of them); --max-messages=0 shows every message\n");
}

TEST_F(BatchTest, OnATerminalAMessageShowsItsSourceLineAndACaret) {
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A15;\nPIN 3 = A14;\nPIN 19 = CS;\n\tcs = a15 & a41;\n");
  const char* shown =
      "s.pld:5:13: error: Invalid operator or pin name in equation: 'a41'\n"
      "   5 | \tcs = a15 & a41;\n"
      "     | \t           ^\n";
  EXPECT_EQ(batch({"s.pld"}, true, /*errIsTerminal=*/true).err, shown);
  EXPECT_EQ(batch({"--no-caret", "s.pld"}, true, true).err, "s.pld:5:13: error: Invalid operator or pin name in equation: 'a41'\n");
  EXPECT_EQ(batch({"s.pld"}).err, "s.pld:5:13: error: Invalid operator or pin name in equation: 'a41'\n");
  // A comment in UTF-8 before the fault: the column counts bytes, the caret characters;
  // a line that is not UTF-8 (Latin-1) keeps a place per byte.
  writeFile("u.pld", "DEVICE GAL16V8;\nPIN 2 = A15;\nPIN 19 = CS;\n/* \xc3\xa9t\xc3\xa9 */ CS = A41;\n");
  EXPECT_EQ(batch({"u.pld"}, true, true).err,
            "u.pld:4:18: error: Invalid operator or pin name in equation: 'A41'\n"
            "   4 | /* \xc3\xa9t\xc3\xa9 */ CS = A41;\n"
            "     | " + std::string(15, ' ') + "^\n");
  writeFile("l.pld", "DEVICE GAL16V8;\nPIN 2 = A15;\nPIN 19 = CS;\n/* \xe9t\xe9 */ CS = A41;\n");
  EXPECT_EQ(batch({"l.pld"}, true, true).err,
            "l.pld:4:16: error: Invalid operator or pin name in equation: 'A41'\n"
            "   4 | /* \xe9t\xe9 */ CS = A41;\n"
            "     | " + std::string(15, ' ') + "^\n");
}

TEST_F(BatchTest, OutputThatCannotBeWrittenFails) {
  // Standard output or standard error on a full device: usage output exits 2, the rest 1.
  const std::string program = std::string(ARDGAL_BUILD_DIR) + "/ardgalc";
  writeFile("good.pld", readFile(examples().front()));
  struct Case {
    std::vector<std::string> args;
    int fd;  // the stream sent to /dev/full
    int status;
  } cases[] = {
      {{"--help"}, 1, 2},
      {{"--version"}, 1, 1},
      {{"--list-devices"}, 1, 1},
      {{"-v", "good.pld"}, 1, 1},
      {{"--help"}, 2, 0},        // nothing goes to standard error
      {{"nothere.pld"}, 2, 2},   // the complaint is lost, the status stays
      {{"good.pld"}, 1, 0},      // nothing goes to standard output
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{program, "--device-db", ARDGAL_DEVICE_DB};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(support::runProcess(args, {{c.fd, "/dev/full"}, {3 - c.fd, "/dev/null"}}), c.status)
        << args[3] << " fd " << c.fd;
  }
}

TEST(OutputNameTest, ReplacesTheExtensionKeepingTheSourcesCase) {
  struct Case {
    const char* source;
    const char* ext;
    const char* want;
  };
  const Case cases[] = {
      {"counter.pld", "JED", "counter.jed"},   {"dir.x/COUNTER.PLD", "ERR", "dir.x/COUNTER.ERR"},
      {"Mixed.Pld", "DOC", "Mixed.doc"},       {"noext", "OUT", "noext.out"},
      {"a.b/c", "JED", "a.b/c.jed"},           {"x.tar.pld", "JED", "x.tar.jed"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputName(c.source, c.ext), c.want) << c.source;
}

TEST_F(BatchTest, NamesFollowTheSourceOnDiskAndTheOptions) {
  const std::string counter = readFile(examples().front());
  writeFile("Counter.PLD", counter);
  writeFile("COUNTER.jed", "not mine");  // differs only in case: left alone
  Run run = batch({"-v", "counter.pld"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Checking Syntax\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Equations assembled\nJedec file written: Counter.JED\n"), std::string::npos) << run.out;
  EXPECT_EQ(readFile("COUNTER.jed"), "not mine");
  const std::string jedec = readFile("Counter.JED");
  EXPECT_EQ(jedec.front(), '\x02');
  EXPECT_TRUE(fs::exists("Counter.ERR") && fs::exists("Counter.OUT"));
  EXPECT_FALSE(fs::exists("Counter.DOC"));

  fs::create_directory("out");
  run = batch({"--no-err", "--no-out", "-o", "out/chip.jed", "Counter.PLD", "--doc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile("out/chip.jed"), jedec);
  EXPECT_TRUE(fs::exists("Counter.DOC"));
  fs::remove("Counter.ERR");
  fs::remove("Counter.OUT");
  run = batch({"--no-err", "--no-out", "Counter.PLD"});
  EXPECT_FALSE(fs::exists("Counter.ERR") || fs::exists("Counter.OUT"));
}

// Only a regular file is a source or a data base: a device, a pipe or a directory is
// refused at once (exit 2), before any output is made beside it.
TEST_F(BatchTest, SourcesAndDataBasesMustBeRegularFiles) {
  writeFile("a.pld", "DEVICE GAL16V8;\n");
  ASSERT_TRUE(support::makeFifo("fifo.pld"));
  ASSERT_TRUE(support::makeFifo("fifo.dev"));
  fs::create_symlink("/dev/zero", "zero.pld");
  fs::create_symlink("/dev/zero", "zero.dev");
  fs::create_directory("dir.pld");
  const struct {
    std::vector<std::string> args;
    bool withDataBase;
    std::string err;
  } cases[] = {
      {{"fifo.pld"}, true, "ardgalc: fifo.pld: Not a regular file\n"},
      {{"zero.pld"}, true, "ardgalc: zero.pld: Not a regular file\n"},
      {{"dir.pld"}, true, "ardgalc: dir.pld: Is a directory\n"},
      {{"/dev/zero"}, true, "ardgalc: /dev/zero: Not a regular file\n"},
      {{"-D", "fifo.dev", "a.pld"}, false, "ardgalc: fifo.dev: cannot open device data base: Not a regular file\n"},
      {{"-D", "zero.dev", "-l"}, false, "ardgalc: zero.dev: cannot open device data base: Not a regular file\n"},
  };
  for (const auto& c : cases) {
    const Run run = batch(c.args, c.withDataBase);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, c.err);
  }
  std::error_code ec;
  const bool devZeroErr = fs::exists("/dev/zero.err", ec);
  if (devZeroErr) fs::remove("/dev/zero.err", ec);
  EXPECT_FALSE(devZeroErr);
  for (const char* made : {"fifo.err", "zero.err", "dir.err", "a.err", "fifo.out", "zero.out"})
    EXPECT_FALSE(fs::exists(made)) << made;
  // A pipe named like the data base in the directory is passed over by the search, without
  // waiting for a writer: a data base elsewhere is used (the source has errors), or none.
  ASSERT_TRUE(support::makeFifo("ARVBASE.DEV"));
  const Run searched = batch({"a.pld"}, false);
  EXPECT_TRUE(searched.status == 1 || searched.status == 2) << searched.err;
}

// A source whose reading fails is reported as such and fails the compile. The memory of
// a process, read from its start, is a regular file whose first read fails with EIO.
TEST_F(BatchTest, AReadErrorOfTheSourceIsReportedAndExitsWithOne) {
  fs::create_symlink("/proc/self/mem", "mem.pld");
  const Run run = batch({"mem.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mem.pld: error: Error reading source file mem.pld\n");
  EXPECT_FALSE(fs::exists("mem.jed"));
}

TEST_F(BatchTest, AFileWhoseNameDiffersOnlyInCaseIsNeverWrittenNorRenamed) {
  fs::copy_file(examples().front(), "alone.pld");
  ASSERT_EQ(batch({"--doc", "alone.pld"}).status, 0);
  fs::copy_file(examples().front(), "counter.pld");
  fs::create_directory("elsewhere");
  for (const char* ext : {"out", "err", "jed", "doc"}) {
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string mine = "COUNTER." + upper;
    const std::string ours = std::string("counter.") + ext;
    for (const bool link : {false, true}) {
      SCOPED_TRACE(mine + (link ? " (a link)" : ""));
      const fs::path linked = fs::path("elsewhere") / ours;
      if (link) {
        writeFile(linked, "not mine");
        fs::create_symlink(fs::absolute(linked), mine);
      } else {
        writeFile(mine, "not mine");
      }
      const Run run = batch({"--doc", "counter.pld"});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(readFile(link ? linked : fs::path(mine)), "not mine");
      EXPECT_EQ(fs::is_symlink(mine), link);
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(ours)));
      EXPECT_EQ(readFile(ours), readFile(std::string("alone.") + ext));
      for (const char* made : {"counter.out", "counter.err", "counter.jed", "counter.doc"}) fs::remove(made);
      fs::remove(mine);
      fs::remove(linked);
    }
  }
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});

  // A link under exactly the output's name is followed, as for the other outputs: the
  // product terms land in the file it names and the link stays.
  writeFile("elsewhere/terms", "old");
  fs::create_symlink(fs::absolute("elsewhere/terms"), "counter.out");
  ASSERT_EQ(batch({"counter.pld"}).status, 0);
  EXPECT_TRUE(fs::is_symlink("counter.out"));
  EXPECT_EQ(readFile("elsewhere/terms"), readFile("alone.out"));
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
}

TEST_F(BatchTest, TheProductTermFileTakesItsNameOnlyOnceWrittenAndNoTemporaryStays) {
  fs::copy_file(examples().front(), "alone.pld");
  ASSERT_EQ(batch({"alone.pld"}).status, 0);
  const std::string terms = readFile("alone.out");
  struct Case {
    const char* source;
    std::vector<std::string> options;
    int status;
    const char* out;  // what s.out holds afterwards (it held "old"); nullptr: the new terms
  } cases[] = {
      {kDesigns[0].text, {}, 1, "old"},         // syntax errors: no terms were written
      {kDesigns[2].text, {}, 1, "old"},         // the architecture refused it: no terms either
      {kDesigns[1].text, {}, 1, nullptr},       // the assembly failed after the terms were written
      {nullptr, {}, 0, nullptr},                // the example
      {nullptr, {"--no-out"}, 0, "old"},        // kept from nothing: the old file is not this run's
      {nullptr, {"--no-out", "--no-err"}, 0, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source == nullptr ? "the example" : c.source);
    writeFile("s.pld", c.source == nullptr ? readFile("alone.pld") : c.source);
    writeFile("s.out", "old");
    std::vector<std::string> args = c.options;
    args.push_back("s.pld");
    const Run run = batch(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string out = readFile("s.out");
    if (c.out != nullptr) {
      EXPECT_EQ(out, c.out);
    } else if (c.source == nullptr) {
      EXPECT_EQ(out, terms);
    } else {
      EXPECT_EQ(out.substr(0, 3), ".i ");
    }
    EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
  }

  // An output under a name that cannot be made exactly (its directory exists only in
  // another case) is refused, never written into the other directory.
  fs::create_directory("out");
  const Run run = batch({"-o", "OUT/chip.jed", "s.pld"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "s.pld: error: cannot write the JEDEC file OUT/chip.jed: the directory OUT does not exist\n");
  EXPECT_TRUE(fs::is_empty("out"));
  EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
}

TEST_F(BatchTest, UsageErrorsAndMissingFilesExitWithTwo) {
  for (const char* name : {"a.pld", "a.out", "a.doc"}) writeFile(name, "DEVICE GAL16V8;\n");
  struct Case {
    std::vector<std::string> args;
    bool withDataBase;
    const char* err;
  } cases[] = {
      {{}, true, "ardgalc: no source file given\nTry 'ardgalc --help' for more information.\n"},
      {{"-q", "a.pld"}, true, "ardgalc: unknown option -q\nTry 'ardgalc --help' for more information.\n"},
      {{"--quiet", "a.pld"}, true, "ardgalc: unknown option --quiet\nTry 'ardgalc --help' for more information.\n"},
      {{"--no-caret=1", "a.pld"}, true,
       "ardgalc: option --no-caret takes no argument\nTry 'ardgalc --help' for more information.\n"},
      {{"--doc=yes", "a.pld"}, true, "ardgalc: option --doc takes no argument\nTry 'ardgalc --help' for more information.\n"},
      {{"--no", "a.pld"}, true,
       "ardgalc: option --no is ambiguous: --no-err, --no-out, --no-caret\nTry 'ardgalc --help' for more information.\n"},
      {{"a.pld", "--output"},
       true,
       "ardgalc: option --output needs an argument\nTry 'ardgalc --help' for more information.\n"},
      {{"-o", "x.jed", "a.pld", "a.pld"}, true, "ardgalc: -o names the JEDEC file of one source; 2 sources given\n"},
      {{"missing.pld"}, true, "ardgalc: missing.pld: No such file or directory\n"},
      {{"a.out"}, true, "ardgalc: a.out: the output a.out would overwrite the source\n"},
      {{"-o", "A.PLD", "a.pld"}, true, "ardgalc: a.pld: the output A.PLD would overwrite the source\n"},
      {{"--doc", "a.doc"}, true, "ardgalc: a.doc: the output a.doc would overwrite the source\n"},
      // -o naming another output of the same source, on disk or still to be made.
      {{"-o", "a.out", "a.pld"}, true, "ardgalc: -o a.out is also the product-term file of a.pld\n"},
      {{"-o", "./A.ERR", "a.pld"}, true, "ardgalc: -o ./A.ERR is also the message file of a.pld\n"},
      {{"--doc", "-o", "A.DOC", "a.pld"}, true, "ardgalc: -o A.DOC is also the document file of a.pld\n"},
      {{"-D", "nowhere.dev", "a.pld"}, false, "ardgalc: nowhere.dev: cannot open device data base\n"},
      {{"-O4", "a.pld"}, true, "ardgalc: invalid level '4' for -O (0 to 3)\nTry 'ardgalc --help' for more information.\n"},
      {{"--reduce=", "a.pld"}, true, "ardgalc: invalid level '' for -O (0 to 3)\nTry 'ardgalc --help' for more information.\n"},
      {{"-O", "12", "a.pld"}, true, "ardgalc: invalid level '12' for -O (0 to 3)\nTry 'ardgalc --help' for more information.\n"},
      {{"--reduce=x", "a.pld"}, true, "ardgalc: invalid level 'x' for -O (0 to 3)\nTry 'ardgalc --help' for more information.\n"},
      {{"a.pld", "-O"}, true, "ardgalc: option -O needs an argument\nTry 'ardgalc --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const Run run = batch(c.args, c.withDataBase);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  for (const char* name : {"a.pld", "a.out", "a.doc"}) EXPECT_EQ(readFile(name), "DEVICE GAL16V8;\n");
  const Run list = batch({"--list-devices"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("GAL16V8\n"), std::string::npos);
  EXPECT_NE(list.out.find("GAL20V8\n"), std::string::npos);
  EXPECT_NE(list.out.find("\nATF22V10C\n"), std::string::npos);
}

TEST_F(BatchTest, VerboseListDescribesEachChipOnce) {
  for (const char* option : {"--verbose", "-v"}) {
    const Run run = batch({"-l", option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "GAL16V8 GAL16V8A GAL16V8B GAL16V8D ATF16V8B ATF16V8C\n"
              "  pins 20, cells 8 (pins 19 18 17 16 15 14 13 12), rows per cell 8 8 8 8 8 8 8 8, nodes none\n"
              "GAL20V8 GAL20V8A GAL20V8B ATF20V8B\n"
              "  pins 24, cells 8 (pins 22 21 20 19 18 17 16 15), rows per cell 8 8 8 8 8 8 8 8, nodes none\n"
              "GAL22V10 GAL22V10B GAL22V10D ATF22V10B ATF22V10C\n"
              "  pins 24, cells 10 (pins 23 22 21 20 19 18 17 16 15 14), rows per cell 8 10 12 14 16 16 14 12 10 8, "
              "nodes 25 26\n"
              "GAL20RA10\n"
              "  pins 24, cells 10 (pins 23 22 21 20 19 18 17 16 15 14), rows per cell 4 4 4 4 4 4 4 4 4 4, "
              "nodes none\n");
  }
}

// --secure adds the security field G1 right after QF and nothing else; the checksums
// still hold. Without it the file is the one of before, with no G field.
TEST_F(BatchTest, SecureAsksForTheSecurityFuse) {
  writeFile("s.pld", "DEVICE GAL22V10;\nPIN 2 = A; PIN 3 = B; PIN 23 = Y;\nY = A & !B;\n");
  ASSERT_EQ(batch({"s.pld"}).status, 0);
  const std::string plain = readFile("s.jed");
  EXPECT_EQ(plain.find("*G"), std::string::npos);
  EXPECT_EQ(plain.rfind("\x02*QF5892*L0 \r\n", 0), 0u);
  for (const char* option : {"--secure", "-s"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(batch({option, "s.pld"}).status, 0);
    const std::string secure = readFile("s.jed");
    EXPECT_EQ(secure.rfind("\x02*QF5892*G1*L0 \r\n", 0), 0u);
    const size_t etx = secure.find('\x03');
    ASSERT_NE(etx, std::string::npos);
    // Same fuses and fuse checksum; the transmission checksum counts the three bytes more.
    EXPECT_EQ(secure.substr(17, etx - 17), plain.substr(14, plain.find('\x03') - 14));
    unsigned sum = 0;
    for (size_t i = 0; i <= etx; ++i) sum += static_cast<unsigned char>(secure[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04X\r\n", sum & 0xFFFFu);
    EXPECT_EQ(secure.substr(etx + 1), std::string(tail) + "\x1a");
  }
  ASSERT_EQ(batch({"s.pld"}).status, 0);
  EXPECT_EQ(readFile("s.jed"), plain);
}

}  // namespace
}  // namespace batch
