// The dialect reader: which sources it takes, what it writes for them, the place of
// every error, and the map of the written words back to the source.

#include "dialect/dialect.h"

#include <gtest/gtest.h>

#include <string>

namespace dialect {
namespace {

// Runs isDialectSource and translate on sources held as strings. The object translate returns
// carries the chip, signature, written text and errors, and its original() leads a written place
// back to the source. Tests of good sources assert ok() before they look at the rest, and tests of
// bad ones assert a failure before they read the first error. Places are a line and a column
// counted from 1, and the written text keeps the source's line breaks, so line numbers agree on
// both sides.
TEST(DialectTest, TheFirstLineNamesTheChipAndNoDeviceStatementFollows) {
  const struct {
    const char* text;
    bool dialect;
  } cases[] = {
      {"GAL16V8\nsig\n", true},
      {"GAL22V10 ; comment\n", true},
      {"gal20v8\tdecoder of the board\n", true},
      {"GAL16V8", true},
      {"GAL16V8;x\n", true},
      {"GAL16V8x\nsig\n", false},       // another word
      {"GAL42V13\nsig\n", false},       // no chip of the table
      {" GAL16V8\nsig\n", false},       // the name must begin the line
      {"/* GAL16V8 */\nDEVICE GAL16V8;\n", false},
      {"GAL16V8\nDEVICE GAL16V8;\n", false},            // a source of ardgal's language after all
      {"GAL16V8\n; the device /* x */ is used\n", true},  // "device" in a comment is no statement
      {"DEVICE GAL16V8;\nPIN 2 = A;\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDialectSource(c.text), c.dialect) << c.text;
}

const char* kDesign =
    "GAL16V8 ; a decoder\n"
    "Dec1 ; rev 1\n"
    "\n"
    "Clock I0    /I1   I2    I3    I4    I5    NC    NC   GND ; inputs\n"
    "/OE   O0    O1    O2    O3    O4    I6    NC    NC   VCC\n"
    "\n"
    "O0 = I0 * I1\n"
    "O1.T = I2 + /I3 +\n"
    "       I6\n"
    "O1.E = I0\n"
    "/O2 = I4 & !I5\n"
    "    # /I4 * I5 ; xor\n"
    "O3.R = OE * /I1\n"
    "DESCRIPTION\n"
    "Some */ text.\n";

// Names of active-low pins change sign: 'OE * /I1' becomes '!OE & I1', since a bare OE means a low
// pin and the slash on I1 cancels the one in its pin line. O1.T loses its suffix, but two blanks
// fill the gap and '=' keeps its column. NC, GND and VCC get no PIN declaration.
TEST(DialectTest, WritesTheEquivalentSourceLineForLine) {
  const Translation t = translate(kDesign);
  // The text after << is evaluated only on failure, so front() is not called on the empty error
  // list of a good translation.
  ASSERT_TRUE(t.ok()) << t.errors.front().text;
  EXPECT_EQ(t.chip, "GAL16V8");
  EXPECT_EQ(t.signature, "Dec1");
  EXPECT_EQ(t.text,
            "DEVICE GAL16V8; /* a decoder*/\n"
            "SIGNATURE Dec1; /* ardgal's language reads it back upper-cased: DEC1 */ /* rev 1*/\n"
            "\n"
            "PIN 1 = Clock; PIN 2 = I0; PIN 3 = I1; PIN 4 = I2; PIN 5 = I3; PIN 6 = I4; PIN 7 = I5; /* inputs*/\n"
            "PIN 11 = OE; PIN 12 = O0; PIN 13 = O1; PIN 14 = O2; PIN 15 = O3; PIN 16 = O4; PIN 17 = I6; /* active "
            "low, every use inverted: I1, OE */\n"
            "\n"
            "O0 = I0 & !I1;\n"
            "O1   = I2 | !I3 |\n"
            "       I6;\n"
            "O1.OE = I0;\n"
            "!O2 = I4 & !I5\n"
            "    | !I4 & I5; /* xor*/\n"
            "O3.D = !OE & I1;\n"
            "/*DESCRIPTION\n"
            "Some * / text.*/\n");
}

TEST(DialectTest, SignatureIsLineTwoUpToItsCommentCutToEightBytes) {
  const struct {
    const char* line2;
    const char* signature;
  } cases[] = {
      {"CombTest", "CombTest"}, {"Mode2 ; Checking", "Mode2"}, {"  abc  ", "abc"},
      {"", ""},                 {"LongerThan8", "LongerTh"}, {"; only a comment", ""},
  };
  for (const auto& c : cases) {
    const Translation t = translate(std::string("GAL16V8\n") + c.line2 +
                                    "\nA B C D E F G H I GND\nJ K L M N O P Q R VCC\n");
    ASSERT_TRUE(t.ok()) << c.line2 << ": " << t.errors.front().text;
    EXPECT_EQ(t.signature, c.signature) << c.line2;
  }
}

// 'Q1.E = /CS' turns into 'Q1.OE = CS' because the pin line already declares CS active low and the
// two inversions cancel. AR and SP have no pin, so they are declared as nodes 25 and 26 on the
// line of their equation, which keeps the line count.
TEST(DialectTest, ChipEquationsAndRegisteredEnablesOfTheTwentyTwoVTen) {
  const Translation t = translate(
      "GAL22V10\n\n"
      "CLK A B NC NC NC NC NC NC NC NC GND\n"
      "/CS Q1 Q2 NC NC NC NC NC NC NC NC VCC\n"
      "Q1.R = A\nQ1.E = /CS\n/Q2.R = Q1 * B\nAR = A * B\nSP = /B\n");
  ASSERT_TRUE(t.ok()) << t.errors.front().text;
  EXPECT_NE(t.text.find("Q1.D = A;\nQ1.OE = CS;\n!Q2.D = Q1 & B;\nNODE 25 = AR; AR = A & B;\nNODE 26 = SP; SP = !B;\n"),
            std::string::npos)
      << t.text;
}

// Each case: the lines after the pin lines of a GAL16V8 (or a whole source), and the
// place and words of the first error.
TEST(DialectTest, ErrorsNameTheirPlaceInTheSource) {
  const std::string pins16 = "GAL16V8\nSIG\nCLK A B C D E F NC NC GND\n/OE X Y Z NC NC NC NC NC VCC\n";
  const std::string pins22 = "GAL22V10\nSIG\nCLK A B C D E F NC NC NC NC GND\n/OE X Y Z NC NC NC NC NC NC NC VCC\n";
  const std::string pinsRa = "GAL20RA10\nSIG\n/PL A B C D E F G H I J GND\n/OE X Y Z NC NC NC NC NC NC NC VCC\n";
  const struct {
    // A std::string, not a const char* as in the other tables: many cases join a prefix and a tail
    // into a temporary, and a pointer into it would dangle.
    std::string source;
    // Something missing is placed by what came before it: 'A B C' ends in column 5 and its error
    // stands just past it, in column 6, while 'X = A *' is reported at the operator, column 7.
    int line, column;
    const char* words;
  } cases[] = {
      {"GAL16V9\n", 1, 1, "unknown chip"},
      {"GAL16V8\n", 1, 8, "signature line and the pin lines are missing"},
      {"GAL16V8\nSIG\nA B C\n", 3, 6, "after 3 of the 20 pin names"},
      {"GAL16V8\nSIG\nA B C D E F G H I GND\nJ K L M N O P Q R VCC S\n", 4, 23, "more than 20"},
      {"GAL16V8\nSIG\nA B C D E F G *H I GND\nJ K L M N O P Q R VCC\n", 3, 15, "found '*'"},
      {"GAL16V8\nSIG\nA B C D E F G / I GND\nJ K L M N O P Q R VCC\n", 3, 15, "'/' in the pin lines"},
      {"GAL16V8\nSIG\nA B C D E F G H.T I GND\nJ K L M N O P Q R VCC\n", 3, 15, "no suffix"},
      {"GAL16V8\nSIG\nA B C D E F G GND I GND\nJ K L M N O P Q R VCC\n", 3, 15, "GND is pin 10"},
      {"GAL16V8\nSIG\nA B C D E F G H I J\nK L M N O P Q R S VCC\n", 3, 19, "is GND"},
      {"GAL16V8\nSIG\nA B C D E F G H I /GND\nK L M N O P Q R S VCC\n", 3, 19, "active low"},
      {"GAL16V8\nSIG\nA B C D E F G H A GND\nK L M N O P Q R S VCC\n", 3, 17, "pin 1 and pin 9"},
      {"GAL16V8\nSIG\nA B C D E F G H a GND\nK L M N O P Q R S VCC\n", 3, 17, "pin 1 and pin 9"},
      {"GAL16V8\nSIG\nA B C D E F G H NAME GND\nK L M N O P Q R S VCC\n", 3, 17, "keyword"},
      {"GAL16V8\nSIG\nA B C D E F G H ABCDEFGHIJKLMNOPQ GND\nK L M N O P Q R S VCC\n", 3, 17, "longer than 16"},
      {pins22.substr(0, pins22.find("CLK")) + "CLK A B C D E F NC NC NC AR GND\n/OE X Y Z NC NC NC NC NC NC NC VCC\n", 3,
       26, "reserved"},
      {pins16 + "X = A\nW = B\n", 6, 1, "'W' is not a pin"},
      {pins16 + "X = A\nA = B\n", 6, 1, "pin 2 ('A') has no output cell"},
      {pins16 + "NC = A\n", 5, 1, "'NC' is no output"},
      {pins16 + "X.Q = A\n", 5, 1, "suffix .Q is not known"},
      {pins16 + "X. = A\n", 5, 1, "suffix is missing"},
      {pins16 + "X A\n", 5, 3, "expected '='"},
      {pins16 + "X\n", 5, 1, "'=' is missing"},
      {pins16 + "X =\n", 5, 3, "right side of '=' is missing"},
      {pins16 + "X = A *\n", 5, 7, "ends after an operator"},
      {pins16 + "X = A * + B\n", 5, 9, "expected a pin name, found '+'"},
      {pins16 + "X = A *\n  + B\n", 6, 3, "expected a pin name, found '+'"},
      {pins16 + "X = A B\n", 5, 7, "operator is missing"},
      {pins16 + "X = A ( B\n", 5, 7, "found '('"},
      {pins16 + "X = A.T\n", 5, 5, "suffix cannot stand on the right"},
      {pins16 + "X = NC\n", 5, 5, "NC is no signal"},
      {pins16 + "X = Q\n", 5, 5, "'Q' is not a pin"},
      {pins16 + "X = GND + A\n", 5, 5, "only stand alone"},
      {pins16 + "X = /VCC\n", 5, 5, "write GND"},
      {pins16 + "X = A\n/X = B\n", 6, 2, "more than one output equation"},
      {pins16 + "X.T = A\nX.E = A\nX.E = B\n", 7, 1, "more than one equation"},
      {pins16 + "X.T = A\nX.E = A + B\n", 6, 9, "one product, not 2"},
      {pins16 + "X.T = A\n/X.E = A\n", 6, 1, "cannot be inverted"},
      {pins16 + "X = A\nX.E = B\n", 6, 1, "needs X.T on the GAL16V8"},
      {pins16 + "X.R = A\nX.E = B\n", 6, 1, "needs X.T on the GAL16V8"},
      {pins16 + "X.E = B\n", 5, 1, "needs X.T"},
      {pins16 + "AR = A\n", 5, 1, "'AR' is not a pin"},
      {pins22 + "X.E = B\n", 5, 1, "needs X.T or X.R on the GAL22V10"},
      {pins22 + "AR.R = A\n", 5, 1, "AR takes no suffix"},
      {pins22 + "/AR = A\n", 5, 1, "AR cannot be inverted"},
      {pins22 + "SP = A + B\n", 5, 8, "one product, not 2"},
      {pins22 + "SP = A\nSP = B\n", 6, 1, "SP has more than one equation"},
      {pins22 + "X = A + SP\n", 5, 9, "SP cannot be read"},
      {pinsRa + "X.R = A\n", 5, 1, "'X.R' needs its clock equation X.CLK on the GAL20RA10"},
      {pinsRa + "/X.R = A\nX.E = B\nX.ARST = C\n", 5, 2, "needs its clock equation X.CLK"},
      {pinsRa + "X = A * PL\n", 5, 9, "'PL' is pin 1 of the GAL20RA10, its preload input"},
      {pinsRa + "X.T = A\nX.E = /OE\n", 6, 8, "'OE' is pin 13 of the GAL20RA10, its output enable"},
  };
  for (const auto& c : cases) {
    const Translation t = translate(c.source);
    ASSERT_FALSE(t.ok()) << c.source;
    const Error& e = t.errors.front();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(e.at, (Place{c.line, c.column})) << c.source << e.text;
    EXPECT_NE(e.text.find(c.words), std::string::npos) << c.source << e.text;
  }
}

TEST(DialectTest, EveryEquationIsCheckedAndTheErrorsComeInTheirOrder) {
  const Translation t = translate(
      "GAL16V8\nSIG\nCLK A B C D E F NC NC GND\n/OE X Y Z NC NC NC NC NC VCC\n"
      "X = Q\nY = A +\nZ = B\nZ.E = A\n");
  ASSERT_EQ(t.errors.size(), 3u);
  EXPECT_EQ(t.errors[0].at, (Place{5, 5}));
  EXPECT_EQ(t.errors[1].at, (Place{7, 3}));  // "Z" after "+" continues the equation of line 6
  EXPECT_EQ(t.errors[2].at, (Place{8, 1}));  // Z has no value equation of its own now
}

TEST(DialectTest, PlacesOfTheTranslationGoBackToTheSource) {
  const Translation t = translate(kDesign);
  ASSERT_TRUE(t.ok());
  // Line 11 reads "!O2 = I4 & !I5" for "/O2 = I4 & !I5"; line 12 "    | !I4 & I5;".
  EXPECT_EQ(t.original({11, 1}), (Place{11, 1}));
  EXPECT_EQ(t.original({11, 6}), (Place{11, 6}));
  EXPECT_EQ(t.original({12, 7}), (Place{12, 7}));
  // Line 13 reads "O3.D = !OE & I1;" for "O3.R = OE * /I1": the inverted OE came from "OE".
  EXPECT_EQ(t.original({13, 8}), (Place{13, 8}));
  EXPECT_EQ(t.original({13, 14}), (Place{13, 13}));
  // Pin declarations go back to the name in the pin lines.
  const size_t line4 = t.text.find("PIN 3 = I1;");
  // line4 is an offset in the text, not a line number. Subtracting the offset of the newline
  // before it gives the column of 'PIN', 28, and the eight characters of 'PIN 3 = ' lead to the
  // name in column 36.
  const int column = static_cast<int>(line4 - t.text.rfind('\n', line4)) + 8;
  EXPECT_EQ(t.original({4, column}), (Place{4, 13}));
  EXPECT_EQ(t.original({4, 2}).column, 0);  // "PIN" is no word of the source
  EXPECT_EQ(t.original({1, 1}), (Place{1, 1}));
}

}  // namespace
}  // namespace dialect
