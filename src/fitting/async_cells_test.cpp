// The GAL20RA10's fitting: each cell's enable, clock, reset, preset and OR rows, the
// register bypass of combinational cells, and what the chip cannot take. (The other
// open assembler's designs are compared in src/prove/async_cells_test.cpp.)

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
  const Refused cases[] = {
      {"Q = A;\n", ""},
      {"Q = PL;\n", "\n PL Is not a valid input for this device in equation on line #3"},
      {"Q = A & OE;\n", "\n OE Is not a valid input for this device in equation on line #3"},
      {"PL = A;\n", "\n Assignment not to output pin on line #3"},
      {"OE = A;\n", "\n Assignment not to output pin on line #3"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.equations);
    auto run = compileText(std::string("DEVICE GAL20RA10;\nPIN 1 = PL; PIN 2 = A; PIN 13 = OE; PIN 23 = Q;\n") +
                           c.equations);
    EXPECT_EQ(run->outcome.jedecAvailable, c.message[0] == '\0');
    EXPECT_EQ(run->messages(), c.message);
  }
}

}  // namespace
