// ardgalc --check, --test, --verify, --vectors and --verilog on the examples and on
// JEDEC files changed from ours: other writers' formats, read-back files, flipped fuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "batch/batch.h"
#include "batch/batch_fixture.h"
#include "batch/check.h"
#include "chipmodel/jedec_reader.h"
#include "chipmodel/verilog.h"
#include "support/compile_fixture.h"
#include "support/files.h"
#include "prove/prove.h"

namespace batch {
namespace {

namespace fs = std::filesystem;

using support::readFile;
using support::writeFile;

// The stems come from whatever .pld files the examples directory holds, so a new example joins
// these tests without an edit here. It needs a .vec file beside it, because SetUp copies both and
// copy_file throws when the source is absent.
std::vector<std::string> exampleStems() {
  std::vector<std::string> stems;
  for (const std::string& name : support::filesWithExtension(std::string(ARDGAL_SOURCE_DIR) + "/examples", ".pld"))
    stems.push_back(fs::path(name).stem().string());
  return stems;
}

// Designs beyond the examples, one feature each that the proof must read right.
const std::pair<const char*, const char*> kDesigns[] = {
    {"twice",  // two equations for one signal: the second one's "!" is lost
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X;\nX = A & B;\n!X = C;\n"},
    {"groups", "DEVICE GAL20V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 22 = X; PIN 21 = Y;\n"
               "!X = !(A | B & !C) & (D | !A);\nY = !(!A & (B | C));\nY.OE = !(A | D);\n"},
    {"constants", "DEVICE GAL16V8;\nPIN 2 = A; PIN 19 = X; PIN 18 = Y; PIN 17 = Z;\nX = VCC;\nY = GND;\n"
                  "Z = A;\n!Z.OE = GND;\n"},
    {"reg22", "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 23 = Q; PIN 22 = R; PIN 14 = Y;\n"
              "NODE 25 = CLR; NODE 26 = SET;\n!Q.D = A & Q | B & !R; Q.OE = !A;\nR.D = Q & !R | A;\n"
              "Y = Q.Q & B | !R;\nCLR = A & B;\nSET = !A & !B & R;\n"},
    {"feedback20", "DEVICE GAL20V8;\nPIN 1 = CLK; PIN 13 = OE; PIN 2 = A; PIN 3 = B; PIN 15 = Q; PIN 16 = R;"
                   " PIN 18 = Y;\n!Q.D = A & !R;\nR.D = Q | B;\nY = Q & R | !A;\n"},
};

// JEDEC text in another writer's form, made from a fuse list.
struct Format {
  bool rowPerField = false;  // one L field per row, rows of '0' only left out (F0 gives them)
  bool lowerCase = false;    // checksums in lower-case hex
  bool lf = false;           // LF line ends instead of CR LF
  bool readBack = false;     // header text, N UES / N PES notes, no '*' before ETX
  // Makes the sum after ETX one too high while the fuse checksum stays right, so the reader's
  // handling of the two can be told apart.
  bool wrongTransmission = false;
  // The step of the loop in the rowPerField form, so it must be above zero there or jedecFile
  // would not advance. The format test replaces the 0 in its table with the device's column count
  // before the call.
  int rowLength = 32;
};

// The mask keeps the low 16 bits, so the text has exactly four digits and fits the buffer: 0x1A2B3
// gives A2B3.
std::string hex4(unsigned v, bool lower) {
  char b[8];
  std::snprintf(b, sizeof b, lower ? "%04x" : "%04X", v & 0xFFFFu);
  return b;
}

// Both checksums are computed from the fuses passed in, so a caller that flips a fuse first still
// gets a consistent file. To get a wrong fuse checksum, a test has to splice the text afterwards.
std::string jedecFile(const std::string& fuses, const Format& f) {
  const std::string nl = f.lf ? "\n" : "\r\n";
  std::string t = "\x02";
  t += f.readBack ? "Read back by a device programmer" + nl + "Device: GAL*" + nl + "N UES 00 00*" + nl + "N PES x*" + nl
                  : std::string("*") + nl;
  // F0 sets the state of the fuses that no L field gives, which is what allows the row form below
  // to leave out rows without a '1'.
  t += "QF" + std::to_string(fuses.size()) + "*" + nl + "G0*" + nl + "F0*" + nl;
  if (f.rowPerField) {
    for (size_t i = 0; i < fuses.size(); i += static_cast<size_t>(f.rowLength)) {
      const std::string row = fuses.substr(i, static_cast<size_t>(f.rowLength));
      if (row.find('1') == std::string::npos) continue;
      // Pads the address to five digits, so row 1 of a 32-column map starts with L00032. std::min
      // keeps the unsigned subtraction from wrapping if the number were longer than five digits.
      t += "L" + std::string(5 - std::min<size_t>(5, std::to_string(i).size()), '0') + std::to_string(i) + " " + row +
           "*" + nl;
    }
  } else {
    t += "L0 " + fuses + "*" + nl;
  }
  // In the read-back form nothing but ETX ends the C field, so a reader that waits for an asterisk
  // would miss the checksum.
  t += "C" + hex4(chipmodel::fuseChecksum(fuses), f.lowerCase) + (f.readBack ? "" : "*") + nl + "\x03";
  // The transmission sum runs over the text from STX through ETX, so it can be taken only once the
  // ETX above is in place. Its own four digits follow outside the sum.
  unsigned sum = 0;
  for (const char c : t) sum += static_cast<unsigned char>(c);
  return t + hex4(f.wrongTransmission ? sum + 1 : sum, f.lowerCase) + nl;
}

// Puts the examples, their vector files and the extra designs into the working directory under
// bare names, which the tests then use in commands and in expected messages.
class CheckTest : public testing::BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    // The working directory must not hold these names yet: copy_file without an overwrite option
    // throws on an existing target.
    for (const std::string& s : exampleStems()) {
      for (const char* ext : {".pld", ".vec"})
        fs::copy_file(fs::path(ARDGAL_SOURCE_DIR) / "examples" / (s + ext), s + ext);
    }
    // These designs get no vector file, so tests that run vectors loop over exampleStems and not
    // over allDesigns.
    for (const auto& [name, text] : kDesigns) writeFile(std::string(name) + ".pld", text);
  }
  // Our JEDEC file of a design, compiled with --verify; its fuses.
  static std::string fusesOf(const std::string& stem) {
    // With --verify the map is already proven against its source, so a later mismatch comes from
    // what the test changed. The call also leaves STEM.jed in the working directory, which some
    // tests rely on.
    const Run r = batch({"--verify", "--no-err", "--no-out", stem + ".pld"});
    // EXPECT and not ASSERT, because a fatal assertion returns void and this function returns a
    // string. Callers that index the result check its size first where that matters.
    EXPECT_EQ(r.status, 0) << r.err;
    return chipmodel::readJedec(readFile(stem + ".jed")).fuses;
  }
  std::vector<std::string> allDesigns() const {
    std::vector<std::string> all = exampleStems();
    for (const auto& d : kDesigns) all.push_back(d.first);
    return all;
  }
};

TEST_F(CheckTest, EveryDesignMatchesItsJedecFileInEveryFormat) {
  const Format formats[] = {{}, {true, true, true, false, false, 0}, {false, false, false, true, true, 0}};
  for (const std::string& stem : allDesigns()) {
    SCOPED_TRACE(stem);
    const std::string fuses = fusesOf(stem);
    ASSERT_FALSE(fuses.empty());
    const std::string ours = readFile(stem + ".jed");
    Run r = batch({"--check", stem + ".jed", stem + ".pld"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, stem + ".jed matches " + stem + ".pld\n");
    // The second equation of "twice" is burned as the compile burns it, with a warning.
    EXPECT_EQ(r.err, stem != "twice" ? ""
                                     : "twice.pld:4:1: warning: second equation for output X: its terms are ORed "
                                       "into those of the equation on line 3, whose polarity wins: the output is "
                                       "X, not !X\n");
    for (Format f : formats) {
      f.rowLength = fuses.size() == 5892 ? 44 : fuses.size() == 2706 ? 40 : 32;
      writeFile("other.jed", jedecFile(fuses, f));
      r = batch({"--check", "other.jed", stem + ".pld"});
      EXPECT_EQ(r.status, 0) << r.err << readFile("other.jed");
      EXPECT_EQ(r.out, "other.jed matches " + stem + ".pld\n");
      if (f.wrongTransmission) {
        EXPECT_NE(r.err.find("other.jed:"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": warning: transmission checksum"), std::string::npos) << r.err;
      }
    }
    // --check wrote nothing: the JEDEC file is as it was, no message or product-term file.
    EXPECT_EQ(readFile(stem + ".jed"), ours);
    EXPECT_FALSE(fs::exists(stem + ".err"));
    EXPECT_FALSE(fs::exists(stem + ".out"));
  }
  for (const auto& e : fs::directory_iterator(".")) EXPECT_EQ(e.path().filename().string().rfind(".ardgal-tmp", 0), std::string::npos);
}

TEST_F(CheckTest, RefusesAWrongFuseChecksumAndAnotherDevice) {
  std::string fuses = fusesOf("counter");
  std::string text = jedecFile(fuses, {});
  // The text was made before this flip, so its C field still belongs to the old fuses.
  fuses[100] = fuses[100] == '1' ? '0' : '1';
  // The first asterisk, line end and C in the text close the fuse field. The splice keeps the
  // header up to "L0 ", inserts the changed fuses and then takes the old checksum from here on.
  const size_t c = text.find("*\r\nC");
  writeFile("bad.jed", text.substr(0, text.find("L0 ") + 3) + fuses + text.substr(c));
  Run r = batch({"--check", "bad.jed", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.jed: error: the fuse checksum C"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Called for the mux20.jed it writes; the returned fuses are not needed.
  fusesOf("mux20");
  r = batch({"--check", "mux20.jed", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mux20.jed: error: the file holds 2706 fuses (GAL20V8), counter.pld is for a GAL16V8"),
            std::string::npos)
      << r.err;
}

TEST_F(CheckTest, AFlippedFuseGivesACounterExample) {
  // The fuse number counts from the start of the whole map, so AND-array fuses are written as row
  // times columns plus column, and the mode and polarity fuses as plain numbers.
  struct Flip {
    const char* design;
    int fuse;
    const char* what;  // the start of the report
  };
  // The numbers follow the chip's layout. On the 16V8 cell 7 is pin 12, so its rows start at 56,
  // its polarity fuse is 2048 + 7 = 2055 and its AC1 fuse 2120 + 7 = 2127. On the 22V10 row 0 is
  // the reset, row 1 (fuse 44) pin 23's enable and row 2 (fuse 88) its first OR row. The source
  // lines and pin names tie the table to the example files, so an edit to those can shift them.
  const Flip flips[] = {
      {"counter", 56 * 32 + 0, "counter.pld:30: error: pin 12 (Q0.D) differs from the equation: with "},  // AND row
      {"counter", 2055, "counter.pld:30: error: pin 12 (Q0.D) differs from the equation: with "},         // polarity
      {"counter", 2127, "counter.pld:30: error: pin 12 (Q0.D) differs from the equation: it is combinational"},  // AC1
      {"counter", 0, "counter.pld:48: error: pin 19 (RCO.OE) differs from the source"},  // enable row
      {"busport", 48 * 32 + 0, "busport.pld:37: error: pin 13 (D0.OE) differs from the equation: with "},
      {"busport", 49 * 32 + 4, "busport.pld:36: error: pin 13 (D0) differs from the equation: with "},
      {"busport", 2054, "busport.pld:36: error: pin 13 (D0) differs from the equation: with "},
      {"mux20", 2560, "mux20.pld:30: error: pin 22 (YA) differs from the equation: with "},
      {"updown22", 88 + 0, "updown22.pld:51: error: pin 23 (Q0.D) differs from the equation: with "},
      {"updown22", 44 + 0, "updown22.pld:83: error: pin 23 (Q0.OE) differs from the equation: with "},
      {"updown22", 5808, "updown22.pld:51: error: pin 23 (Q0.D) differs from the equation: with "},       // S0
      {"updown22", 5809, "updown22.pld:51: error: pin 23 (Q0.D) differs from the equation: it is combinational"},
      {"updown22", 0 + 4, "updown22.pld:49: error: node 25 (RESET) differs from the equation: with "},  // AR row
  };
  for (const Flip& f : flips) {
    SCOPED_TRACE(std::string(f.design) + " fuse " + std::to_string(f.fuse));
    std::string fuses = fusesOf(f.design);
    ASSERT_LT(static_cast<size_t>(f.fuse), fuses.size());
    fuses[static_cast<size_t>(f.fuse)] = fuses[static_cast<size_t>(f.fuse)] == '1' ? '0' : '1';
    // The checksums are made anew from the flipped map, so the file reads without a checksum error
    // and the report must come from comparing the logic.
    writeFile("flipped.jed", jedecFile(fuses, {}));
    const Run r = batch({"--check", "flipped.jed", std::string(f.design) + ".pld"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(f.what), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the chip gives"), std::string::npos) << r.err;
  }
}

// On the 22V10 the polarity fuse stands behind the register, so it is the level the pin
// shows after power-up and reset. A fuse map with the polarity turned and the D function
// complemented computes the same next state, yet powers up and resets to the other level:
// the proof must see it, and -O3 must not make such a map.
TEST_F(CheckTest, A22V10RegisterKeepsThePolarityItsEquationWasWrittenWith) {
  const std::string head = "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = R;\n"
                           "PIN 23 = Q;\nNODE 25 = RESET;\n";
  writeFile("ar.pld", head + "Q.D = A | B | C;\nRESET = R;\n");
  // By De Morgan !A & !B & !C is the complement of A | B | C, so Q.D is the same function as in
  // ar.pld and only the sign of the equation differs.
  writeFile("turned.pld", head + "!Q.D = !A & !B & !C;\nRESET = R;\n");
  // After power-up, and after a reset, the pin is low; a clock with A high sets it.
  writeFile("ar.vec", "ORDER CLK, A, B, C, R, Q;\n0 0 0 0 0 L\nC 1 0 0 0 H\n0 0 0 0 1 L\n");
  // Compiled under its own source, where this map is right; it becomes wrong only when checked
  // against ar.pld below.
  ASSERT_EQ(batch({"--no-err", "--no-out", "-o", "turned.jed", "turned.pld"}).status, 0);
  Run r = batch({"--check", "turned.jed", "ar.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ar.pld:5: error: pin 23 (Q.D) differs from the equation: after power-up and reset the pin "
                       "is high in the fuse map, low by the equation's sign"),
            std::string::npos)
      << r.err;
  // Both levels must keep the written sign. The first vector expects L before any clock, so a map
  // with the polarity turned would fail it as well as the proof.
  for (const char* level : {"-O0", "-O3"}) {
    SCOPED_TRACE(level);
    r = batch({level, "--verify", "--vectors=ar.vec", "--no-err", "--no-out", "ar.pld"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(chipmodel::readJedec(readFile("ar.jed")).fuses[5808], '1');  // S0: active high, as written
    // --test compiles at the level it is given, as the JEDEC file was made.
    r = batch({level, "--test", "ar.vec", "ar.pld"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST_F(CheckTest, VectorsPassAndFailuresAreReportedOnTheirLines) {
  for (const std::string& stem : exampleStems()) {
    const Run r = batch({"--test", stem + ".vec", stem + ".pld"});
    EXPECT_EQ(r.status, 0) << stem << r.err;
    EXPECT_EQ(r.err, "");
  }
  // Line 4: a wrong level; line 6: a wrong clocked next state (Q1 stays low); line 10: a missed Z.
  writeFile("bad.vec",
            "/* faults */\nORDER CLK, OE, CLR, CE, Q0, Q1, Q2, Q3, RCO;\n"
            "0 0 0 1 H H H H H\n0 0 0 1 H H H H L\nC 0 1 0 L L L L L\nC 0 0 1 H H L L L\n"
            "C 0 0 1 L H L L L\nC 0 0 1 H H L L L\nC 0 0 0 H H L L L\n0 1 0 0 Z L Z Z L\n");
  const Run r = batch({"--test", "bad.vec", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  // Compared whole, not searched: the vectors between the faulty ones must give no message, and a
  // failure must not end the run.
  EXPECT_EQ(r.err,
            "bad.vec:4: error: pin 19 (RCO) is H, expected L\n"
            "bad.vec:6: error: pin 13 (Q1) is L, expected H\n"
            "bad.vec:10: error: pin 13 (Q1) is Z, expected L\n");
}

TEST_F(CheckTest, TheVectorCountAgreesWithTheFile) {
  // A file with no vectors tests nothing: an error, for --test and --vectors alike.
  struct Case {
    const char* vectors;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"ORDER CLK, OE, CLR, CE, Q0, Q1, Q2, Q3, RCO;\n", 1, "", "t.vec: error: the file holds no test vectors\n"},
      {"ORDER CLK, OE, CLR, CE, Q0, Q1, Q2, Q3, RCO;\nC 0 1 0 L L L L L\n", 0, "t.vec: 1 vector passes\n", ""},
      {"ORDER CLK, OE, CLR, CE, Q0, Q1, Q2, Q3, RCO;\nC 0 1 0 L L L L L\nC 0 0 1 H L L L L\n", 0,
       "t.vec: 2 vectors pass\n", ""},
  };
  for (const Case& c : cases) {
    writeFile("t.vec", c.vectors);
    const Run r = batch({"--test", "t.vec", "counter.pld"});
    EXPECT_EQ(r.status, c.status) << c.vectors;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  writeFile("t.vec", cases[0].vectors);
  const Run r = batch({"--vectors=t.vec", "--no-err", "--no-out", "-o", "none.jed", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("t.vec: error: the file holds no test vectors; no JEDEC file written\n", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists("none.jed"));
}

TEST_F(CheckTest, ADesignThatFitsOnlyReducedIsCheckedAtTheLowestLevelThatFits) {
  // 16 products that -O2 makes one: at -O0 and -O1 the design does not fit.
  std::string sum;
  for (int m = 0; m < 16; ++m) {
    sum += sum.empty() ? "A" : " | A";
    for (int v = 0; v < 4; ++v) sum += std::string(" & ") + ((m >> v) & 1 ? "" : "!") + static_cast<char>('B' + v);
  }
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\nPIN 19 = X;\nX = " +
                         sum + ";\n");
  ASSERT_EQ(batch({"-O2", "--no-err", "--no-out", "s.pld"}).status, 0);
  writeFile("s.vec", "ORDER A, B, C, D, E, X;\n1 0 0 0 0 H\n0 1 1 1 1 L\n");
  for (const char* level : {"-O0", "-O1"}) {
    Run r = batch({level, "--check", "s.jed", "s.pld"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "s.jed matches s.pld\n");
    EXPECT_EQ(r.err, std::string("s.pld: note: the design does not fit with ") + level +
                         "; checked as compiled with -O2, the lowest level at which it fits\n");
    r = batch({level, "--test", "s.vec", "s.pld"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "s.vec: 2 vectors pass\n");
  }
  // A design that fits at no level (the parity of 5 inputs) keeps the messages of the level
  // given, with the note a compile gives.
  std::string parity = "A";
  for (const char* v : {"B", "C", "D", "E"}) parity = "(" + parity + ") & !" + v + " | !(" + parity + ") & " + v;
  writeFile("s.pld", "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\nPIN 19 = X;\nX = " +
                         parity + ";\n");
  const Run r = batch({"--check", "s.jed", "s.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "s.pld:4:1: error: Too many product terms in equation for output X: 16 terms, the cell at pin 19 "
                   "holds 8\ns.pld:4:1: note: does not fit with -O3 either (16 terms, the cell holds 8)\n");
}

TEST_F(CheckTest, VectorsGoIntoTheJedecFileOnlyWhenAsked) {
  ASSERT_EQ(batch({"--no-err", "--no-out", "counter.pld"}).status, 0);
  // The reference for the end of the test: a compile without --vectors must give these bytes again
  // after one with it.
  const std::string plain = readFile("counter.jed");
  Run r = batch({"--vectors=counter.vec", "--no-err", "--no-out", "counter.pld"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string with = readFile("counter.jed");
  const chipmodel::JedecFile file = chipmodel::readJedec(with);
  EXPECT_TRUE(file.ok());
  EXPECT_TRUE(file.warnings.empty()) << file.warnings[0].text;
  EXPECT_EQ(file.vectorCount, 7);
  ASSERT_EQ(file.vectors.size(), 7u);
  // One symbol per pin from pin 1, for the second vector. The clock C stands at pin 1, the two N
  // at pins 10 and 20 (ground and supply), and the outputs at pins 12 to 15 and 19; pins the
  // vector file does not name are X.
  EXPECT_EQ(file.vectors[1].symbols, "C01XXXXXXN0LLLLXXXLN");
  // The vectors must stand before the fuse checksum field, and adding them must leave the fuses
  // alone.
  EXPECT_LT(with.find("V0007"), with.find("\r\nC"));
  EXPECT_EQ(chipmodel::readJedec(plain).fuses, file.fuses);
  ASSERT_EQ(batch({"--no-err", "--no-out", "counter.pld"}).status, 0);
  EXPECT_EQ(readFile("counter.jed"), plain);
  // Vectors that fail leave no JEDEC file.
  fs::remove("counter.jed");
  writeFile("bad.vec", "ORDER CE, RCO;\n1 L\n");
  r = batch({"--vectors=bad.vec", "--no-err", "--no-out", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.vec:2: error: pin 19 (RCO) is H, expected L"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("counter.jed"));
}

TEST_F(CheckTest, VerifyRefusesAFuseMapThatDiffers) {
  // Calls prepareJedec directly, because the fuse map has to be changed between the compile and
  // the proof, which the command line gives no way to do.
  auto run = support::compileText(readFile("updown22.pld"));
  ASSERT_TRUE(run->outcome.jedecAvailable);
  std::ostringstream err;
  std::string fields;
  CheckOptions verify;
  verify.verify = true;
  EXPECT_TRUE(prepareJedec(*run->state, "updown22.pld", verify, fields, err)) << err.str();
  // Fuse 5808 + 2 * 0 + 1 is the second mode fuse of cell 0, pin 23. The untouched map passed just
  // before, so this one fuse is the cause of the refusal.
  run->state->fuses()[5809] = '1';  // Q0 combinational
  EXPECT_FALSE(prepareJedec(*run->state, "updown22.pld", verify, fields, err));
  EXPECT_NE(err.str().find("updown22.pld:51: error: pin 23 (Q0.D) differs"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("internal fault"), std::string::npos) << err.str();
  // The compile helper leaves its directory to the caller.
  fs::remove_all(run->directory);
}

TEST_F(CheckTest, VerilogModelSimulatesLikeTheChipModel) {
  const bool icarus = std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") == 0;
  for (const std::string& stem : exampleStems()) {
    SCOPED_TRACE(stem);
    fs::create_directory("out");
    ASSERT_EQ(batch({"--verilog", "--no-err", "--no-out", "-o", "out/x.jed", stem + ".pld"}).status, 0);
    ASSERT_TRUE(fs::exists(stem + ".v"));  // beside the source, not beside -o
    const std::string model = readFile(stem + ".v");
    std::string upper = stem;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(model.find("module " + upper + " ("), std::string::npos);
    if (!icarus) continue;
    auto run = support::compileText(readFile(stem + ".pld"));
    std::string error;
    const auto chip = prove::compiledChip(*run->state, &error);
    ASSERT_TRUE(chip) << error;
    const auto pins = prove::declaredPins(*run->state);
    const chipmodel::VectorSet set = chipmodel::parseVectors(readFile(stem + ".vec"), "T.vec", pins);
    ASSERT_TRUE(set.ok());
    ASSERT_TRUE(chipmodel::runVectors(*chip, set, "T.vec").empty());
    writeFile("sim.v", model + chipmodel::verilogTestBench(*chip, upper, pins, set));
    ASSERT_EQ(std::system("iverilog -g2001 -o sim sim.v >log 2>&1 && vvp -n sim >simout 2>>log"), 0) << readFile("log");
    std::string got, want;
    std::istringstream in(readFile("simout"));
    for (std::string line; std::getline(in, line);)
      if (line.find(':') != std::string::npos && line.find("$finish") == std::string::npos) got += line + "\n";
    for (const chipmodel::TestVector& v : set.vectors) {
      want += std::to_string(v.line) + ":";
      for (const char s : v.symbols)
        if (s == 'H' || s == 'L' || s == 'Z') want += s;
      want += "\n";
    }
    EXPECT_EQ(got, want);
    fs::remove_all(run->directory);
  }
  if (!icarus) GTEST_SKIP() << "Icarus Verilog is not installed: the models were written, not simulated";
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// A device the chip model does not know: every option that runs on the chip model is
// refused once the compile knows the device, naming the chips the model knows; the plain
// compile goes through.
TEST_F(CheckTest, DevicesTheChipModelDoesNotKnowAreRefused) {
  writeFile("nodes.pld", "DEVICE TESTNODES;\nPIN 1 = A; PIN 2 = B; PIN 5 = Y;\nY = A & B;\n");
  writeFile("nodes.vec", "ORDER A, B, Y;\n1 1 H\n");
  writeFile("nodes.jed", "\x02*QF720*F0*C0000*\x03""0000");
  const std::vector<std::string> db = {"--device-db", ARDGAL_FIXTURE_DB, "--no-err", "--no-out"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), db.begin(), db.end());
    args.push_back("nodes.pld");
    return batch(args, false);
  };
  ASSERT_EQ(with({}).status, 0) << with({}).err;
  for (const auto& [option, named] :
       std::vector<std::pair<std::string, std::string>>{{"--verify", "--verify"},
                                                        {"--vectors=nodes.vec", "--vectors"},
                                                        {"--verilog", "--verilog"},
                                                        {"-O1", "-O1"},
                                                        {"-O2", "-O2"},
                                                        {"-O3", "-O3"},
                                                        {"--check=nodes.jed", "--check"},
                                                        {"--test=nodes.vec", "--test"}}) {
    SCOPED_TRACE(option);
    const Run r = with({option});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(named + ": the chip model knows GAL16V8, GAL20V8, GAL22V10, GAL20RA10, not TESTNODES"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("internal"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("nodes.v"));
  }
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// A file a check reads that is not there is a usage error, found before any compile.
TEST_F(CheckTest, MissingInputsOfTheChecksAreUsageErrors) {
  for (const char* option : {"--check=missing.jed", "--test=missing.vec", "--vectors=missing.vec"}) {
    SCOPED_TRACE(option);
    const Run r = batch({option, "--no-err", "--no-out", "counter.pld"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ardgalc: missing."), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("counter.jed"));
  }
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// --vectors writes only a JEDEC file that --check reads back: one larger than that is
// refused before anything is written; one past 64 KiB gets a warning.
TEST_F(CheckTest, VectorsMakeNoJedecFileTooLargeToReadBack) {
  auto vectors = [](size_t count) {
    std::string text = "ORDER CE;\n";
    for (size_t k = 0; k < count; ++k) text += "X\n";
    return text;
  };
  writeFile("some.vec", vectors(3000));
  Run r = batch({"--vectors=some.vec", "--no-err", "--no-out", "counter.pld"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("some.vec: warning: with its 3000 test vectors the JEDEC file is "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes: the most used programmer software reads at most 64 KiB of it"), std::string::npos);
  EXPECT_GT(fs::file_size("counter.jed"), 64u << 10);
  fs::remove("counter.jed");
  writeFile("many.vec", vectors(600000));
  r = batch({"--vectors=many.vec", "--no-err", "--no-out", "counter.pld"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("many.vec: error: with its 600000 test vectors the JEDEC file would be "), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists("counter.jed"));
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// Random GAL22V10 designs whose asynchronous reset is a product of inputs (R & !A and the
// like), run through random vectors in which several inputs change on each line: the
// model ardgalc --verilog writes, simulated in Icarus, shows on every line the levels
// --test finds on the chip model. Inputs that change together must not pulse a reset
// that is off before and after.
TEST_F(CheckTest, RandomDesignsSimulateInIcarusExactlyLikeTheirTest) {
  if (std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Icarus Verilog is not installed";
  }
  std::mt19937 rng(17);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<int> inputs = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
  const std::vector<int> outputs = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  int simulated = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string stem = "glitch" + std::to_string(round);
    SCOPED_TRACE(stem);
    std::string text = "DEVICE GAL22V10;\nPIN 1 = CLK;\n";
    for (const int p : inputs) text += "PIN " + std::to_string(p) + " = I" + std::to_string(p) + ";\n";
    for (const int p : outputs) text += "PIN " + std::to_string(p) + " = O" + std::to_string(p) + ";\n";
    text += "NODE 25 = RST; NODE 26 = PRE;\n";
    // Registered outputs may read every pin; combinational ones only inputs and
    // registers, so that no combinational loop can oscillate.
    std::vector<bool> registered(outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k) registered[k] = pick(4) != 0;
    auto literal = [&](bool anyPin) {
      std::vector<std::string> names;
      for (const int p : inputs) names.push_back("I" + std::to_string(p));
      for (size_t k = 0; k < outputs.size(); ++k)
        if (anyPin || registered[k]) names.push_back("O" + std::to_string(outputs[k]));
      return (pick(2) != 0 ? "!" : "") + names[static_cast<size_t>(pick(static_cast<int>(names.size())))];
    };
    auto sum = [&](bool anyPin) {
      std::string s;
      for (int t = 1 + pick(3); t > 0; --t) {
        s += s.empty() ? "" : " | ";
        for (int l = 1 + pick(3); l > 0; --l) s += literal(anyPin) + (l > 1 ? " & " : "");
      }
      return s;
    };
    for (size_t k = 0; k < outputs.size(); ++k) {
      const std::string o = "O" + std::to_string(outputs[k]);
      text += (pick(2) != 0 ? "!" : "") + o + (registered[k] ? ".D" : "") + " = " + sum(registered[k]) + ";\n";
      if (pick(4) == 0) text += o + ".OE = " + literal(false) + ";\n";
    }
    // The reset: two or three input literals, one of them negated, as in R & !A.
    const int r = inputs[static_cast<size_t>(pick(11))];
    int a = inputs[static_cast<size_t>(pick(11))];
    while (a == r) a = inputs[static_cast<size_t>(pick(11))];
    text += "RST = I" + std::to_string(r) + " & !I" + std::to_string(a) +
            (pick(2) != 0 ? " & I" + std::to_string(inputs[static_cast<size_t>(pick(11))]) : "") + ";\n";
    if (pick(2) != 0) text += "PRE = " + literal(false) + " & " + literal(false) + ";\n";
    writeFile(stem + ".pld", text);
    const Run compiled = batch({"--verilog", "--no-err", "--no-out", stem + ".pld"});
    if (compiled.status != 0) continue;  // too many products for a cell
    ++simulated;

    // Vectors: a clock pulse on half the lines, every input at random, every output
    // checked; the levels come from the simulation, and --test must find the same.
    std::string order = "ORDER CLK";
    for (const int p : inputs) order += ", I" + std::to_string(p);
    for (const int p : outputs) order += ", O" + std::to_string(p);
    std::vector<std::string> lines;
    for (int v = 0; v < 16; ++v) {
      std::string line = pick(2) != 0 ? "C" : "0";
      for (size_t k = 0; k < inputs.size(); ++k) line += pick(2) != 0 ? " 1" : " 0";
      for (size_t k = 0; k < outputs.size(); ++k) line += " H";
      lines.push_back(line);
    }
    std::string vectors = order + ";\n";
    for (const std::string& line : lines) vectors += line + "\n";
    auto run = support::compileText(text);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    std::string error;
    const auto chip = prove::compiledChip(*run->state, &error);
    ASSERT_TRUE(chip) << error;
    const auto pins = prove::declaredPins(*run->state);
    const chipmodel::VectorSet set = chipmodel::parseVectors(vectors, stem + ".vec", pins);
    ASSERT_TRUE(set.ok());
    const std::string model = readFile(stem + ".v");
    const size_t name = model.find("module ") + 7;
    ASSERT_NE(name, std::string::npos + 7);
    writeFile("sim.v", model + chipmodel::verilogTestBench(*chip, model.substr(name, model.find(" (", name) - name),
                                                           pins, set));
    ASSERT_EQ(std::system("iverilog -g2001 -o sim sim.v >log 2>&1 && vvp -n sim >simout 2>>log"), 0)
        << readFile("log");
    std::vector<std::string> levels;
    std::istringstream in(readFile("simout"));
    for (std::string line; std::getline(in, line);)
      if (line.find(':') != std::string::npos && line.find("$finish") == std::string::npos)
        levels.push_back(line.substr(line.find(':') + 1));
    ASSERT_EQ(levels.size(), lines.size()) << readFile("simout");
    std::string shown = order + ";\n";
    for (size_t v = 0; v < lines.size(); ++v) {
      ASSERT_EQ(levels[v].size(), outputs.size()) << levels[v];
      EXPECT_EQ(levels[v].find('X'), std::string::npos) << "line " << v + 2 << ": " << levels[v];
      std::string line = lines[v].substr(0, lines[v].size() - 2 * outputs.size());
      for (const char level : levels[v]) line += std::string(" ") + level;
      shown += line + "\n";
    }
    writeFile(stem + ".vec", shown);
    const Run test = batch({"--test", stem + ".vec", stem + ".pld"});
    EXPECT_EQ(test.status, 0) << text << shown << test.err;
    EXPECT_EQ(test.out, stem + ".vec: 16 vectors pass\n");
    fs::remove_all(run->directory);
  }
  EXPECT_GT(simulated, 30);  // the generator must make designs that fit, or it shows nothing
}

}  // namespace
}  // namespace batch
