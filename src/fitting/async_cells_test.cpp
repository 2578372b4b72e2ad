// The GAL20RA10's fitting: each cell's enable, clock, reset, preset and OR rows, the
// register bypass of combinational cells, and the fuse maps another open assembler
// writes for the same designs (its test cases under testdata/galette/, MIT licence,
// see the LICENSE there; the sources are written here in this program's language).

#include <gtest/gtest.h>

#include <string>

#include "support/compile_fixture.h"

namespace {

using support::compileText;
using support::CompileRun;

constexpr int kFuses = 3274;

std::string fuseList(const CompileRun& run) {
  std::string text;
  for (int n = 0; n < kFuses; ++n) text += static_cast<char>(run.state->fuses()[n]);
  return text;
}

std::string row(const CompileRun& run, int fuse) { return fuseList(run).substr(static_cast<size_t>(fuse), 40); }

// A JEDEC file's fuse list from its L fields ("*L0640 1111...").
std::string readFuseList(const std::string& text) {
  std::string fuses(kFuses, '0');
  size_t at = 0;
  while ((at = text.find("L", at)) != std::string::npos) {
    if (at > 0 && text[at - 1] != '*' && text[at - 1] != '\n') {
      ++at;
      continue;
    }
    size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at + 1) {
      ++at;
      continue;
    }
    size_t fuse = std::stoul(text.substr(at + 1, end - at - 1));
    for (at = end; at < text.size() && text[at] != '*'; ++at) {
      if (text[at] == '0' || text[at] == '1') {
        if (fuse < fuses.size()) fuses[fuse] = text[at];
        ++fuse;
      }
    }
  }
  return fuses;
}

const char kPins[] =
    "DEVICE GAL20RA10; SIGNATURE CombTest;\n"
    "PIN 1 = PL; PIN 2 = I0; PIN 3 = I1; PIN 4 = I2; PIN 5 = I3; PIN 6 = I4; PIN 7 = I5; PIN 8 = I6;\n"
    "PIN 9 = I7; PIN 10 = I8; PIN 11 = CLOCK; PIN 13 = OE;\n"
    "PIN 14 = O0; PIN 15 = O1; PIN 16 = O2; PIN 17 = O3; PIN 18 = O4; PIN 19 = O5; PIN 20 = O6; PIN 21 = O7;\n";

struct PeerCase {
  const char* jedec;
  const char* equations;
};

// The peer's four designs; ".R" is written .D, ".CLK" .CK, ".ARST" .RS, ".APRST" .PR,
// ".E" .OE, and a ".T" output a plain one.
const PeerCase kPeerCases[] = {
    {"GAL20RA10_combinatorial.jed",
     "O0 = I0 & I1;\nO1 = I2 | I3;\nO2 = I4 & !I5 | !I4 & I5;\nO3 = I0 & I1 & I2 & I3 & I4 & I5;\n"
     "!O4 = I0 | I1 | I2 | I3;\n!O5 = !I7 | I8;\nO6 = I6;\nO7 = I7;\n"},
    {"GAL20RA10_reg.jed",
     "O0.D = I0 & I1; O0.CK = CLOCK;\nO1.D = I2 | I3; O1.CK = CLOCK;\n"
     "O2.D = I4 & !I5 | !I4 & I5; O2.CK = CLOCK;\nO3.D = I0 & I1 & I2 & I3 & I4 & I5; O3.CK = CLOCK;\n"
     "!O4.D = I0 | I1 | I2 | I3; O4.CK = CLOCK;\n!O5.D = !I7 | I8; O5.CK = CLOCK;\n"
     "O6.D = I6; O6.CK = CLOCK & O6;\nO7.D = I7; O7.CK = !CLOCK;\n"},
    {"GAL20RA10_rst.jed",
     "O0.D = I0 & I1; O0.CK = CLOCK;\nO1.D = I2 | I3; O1.CK = CLOCK;\n"
     "O2.D = I4 & !I5 | !I4 & I5; O2.CK = CLOCK;\nO3.D = I0 & I1 & I2 & I3 & I4 & I5; O3.CK = CLOCK;\n"
     "!O4.D = I0 | I1 | I2 | I3; O4.CK = CLOCK;\n"
     "!O5.D = !I7 | I8; O5.CK = CLOCK; O5.RS = I0; O5.PR = I1;\n"
     "O6.D = I6; O6.CK = CLOCK & O6; O6.RS = I0 & I1;\n"
     "O7.D = I7; O7.CK = !CLOCK; O7.PR = I1 & I2;\n"},
    // The peer's tri-state design leaves pins 2, 9-11, 14 and 20-23 unconnected and
    // names the others one lower; the pin numbers are what counts.
    {"GAL20RA10_tri.jed",
     "O1 = I1 & I2;\nO2 = I3 | I4;\nO3 = I5 & !I6 | !I5 & I6;\n"
     "O4 = I1 & I2 & I3 & I4 & I5 & I6;\nO4.OE = I1 & O2;\n!O5 = I1 | I2 | I3 | I4;\n"},
};

TEST(AsyncCellsTest, PeerDesignsGiveThePeersFuseMaps) {
  for (const PeerCase& peer : kPeerCases) {
    SCOPED_TRACE(peer.jedec);
    const std::string expected =
        readFuseList(support::readFile(std::string(ARDGAL_FITTING_TESTDATA) + "/galette/" + peer.jedec));
    auto run = compileText(std::string(kPins) + peer.equations);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    const std::string got = fuseList(*run);
    for (int r = 0; r < 80; ++r) EXPECT_EQ(got.substr(40u * r, 40), expected.substr(40u * r, 40)) << "row " << r;
    EXPECT_EQ(got.substr(3200, 10), expected.substr(3200, 10)) << "polarity";
    // The signature is the peer's "CombTest" upper-cased, as this language reads it.
    std::string signature;
    for (const unsigned char c : std::string("COMBTEST"))
      for (int bit = 7; bit >= 0; --bit) signature += ((c >> bit) & 1) != 0 ? '1' : '0';
    EXPECT_EQ(got.substr(3210), signature);
  }
}

// Every row kind of one cell (pin 23, rows 0-7), and the cells beside it.
TEST(AsyncCellsTest, RowsOfEachCellKind) {
  const std::string ones(40, '1'), zeros(40, '0');
  auto run = compileText(
      "DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 23 = Q; PIN 22 = Y; PIN 21 = Z; PIN 20 = IN;\n"
      "Q.D = A & !B | C | Q; Q.CK = !A; Q.RS = B & C; Q.PR = VCC; Q.OE = IN;\n"
      "!Y = A;\n"
      "Z.D = B; Z.CK = A & B;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  auto with = [&](std::initializer_list<int> zeroAt) {
    std::string r = ones;
    for (const int c : zeroAt) r[static_cast<size_t>(c)] = '0';
    return r;
  };
  // Q: enable IN (column 14), clock !A, reset B & C, preset VCC, then its three terms.
  EXPECT_EQ(row(*run, 0), with({14}));
  EXPECT_EQ(row(*run, 40), with({1}));
  EXPECT_EQ(row(*run, 80), with({4, 8}));
  EXPECT_EQ(row(*run, 120), ones);
  EXPECT_EQ(row(*run, 160), with({0, 5}));
  EXPECT_EQ(row(*run, 200), with({8}));
  EXPECT_EQ(row(*run, 240), with({2}));
  EXPECT_EQ(row(*run, 280), zeros);
  // Y: combinational, so always enabled with the bypass: no clock, reset and preset true.
  EXPECT_EQ(row(*run, 320), ones);
  EXPECT_EQ(row(*run, 360), zeros);
  EXPECT_EQ(row(*run, 400), ones);
  EXPECT_EQ(row(*run, 440), ones);
  EXPECT_EQ(row(*run, 480), with({0}));
  // Z: registered without reset and preset, whose rows stay never active.
  EXPECT_EQ(row(*run, 640), ones);
  EXPECT_EQ(row(*run, 680), with({0, 4}));
  EXPECT_EQ(row(*run, 720), zeros);
  EXPECT_EQ(row(*run, 760), zeros);
  // IN (pin 20) and every other cell without an equation: all rows '0', polarity '0'.
  const std::string got = fuseList(*run);
  EXPECT_EQ(got.substr(960, 3200 - 960), std::string(3200 - 960, '0'));
  EXPECT_EQ(got.substr(3200, 10), "1010000000");
}

struct Refused {
  const char* equations;
  const char* message;
};

TEST(AsyncCellsTest, MisusesAreRefusedWithTheirLine) {
  const Refused cases[] = {
      {"Q.D = A;\n", "\nRegistered output Q.D has no clock equation (.CK)\nIn equation beginning on line number 3"},
      {"Q = A;\nQ.CK = B;\n", "\nQ.CK is allowed only on an output written with .D\nIn equation beginning on line number 4"},
      {"Q = A;\nQ.RS = B;\n", "\nQ.RS is allowed only on an output written with .D\nIn equation beginning on line number 4"},
      {"Q.PR = B;\n", "\nQ.PR is allowed only on an output written with .D\nIn equation beginning on line number 3"},
      {"Q.OE = B;\n", "\nQ.OE has no output equation for its pin\nIn equation beginning on line number 3"},
      {"Q.D = A; Q.CK = B;\nQ = B;\n", "\nConflicting use of pin\nIn equation beginning on line number 4"},
      {"Q.D = A; Q.CK = A | B;\n", "\n Too many product terms in equation for output  Q.CK"},
      {"Q = A | B | C | !A & !B | !C & B;\n", "\n Too many product terms in equation for output  Q"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.equations);
    auto run = compileText(std::string("DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 23 = Q;\n") +
                           c.equations);
    EXPECT_FALSE(run->outcome.jedecAvailable);
    EXPECT_EQ(run->messages(), c.message);
  }
}

// Pins 1 (/PL) and 13 (/OE) may be declared but have no column and no rows.
TEST(AsyncCellsTest, PreloadAndEnablePinsCannotBeUsed) {
  for (const char* equation : {"Q = PL;\n", "Q = A & OE;\n", "PL = A;\n", "OE = A;\n"}) {
    SCOPED_TRACE(equation);
    auto run = compileText(std::string("DEVICE GAL20RA10;\nPIN 1 = PL; PIN 2 = A; PIN 13 = OE; PIN 23 = Q;\n") +
                           equation);
    EXPECT_FALSE(run->outcome.syntaxOk);
  }
}

}  // namespace
