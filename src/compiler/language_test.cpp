// The source language's larger constructs (XOR, constants, intermediate names, FIELD
// groups with values and ranges, active-low declarations, TABLEs): each design compiles
// to a fuse map that computes the plain equations written out beside it, as the test
// oracle decodes the fuses and reads those equations, and the proof agrees. A bad use
// is one message at its line, exit without a fuse map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prove/prove.h"
#include "support/chip_oracle.h"
#include "support/compile_fixture.h"

namespace {

namespace oracle = support::oracle;

const char* const kPins =
    "DEVICE GAL16V8;\n"
    "PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\n"
    "PIN 19 = X; PIN 18 = Y; PIN 17 = Z;\n";
const char* const kAddressPins =
    "DEVICE GAL16V8;\n"
    "PIN 2 = A15; PIN 3 = A14; PIN 4 = A13; PIN 5 = A12; PIN 6 = A11;\n"
    "PIN 19 = X; PIN 18 = Y;\n";

struct Equivalence {
  std::string design;  // the source with the new constructs
  std::string plain;   // the same logic in plain equations
};

std::string fusesOf(const core::CompileState& state) { return prove::fuseString(state); }

void expectEquivalent(const Equivalence& c) {
  SCOPED_TRACE(c.design);
  auto run = support::compileText(c.design);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  const oracle::Source plain = oracle::readSource(c.plain);
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  const auto device = oracle::deviceNamed(plain.device);
  ASSERT_TRUE(device.has_value());
  const auto chip = oracle::decode(*device, fusesOf(*run->state));
  ASSERT_TRUE(chip.has_value());
  oracle::Comparison comparison(plain);
  EXPECT_EQ(comparison.difference(*chip), "");
  // The proof reads the constructs itself and finds the fuse map right.
  const prove::Proof proof = prove::proveFuseMap(*run->state, c.design);
  for (const prove::Finding& f : proof.errors) ADD_FAILURE() << "proof: line " << f.line << ": " << f.text;
  for (const prove::Finding& f : proof.differences) ADD_FAILURE() << "proof: line " << f.line << ": " << f.text;
}

void expectAll(const std::vector<Equivalence>& cases) {
  for (const Equivalence& c : cases) expectEquivalent(c);
}

std::string pins(const std::string& rest) { return kPins + rest; }
std::string address(const std::string& rest) { return kAddressPins + rest; }

TEST(LanguageTest, XorBindsBetweenAndAndOr) {
  expectAll({
      {pins("X = A ^ B;"), pins("X = A & !B | !A & B;")},
      {pins("X = A ^ B ^ C ^ D;"),
       pins("X = A & !B & !C & !D | !A & B & !C & !D | !A & !B & C & !D | !A & !B & !C & D |"
            " A & B & C & !D | A & B & !C & D | A & !B & C & D | !A & B & C & D;")},
      {pins("X = A & B ^ C | D;"), pins("X = A & B & !C | !A & C | !B & C | D;")},
      {pins("X = A ^ B & C;"), pins("X = A & !B | A & !C | !A & B & C;")},
      {pins("X = !(A ^ B);"), pins("X = A & B | !A & !B;")},
      {pins("X = A ^ !(!B);"), pins("X = A & !B | !A & B;")},
      {pins("X = (A | B) ^ !C;"), pins("X = A & C | B & C | !A & !B & !C;")},
  });
}

TEST(LanguageTest, ConstantsFoldAway) {
  expectAll({
      {pins("X = 1;"), pins("X = VCC;")},
      {pins("X = 0;"), pins("X = GND;")},
      {pins("!X = 1;"), pins("!X = VCC;")},
      {pins("X = A & VCC | B & 0;"), pins("X = A;")},
      {pins("X = B | GND;"), pins("X = B;")},
      {pins("X = A | 1;"), pins("X = VCC;")},
      {pins("X = A ^ 1;"), pins("X = !A;")},
      {pins("X = !(A & !VCC);"), pins("X = VCC;")},
      // Declared names keep their meaning: a pin named 1 is that pin.
      {"DEVICE GAL16V8; PIN 2 = 1; PIN 3 = 0; PIN 19 = X; X = 1 & !0;",
       "DEVICE GAL16V8; PIN 2 = P1; PIN 3 = P0; PIN 19 = X; X = P1 & !P0;"},
  });
}

TEST(LanguageTest, IntermediateNamesAreSubstituted) {
  expectAll({
      {pins("X = T | C;\nT = A & B;"), pins("X = A & B | C;")},
      {pins("T = A & B;\nX = !T;\nY = T & C;"), pins("X = !A | !B;\nY = A & B & C;")},
      {pins("!N = A;\nX = N & B;"), pins("X = !A & B;")},
      {pins("U = T ^ C;\nT = A | B;\nX = U;\nY = !U & D;"),
       pins("X = A & !C | B & !C | !A & !B & C;\nY = A & C & D | B & C & D | !A & !B & !C & D;")},
  });
}

TEST(LanguageTest, GroupValuesAndRanges) {
  expectAll({
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[8000..BFFF];"), address("X = A15 & !A14;")},
      {address("FIELD ADDR = [A12..A15];\nX = ADDR:[8000..BFFF];"), address("X = A15 & !A14;")},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:C000;"), address("X = A15 & A14 & !A13 & !A12;")},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[0000..5FFF];"),
       address("X = !A15 & !A14 | !A15 & A14 & !A13;")},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[0000..FFFF];"), address("X = VCC;")},
      {address("FIELD ADDR = [A15..A12];\nX = !ADDR:[8000..BFFF];"), address("X = !A15 | A14;")},
      {address("FIELD ADDR = [A15..A11];\nX = ADDR:[2800..47FF];"),
       address("X = !A15 & !A14 & A13 & !A12 & A11 | !A15 & !A14 & A13 & A12 | !A15 & A14 & !A13 & !A12 & !A11;")},
      // A list, most significant first, numbered from 0 at the right; values in three bases.
      {pins("FIELD G = [A, B, C];\nX = G:5;\nY = G:0b110;\nZ = G:0d3;"),
       pins("X = A & !B & C;\nY = A & B & !C;\nZ = !A & B & C;")},
      {pins("FIELD G = [A, B, C];\nX = G:[2..5] & D;"), pins("X = !A & B & D | A & !B & D;")},
      // A group may be declared after its use.
      {pins("X = G:1;\nFIELD G = [A, B];"), pins("X = !A & B;")},
  });
}

TEST(LanguageTest, ActiveLowDeclarations) {
  expectAll({
      {"DEVICE GAL16V8; PIN 2 = A; PIN 3 = B; PIN 19 = !CS;\nCS = A & B;",
       "DEVICE GAL16V8; PIN 2 = A; PIN 3 = B; PIN 19 = CS;\n!CS = A & B;"},
      {"DEVICE GAL16V8; PIN 2 = !RD; PIN 3 = B; PIN 19 = X;\nX = RD & B;",
       "DEVICE GAL16V8; PIN 2 = RD; PIN 3 = B; PIN 19 = X;\nX = !RD & B;"},
      {"DEVICE GAL16V8; PIN 2 = !RD; PIN 3 = B; PIN 17 = !CS; PIN 16 = Y;\n!CS = !RD;\nY = CS | B;",
       "DEVICE GAL16V8; PIN 2 = RD; PIN 3 = B; PIN 17 = CS; PIN 16 = Y;\nCS = RD;\nY = !CS | B;"},
      {"DEVICE GAL16V8; PIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 19 = !Q;\nQ.D = A & !Q;",
       "DEVICE GAL16V8; PIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 19 = Q;\n!Q.D = A & Q;"},
      {"DEVICE GAL16V8; PIN 2 = A; PIN 3 = B; PIN 4 = !C; PIN 19 = X;\nFIELD G = [A, B, C];\nX = G:1;",
       "DEVICE GAL16V8; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X;\nX = !A & !B & !C;"},
  });
}

TEST(LanguageTest, TruthTables) {
  expectAll({
      {pins("TABLE [A, B] => [X, Y] {\n  0 => 1;\n  1 => 2;\n  3 => 3;\n}"),
       pins("X = !A & B | A & B;\nY = !A & !B | A & B;")},
      {pins("FIELD IN = [A, B];\nFIELD OUT = [X, Y, Z];\nTABLE IN => OUT { 0 => 4; 2 => 1; }"),
       pins("X = !A & !B;\nY = GND;\nZ = A & !B;")},
      // Values are numbers even where a pin has the same name: D is 13.
      {pins("TABLE [D, C, B, A] => [X] { D => 1; }"), pins("X = D & C & !B & A;")},
      {"DEVICE GAL16V8; PIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 3 = B; PIN 19 = Q1; PIN 18 = Q0;\n"
       "TABLE [A, B] => [Q1.D, Q0.D] { 1 => 3; 2 => 1; }",
       "DEVICE GAL16V8; PIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 3 = B; PIN 19 = Q1; PIN 18 = Q0;\n"
       "Q1.D = !A & B;\nQ0.D = !A & B | A & !B;"},
  });
}

// Plain equations before, between and after the rewritten ones, and comments over lines,
// leave every rewrite at its own statement (the compile's model drops plain equations).
TEST(LanguageTest, PlainEquationsBesideTheConstructsStayAsWritten) {
  expectAll({
      {pins("Y = A & B;\n/* plain,\n then */ X = A ^ B;\nZ = C | !D; /* last */"),
       pins("Y = A & B;\nX = A & !B | !A & B;\nZ = C | !D;")},
      {pins("Y = C & D;\nT = A & E;\nZ = !C;\nX = T | 0;\nY.OE = A;"),
       pins("Y = C & D;\nZ = !C;\nX = A & E;\nY.OE = A;")},
      {pins("Y = A;\nTABLE [A, B] => [X] { 0 => 1; 3 => 1; }\nZ = B & C;\n"),
       pins("Y = A;\nX = !A & !B | A & B;\nZ = B & C;")},
  });
}

// The same constructs on the GAL22V10: registers, their enables, the chip-wide reset and
// preset, an active-low registered output.
TEST(LanguageTest, ConstructsOnTheGal22V10) {
  const std::string head =
      "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 23 = Q; PIN 22 = Y;\n"
      "NODE 25 = AR; NODE 26 = SP;\n";
  const std::string low =
      "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 23 = Q; PIN 22 = !Y;\n"
      "NODE 25 = AR; NODE 26 = SP;\n";
  expectAll({
      {low + "T = A ^ B;\nQ.D = T & !Q;\nQ.OE = 1;\nY = T | C;\nY.OE = B & 1;\nAR = 0;\nSP = C & !U;\nU = !A | B;",
       head + "Q.D = A & !B & !Q | !A & B & !Q;\nQ.OE = VCC;\n!Y = A & !B | !A & B | C;\nY.OE = B;\nAR = GND;\n"
              "SP = A & !B & C;"},
      {head + "FIELD S = [A, B, C];\nQ.D = S:[3..6];\nTABLE S => [Y] { 0 => 1; 7 => 1; }",
       head + "Q.D = !A & B & C | A & !B | A & B & !C;\nY = !A & !B & !C | A & B & C;"},
  });
}

// The plain form of an equation is bounded: an XOR chain that would grow without end is
// refused at once (each XOR lowers its left operand twice, so the work doubled with every
// link), and the bound is each equation's own, so large but folded equations before it
// take none of it.
TEST(LanguageTest, ExpansionIsBoundedPerEquation) {
  std::string chain = "A";
  for (int k = 0; k < 60; ++k) chain += k % 2 == 0 ? " ^ B" : " ^ C";
  std::string groups = "G:[1..1E]";
  for (int k = 0; k < 40; ++k) groups += " ^ G:[1..1E]";
  for (const std::string& rhs : {chain, groups}) {
    auto run = support::compileText(pins("FIELD G = [A, B, C, D, E];\nX = " + rhs + ";"));
    EXPECT_FALSE(run->outcome.jedecAvailable);
    EXPECT_EQ(run->messages(), "\n Equation for X too large after expansion on line #5");
  }
  // Each use of T builds some 100000 nodes that "& 0" folds away.
  std::string wide = "A";
  for (int k = 0; k < 14; ++k) wide += std::string(" ^ ") + "ABCDE"[k % 5];
  expectEquivalent({pins("T = (" + wide + ") & 0;\nX = T | A;\nY = T | B;\nZ = T | C;"),
                    pins("X = A;\nY = B;\nZ = C;")});
}

// A range becomes few products: one for an aligned range, the fewest for a small group.
TEST(LanguageTest, RangesBecomeFewProducts) {
  struct Range {
    std::string design;
    int products;
  };
  const std::vector<Range> cases = {
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[8000..BFFF];"), 1},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[0000..5FFF];"), 2},
      {pins("FIELD G = [A, B, C];\nX = G:[1..6];"), 3},
      {pins("FIELD G = [A, B, C, D];\nX = G:[1..E];"), 4},
  };
  for (const Range& c : cases) {
    SCOPED_TRACE(c.design);
    auto run = support::compileText(c.design);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    ASSERT_FALSE(run->state->outputSums.empty());
    EXPECT_EQ(run->state->outputSums.front().terms, c.products);
    const prove::Proof proof = prove::proveFuseMap(*run->state, c.design);
    EXPECT_TRUE(proof.matches());
  }
}

// What was a name before keeps being one: brackets, colons and the new keywords.
TEST(LanguageTest, DeclaredNamesKeepTheirMeaning) {
  expectAll({
      {"DEVICE GAL16V8; PIN 2 = D[0]; PIN 3 = BUS:0; PIN 4 = FIELD; PIN 5 = TABLE; PIN 19 = X; PIN 18 = Y;\n"
       "X = D[0] & BUS:0;\nY = FIELD | TABLE;",
       "DEVICE GAL16V8; PIN 2 = D0; PIN 3 = BUS0; PIN 4 = F; PIN 5 = T; PIN 19 = X; PIN 18 = Y;\n"
       "X = D0 & BUS0;\nY = F | T;"},
      {"DEVICE GAL16V8; PIN 2 = A; PIN 19 = FIELD; PIN 18 = TABLE;\nFIELD = A;\nTABLE = !A;",
       "DEVICE GAL16V8; PIN 2 = A; PIN 19 = F; PIN 18 = T;\nF = A;\nT = !A;"},
  });
}

// The proof tells such a design from one whose logic differs a little: its own reading of
// the constructs is what it compares the chip with.
TEST(LanguageTest, TheProofFindsADifferentDesign) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {pins("X = A ^ B ^ C;"), pins("X = A ^ B ^ !C;")},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[8000..BFFF];"),
       address("FIELD ADDR = [A15..A12];\nX = ADDR:[8000..CFFF];")},
      {"DEVICE GAL16V8; PIN 2 = A; PIN 19 = !CS;\nCS = A;", "DEVICE GAL16V8; PIN 2 = A; PIN 19 = CS;\nCS = A;"},
      {pins("TABLE [A, B] => [X, Y] { 0 => 1; 1 => 2; 3 => 3; }"),
       pins("TABLE [A, B] => [X, Y] { 0 => 1; 2 => 2; 3 => 3; }")},
      {pins("T = A & B;\nX = T | C;"), pins("T = A | B;\nX = T | C;")},
  };
  for (const auto& [design, other] : cases) {
    SCOPED_TRACE(design);
    auto run = support::compileText(design);
    auto wrong = support::compileText(other);
    ASSERT_TRUE(run->outcome.jedecAvailable && wrong->outcome.jedecAvailable);
    std::string error;
    const auto chip = prove::compiledChip(*wrong->state, &error);
    ASSERT_TRUE(chip.has_value()) << error;
    const prove::Proof proof = prove::proveChip(*run->state, design, *chip);
    EXPECT_TRUE(proof.errors.empty());
    EXPECT_FALSE(proof.differences.empty());
  }
}

struct Fault {
  std::string source;
  std::string message;  // the message file, line breaks as "\n"
  int line;             // where the message stands: line, column and the word there
  int column;
  std::string word;
};

TEST(LanguageTest, BadUsesGiveOneMessageAtTheWordAndNoFuseMap) {
  const std::vector<Fault> cases = {
      {pins("FIELD G = [A, Q];\nX = G:1;"), "\n Group G names Q, which is no declared pin or node on line #4", 4, 15, "Q"},
      // A plain equation naming the broken group keeps the group's message, alone or after
      // a rewritten one.
      {pins("FIELD G = [A, Q];\nX = G & A;"), "\n Group G names Q, which is no declared pin or node on line #4", 4, 15, "Q"},
      {pins("FIELD G = [A, Q];\nX = G:1;\nY = G & A;"), "\n Group G names Q, which is no declared pin or node on line #4", 4, 15,
       "Q"},
      {pins("FIELD G = [A, B];\nX = G:4;"), "\n Value 4 does not fit the group G on line #5", 5, 7, "4"},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:8;"), "\n Value 8 does not fit the group ADDR on line #5", 5, 10, "8"},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[C000..8FFF];"),
       "\n Range [C000..8FFF] of the group ADDR is empty on line #5", 5, 11, "C000"},
      // A range over A15..A12 is of whole values of the group: it is not widened to them.
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[8001..8FFF];"),
       "\n Range start 8001 does not fit the group ADDR: under its names' bits it must be 0 on line #5", 5, 11, "8001"},
      {address("FIELD ADDR = [A15..A12];\nX = ADDR:[8000..B000];"),
       "\n Range end B000 does not fit the group ADDR: under its names' bits it must be all 1 on line #5", 5, 17,
       "B000"},
      {pins("FIELD G = [A, B];\nX = G:12Q;"), "\n Invalid value 12Q on line #5", 5, 7, "12Q"},
      {pins("FIELD G = [A, B];\nX = G:[1 2];"), "\n .. expected in range on line #5", 5, 10, "2"},
      {pins("FIELD G = [A, B];\nFIELD G = [C, D];\nX = G:1;"), "\n FIELD G defined twice on line #5", 5, 7, "G"},
      {pins("FIELD A = [B, C];"), "\n FIELD A has the name of a pin or node on line #4", 4, 7, "A"},
      {pins("FIELD G = [A, B, A];"), "\n Group G names A twice on line #4", 4, 18, "A"},
      {pins("FIELD G = [A1..B3];"), "\n Range A1..B3 needs names that differ only in their trailing number on line #4", 4, 12,
       "A1"},
      {pins("FIELD G = [A B];"), "\n ] or , expected in group on line #4", 4, 14, "B"},
      // A missing ";" stands just after the statement that lacks it.
      {pins("FIELD G = [A, B]\nX = G:1;"), "\n ; expected after the group of FIELD G on line #4", 4, 17, ""},
      {pins("FIELD G = [A, B];\nG = A;\nX = G;"), "\n FIELD G cannot be assigned on line #5", 5, 1, "G"},
      {pins("T = U & A;\nU = T | B;\nX = T;"), "\n Intermediate names form a cycle: T, U, T on line #4", 4, 1, "T"},
      {pins("T = A;\nT = B;\nX = T;"), "\n Intermediate name T defined twice on line #5", 5, 1, "T"},
      {pins("TABLE [A, B] => [X] {\n 1 => 1;\n 1 => 0;\n}"), "\n Row 1 listed twice in the table on line #6", 6, 2, "1"},
      {pins("TABLE [A, B] => [X] { 4 => 1; }"), "\n Value 4 does not fit the group [A, B] on line #4", 4, 23, "4"},
      {pins("TABLE [A, B] => [X] { 1 => 2; }"), "\n Value 2 does not fit the group [X] on line #4", 4, 28, "2"},
      {pins("TABLE [A, Q] => [X] { 1 => 1; }"), "\n Group [A, Q] names Q, which is no declared pin or node on line #4", 4, 11,
       "Q"},
      {pins("TABLE [A, B] => [X] { 1 => 1;\n"), "\n TABLE without closing } on line #4", 4, 1, "TABLE"},
      {pins("TABLE [A, B] [X] { 1 => 1; }"), "\n => expected after the inputs of TABLE on line #4", 4, 14, "["},
      {pins("TABLE [A, B] => [X] { 1 1; }"), "\n => expected in table row on line #4", 4, 25, "1"},
      {pins("TABLE [A, B] => [X] { 1 => 1 }"), "\n ; expected after table row on line #4", 4, 29, ""},
      // Faults of a plain equation's kind read as the syntax check names them.
      {pins("X = A ^ ;"), "\nPin name expected befor equation end in equation on line #4", 4, 9, ""},
      {pins("X = A ^ Q;"), "\n Invalid operator or pin name in equation on line #4", 4, 9, "Q"},
      {pins("X = A ^ | B;"), "\nPin name expected befor operator in equation on line #4", 4, 9, ""},
      {pins("X = A ^ B C;"), "\nOperator expected befor PIN name in equation on line #4", 4, 11, "C"},
      {pins("X = (A ^ B;"), "\n Unequal number of parenthesis in equation on line #4", 4, 5, ""},
      {pins("X = A ^ !!B;"), "\nUnexpected ! in equation on line #4", 4, 9, ""},
      {pins("X = A ^ B !& C;"), "\nUnexpected ! in equation on line #4", 4, 11, ""},
      {pins("X = A ^ B);"), "\n Unequal number of parenthesis in equation on line #4", 4, 10, ""},
      // A typo on a left side is not an intermediate name: nothing reads it.
      {pins("XX = A & B;"), "\n Invalid assignment statement or assignment to undefined pin on line #4", 4, 1, "XX"},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.source);
    auto run = support::compileText(c.source);
    EXPECT_FALSE(run->outcome.syntaxOk);
    EXPECT_FALSE(run->outcome.jedecAvailable);
    std::string messages;
    for (const char ch : run->messages())
      if (ch != '\r') messages += ch;
    EXPECT_EQ(messages, c.message);
    ASSERT_EQ(run->recorded.diagnostics.size(), 1u);
    const core::Diagnostic& d = run->recorded.diagnostics.front();
    const auto place = d.place();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->line, c.line);
    EXPECT_EQ(place->column, c.column);
    EXPECT_EQ(d.word, c.word);
  }
}

}  // namespace
