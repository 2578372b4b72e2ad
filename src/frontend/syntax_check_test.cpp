// Tests of the syntax check: each message with its line, and the pin table it builds.

#include "frontend/syntax_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/syntax_fixture.h"
#include "frontend/tokenizer.h"

namespace frontend {
namespace {

using support::kFixtureDataBase;
using support::TestCompile;
using support::word20;

// One source and the complete text its check must produce. The messages are compared as a single
// string, so their order, their leading newlines and any extra message all count; an empty string
// stands for a clean check.
struct Case {
  std::string source;
  std::string messages;
};

// Each case gets its own TestCompile, so no pin table or message carries over from one source to
// the next. The failing source is printed with the mismatch, since many cases share one call.
void expectCases(const std::vector<Case>& cases, const std::string& dataBase = support::kDeviceDataBase) {
  for (const Case& c : cases) {
    TestCompile t(c.source, dataBase);
    const bool ok = t.checkSyntax();
    EXPECT_EQ(t.messages(), c.messages) << c.source;
    // The result must agree with the text: success exactly when nothing was reported. A text
    // containing "Warning" is the exception, as a warning is reported without failing the check.
    if (c.messages.find("Warning") == std::string::npos) {
      EXPECT_EQ(ok, c.messages.empty()) << c.source;
    } else {
      EXPECT_TRUE(ok) << c.source;
    }
  }
}

// A design in every style the 16V8 and 20V8 take: combinational, registered with
// register feedback, tristate outputs.
const char* const kCleanBody =
    "NAME  Counter ;\nTITLE Two bit counter;\nSIGNATURE ABC;\nREDUCE 2;\n"
    "PIN 1 = CLK; PIN 2 = A; pin 3 = b; NODE 4 = C /* third input */;\n"
    "BURIED 9 = EN;\n"
    "PIN 17 = Q0; PIN 18 = Q1; PIN 19 = Y;\n"
    "Q0.D = !Q0.Q & A;\nQ1.D = (Q0.Q & !Q1.Q) | (!Q0.Q & Q1.Q);\n"
    "!Y = A & b | !(C & EN);\nY.OE = EN;\nQ0.OE = VCC;\n";

// The same body must pass for all ten device names, so it may use only what each of them accepts.
// It also mixes letter case, puts a comment inside a declaration and places a blank before a
// semicolon.
TEST(SyntaxCheck, CleanSourcePassesForEveryDeviceName) {
  for (const char* device : {"GAL16V8", "GAL16V8A", "GAL16V8B", "GAL16V8D", "ATF16V8B", "ATF16V8C", "GAL20V8",
                             "GAL20V8A", "GAL20V8B", "ATF20V8B"}) {
    TestCompile t(std::string("DEVICE ") + device + ";\n" + kCleanBody);
    EXPECT_TRUE(t.checkSyntax()) << device << t.messages();
    EXPECT_EQ(t.messages(), "") << device;
    EXPECT_STREQ(t.state->deviceName, device);
    // Stored texts are upper-cased and lose the blanks after the keyword, but a blank before the
    // semicolon is kept: "NAME  Counter ;" becomes "COUNTER " with one trailing blank.
    EXPECT_STREQ(t.state->designName, "COUNTER ");
    EXPECT_STREQ(t.state->designTitle, "TWO BIT COUNTER");
    EXPECT_STREQ(t.state->signatureText, "ABC");
    EXPECT_TRUE(t.state->deviceFound);
    // A clean check shows nothing in the view; compare the missing data base below, which leaves a
    // line there.
    EXPECT_EQ(t.view.transcript, "");
  }
}

TEST(SyntaxCheck, PassOneStatementSeparators) {
  expectCases({
      {"X = A\nDEVICE GAL16V8;", "\n Missing ; Prior to Device statement on line #2"},
      {"DEVICE GAL16V8;\nTITLE T\nNAME N;\nSIGNATURE S\nSIGNATURE S;",
       "\n Missing ; Prior to Name statement on line #3\n Missing ; Prior to Signature statement on line #5"},
      {"DEVICE GAL16V8;\nTITLE T\nREDUCE 1;", "\n Missing ; Prior to Reduce statement on line #3"},
      {"DEVICE GAL16V8;\nNAME X PIN 2 = A;\n", "\n Missing ; Prior to Pin statement on line #2"},
      {"DEVICE GAL16V8;\nTITLE A = B;\n", "\n Missing ; Prior to assignment operator on line #2"},
      {"DEVICE GAL16V8;\nA B = C;\n", "\n Missing ; Prior to assignment operator on line #2"},
      {"DEVICE GAL16V8;\nPIN 2 = A B;\nPIN 3 = C\n;", "\n Invalid syntax in pin equation on line #2"},
      // The window of four tokens slides over the declaration's own tokens too.
      {"DEVICE GAL16V8;\nPIN 2 = A\nPIN 3 = B;\n",
       "\n Invalid syntax in pin equation on line #3\n Missing ; Prior to assignment operator on line #3"},
      {"DEVICE GAL16V8;\nPIN = A;\n", "\n Invalid syntax in pin equation on line #2"
                                       "\n Invalid syntax in pin equation on line #2"
                                       "\n Invalid syntax in pin equation on line #2"
                                       "\n Invalid syntax in pin equation on line #3"},
      // The end of the file inside a declaration: each missing token, no "Unexpected EOF".
      {"DEVICE GAL16V8;\nPIN 2 =", "\n Invalid syntax in pin equation on line #2"
                                    "\n Invalid syntax in pin equation on line #2"},
      {"DEVICE GAL16V8;\nPIN 19 = X;\nX = A\n", "\n Unexpected EOF on line #4"},
      {"DEVICE GAL16V8;\nPIN 19 = X;\nX \n", "\n Unexpected EOF on line #4"},
  });
}

// DEVICE may come last, and a "!" before the output name is accepted after a separator. "A & A;"
// has no "=", so it is not treated as an equation and gives no message, although A is an input.
TEST(SyntaxCheck, PassOneAcceptsAssignmentForms) {
  expectCases({
      {"PIN 19 = X; PIN 2 = A; X = A; DEVICE GAL16V8;", ""},
      {"DEVICE GAL16V8; TITLE T; PIN 19 = X; PIN 2 = A; !X = A;", ""},
      {"DEVICE GAL16V8; PIN 2 = A; A & A;", ""},
  });
}

TEST(SyntaxCheck, PassTwoDeclarations) {
  expectCases({
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 3 = A;", "\n Pin name used more than once on line #3"},
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 2 = B;\nPIN 2 = C;",
       "\n Pin number used more than once on line #3"
       "\n Pin number used more than once on line #4\n Pin number used more than once on line #4"},
      {"DEVICE GAL16V8;\nPIN 19 = X;\nPIN 2 = X.OE;", "\n Pin name used more than once on line #3"},
      {"DEVICE NOSUCH;\nPIN 2 = A;", "\n Can't find device NOSUCH on line #1"},
      {"DEVICE GAL16V8 ;", "\n Can't find device GAL16V8  on line #1"},
      {"DEVICE gal16v8;", ""},
      {"PIN 2 = A;\n", "\n Device not defined on line #2"},
      {"DEVICE GAL16V8; REDUCE 2; REDUCE ; REDUCE 12 ;", ""},
      {"DEVICE GAL16V8;\nREDUCE 2 3;\nREDUCE x;",
       "\n Non numeric characters found in REDUCE statement on line #2"
       "\n Non numeric characters found in REDUCE statement on line #3"},
      {"DEVICE NOSUCH; DEVICE GAL20V8;", "\n Can't find device NOSUCH on line #1"},
      // 25 and 31 index the entries of 16.D and 14.Q: refused, also before DEVICE.
      {"DEVICE GAL16V8;\nPIN 2 = A;\nPIN 25 = Y;\nY = A;", "\n Pin number names a function of another pin on line #3"},
      {"PIN 31 = Y;\nPIN 20 = P;\nDEVICE GAL16V8;", "\n Pin number names a function of another pin on line #1"},
      {"DEVICE GAL20V8;\nPIN 24 = P;\nPIN 1 = C;", ""},
  });
}

// Failure to open the data base does not end the check at once: the device is then also reported
// as not found, so two messages are expected, and the view gets a line of its own.
TEST(SyntaxCheck, MissingDataBaseIsReported) {
  TestCompile t("DEVICE GAL16V8;", "/nonexistent/ARVBASE.DEV");
  EXPECT_FALSE(t.checkSyntax());
  EXPECT_EQ(t.messages(), "\nUnable to open dbase.dev\n Can't find device GAL16V8 on line #1");
  EXPECT_EQ(t.view.transcript, "+\r Can't open device data base \n");
}

// The check adds GND and VCC behind the declared pins. A source without declarations therefore
// ends with two entries, at indexes 0 and 1, and here they get pins 10 and 20.
TEST(SyntaxCheck, GroundAndSupplyEntries) {
  TestCompile none("DEVICE GAL16V8;");
  ASSERT_TRUE(none.checkSyntax());
  const core::PinTable& table = none.state->pinTable;
  ASSERT_EQ(table.used, 2);
  EXPECT_EQ(std::string(table.entries[0].name, 16), "GND             ");
  EXPECT_EQ(table.entries[0].number, 10);
  EXPECT_EQ(std::string(table.entries[1].name, 16), "VCC             ");
  EXPECT_EQ(table.entries[1].number, 20);

  TestCompile ground("DEVICE GAL16V8; PIN 10 = GROUND; PIN 19 = X; X = VCC; X = GND;");
  EXPECT_FALSE(ground.checkSyntax());
  EXPECT_EQ(ground.messages(), "\n Invalid operator or pin name in equation on line #1");
  // GROUND and X take two entries, and the supply entries two more. Pin 10 already belongs to
  // GROUND, so the GND slot is counted but stays nameless, and X = GND fails while X = VCC passes.
  EXPECT_EQ(ground.state->pinTable.used, 4);
  // The 0 is an index, the entry of GROUND, and not a failure; a number that is not found gives
  // -1.
  EXPECT_EQ(findPinNumber(*ground.state, 10), 0);
  EXPECT_EQ(lookupName(*ground.state, word20(".OE").c_str()), 0);  // the empty slot matches nothing
  EXPECT_EQ(lookupName(*ground.state, word20("VCC").c_str()), 20);

  // Buried nodes do not move the supply pins: with 20 pins and 4 buried nodes they stay at 10 and
  // 20, not at 12 and 24.
  TestCompile wide("DEVICE TEST20B4;", kFixtureDataBase);
  ASSERT_TRUE(wide.checkSyntax());
  EXPECT_EQ(wide.state->pinCount, 20);
  EXPECT_EQ(wide.state->buriedCount, 4);
  EXPECT_EQ(wide.state->pinTable.entries[0].number, 10);
  EXPECT_EQ(wide.state->pinTable.entries[1].number, 20);
}

TEST(SyntaxCheck, DeclarationLimitsAreGuarded) {
  std::string source = "DEVICE GAL16V8;\n";
  for (int i = 1; i <= 130; ++i)
    source += "PIN " + std::to_string(i) + " = N" + std::to_string(i) + ";\n";
  TestCompile t(source);
  EXPECT_FALSE(t.checkSyntax());
  // Number 25 is also among these pins, and a GAL16V8 refuses it as another pin's function in the
  // test above. Here only the limit is reported.
  EXPECT_EQ(t.messages(), "\n Too many pin and node declarations on line #129"
                          "\n Too many pin and node declarations on line #130"
                          "\n Too many pin and node declarations on line #131");
  EXPECT_EQ(t.state->pinTable.used, 127);

  // Overlong names, numbers and texts stay within their buffers.
  TestCompile big("DEVICE GAL16V8; NAME " + std::string(300, 'N') + "; PIN 99999 = " + std::string(300, 'P') + ";");
  // Overlong input is cut without a message: the design name to 80 characters, the pin name to 16.
  // The check still succeeds.
  EXPECT_TRUE(big.checkSyntax());
  EXPECT_EQ(std::string(big.state->designName), std::string(80, 'N'));
  EXPECT_EQ(std::string(big.state->pinTable.entries[0].name, 16), std::string(16, 'P'));
  // The number keeps only its low 16 bits as a signed value: 99999 - 2 * 65536 = -31073.
  EXPECT_EQ(big.state->pinTable.entries[0].number, static_cast<int16_t>(99999));
}

// Pass 3 on the 16V8: inputs A to D on pins 2 to 5, outputs X (19) and Y (18).
const char* const kHeader =
    "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 19 = X; PIN 18 = Y;"
    " PIN 60 = FAR; PIN 300 = BIG;\n";

TEST(SyntaxCheck, PassThreeEquations) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X = A & !B | (C & !D);", ""},
      {"X = !(A | B);", ""},
      {"X = ((A)) & !(!(B) | C);", ""},
      {"X = VCC;", ""},
      {"!X = A; Y = X;", ""},
      {"X.OE = A; X.D = B; Y = X.Q;", ""},
      {"X = A ^ B;", ""},
      {"X = ^ B;", "\nPin name expected befor operator in equation on line #3"},
      {"X = ;", "\nPin name expected befor equation end in equation on line #3"},
      {"X = A &;", "\nPin name expected befor equation end in equation on line #3"},
      {"X = & A;", "\nPin name expected befor operator in equation on line #3"},
      {"X = (A & B;", "\n Unequal number of parenthesis in equation on line #3"},
      {"X = )A(;", "\nRight Paren found where PIN name expected in equation on line #3"},
      {"X = (A) B;", "\nOperator expected following right paren in equation on line #3"},
      {"X = A B;", "\nOperator expected befor PIN name in equation on line #3"},
      {"X = A (B);", "\nMissing operator in equation on line #3"},
      {"X = (& B);", "\nPin name expected in equation on line #3"},
      {"X = !!A;", "\nUnexpected ! in equation on line #3"},
      {"X = A !& B;", "\nUnexpected ! in equation on line #3"},
      {"X = A & VCC;", ""},
      {"X = A & !GND;", ""},
      {"X = A & Q;", "\n Invalid operator or pin name in equation on line #3"},
      {"X = A = B;", "\n Missing ; Prior to assignment operator on line #3"},
      {"X = A & X.OE;", "\n X.OE Is not a valid input for this device in equation on line #3"},
      {"X = (!X.D);", "\n!X.D Is not a valid input for this device in equation on line #3"},
      {"X = FAR;", "\n Is not a valid input for this device in equation on line #3"},
      {"X = BIG;", " in equation on line #3"},
      {"A = B;", "\n Assignment not to output pin on line #3"},
      {"FAR = B;", "\n Assignment not to output pin on line #3"},
      {"BIG = B;", "\n Invalid assignment statement or assignment to undefined pin on line #3"},
      {"UNDECLARED = Q;", "\n Invalid assignment statement or assignment to undefined pin on line #3"
                          "\n Invalid operator or pin name in equation on line #3"},
      {"X = A B;\nY = ;\nA = B;",
       "\nOperator expected befor PIN name in equation on line #3"
       "\nPin name expected befor equation end in equation on line #4\n Assignment not to output pin on line #5"},
      {"X = A &\n B\n C;", "\nOperator expected befor PIN name in equation on line #5"},
  };
  for (const auto& [equations, messages] : cases) {
    TestCompile t(kHeader + equations);
    EXPECT_EQ(t.checkSyntax(), messages.empty()) << equations;
    EXPECT_EQ(t.messages(), messages) << equations;
    // Both flags must be cleared after a faulty equation as well as after a good one. If
    // usageMarking stayed set, later name lookups would go on adding usage bits.
    EXPECT_FALSE(t.state->usageMarking);
    EXPECT_FALSE(t.state->inEquation);
  }
  // Only an "=" at the very start of the file reaches pass 3 inside a right-hand side.
  TestCompile start("= = A; DEVICE GAL16V8; PIN 2 = A;");
  EXPECT_FALSE(start.checkSyntax());
  EXPECT_EQ(start.messages(), "\n Invalid assignment statement or assignment to undefined pin on line #1"
                              "\n Unexpected Assignment operator in equation on line #1");
  EXPECT_FALSE(start.state->endOfSource);
}

// A name declared with a number above 255 is no operand wherever it stands, also when
// its number happens to be the code of "=", ";" or the end of the file.
TEST(SyntaxCheck, NamesNumberedLikeTokensStayNames) {
  const std::string header = std::string(kHeader) + "PIN 256 = EQ; PIN 512 = SEMI; PIN 1536 = STOP;\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A EQ B;", ""},
      {"X = A SEMI B;", " in equation on line #4"},
      {"STOP;\nX = A B;", "\nOperator expected befor PIN name in equation on line #5"},
      {"X = STOP;", " in equation on line #4"},
  };
  for (const auto& [equations, messages] : cases) {
    TestCompile t(header + equations);
    EXPECT_EQ(t.checkSyntax(), messages.empty()) << equations;
    EXPECT_EQ(t.messages(), messages) << equations;
  }
}

// The buffer keeps the tokens of the equation last checked, from its "=" to its ";". A negated
// operand is one cell holding the negative pin code, so !A on pin 2 becomes -2, and "!(" is one
// cell too, closed by an ordinary CloseParen.
TEST(SyntaxCheck, TokenBufferHoldsNegatedOperandsAndNotOpenParen) {
  TestCompile t(std::string(kHeader) + "X = !A & !(B | C);");
  ASSERT_TRUE(t.checkSyntax()) << t.messages();
  const int16_t expected[] = {Assign, -2, And, NotOpenParen, 3, Or, 4, CloseParen, EndOfStatement};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(t.state->tokens()[i], expected[i]) << i;
}

// 6001 operands and 6000 operators make 12001 tokens before the semicolon. The refusal carries an
// empty message, so only the location text appears, and the valid equation for Y on the next line
// adds nothing.
TEST(SyntaxCheck, RightHandSideLongerThanTheBufferIsRefused) {
  std::string rhs = "A";
  for (int i = 0; i < 6000; ++i) rhs += " & A";
  TestCompile t(std::string(kHeader) + "X = " + rhs + ";\nY = A;");
  EXPECT_FALSE(t.checkSyntax());
  EXPECT_EQ(t.messages(), " in equation on line #3");
}

// P.CK takes only VCC and GND as operands. Each operand is tested by itself, so VCC & GND passes
// while VCC & A is refused because of A. The refused name is shown with its sign, a blank or "!".
// Ordinary syntax faults, such as an empty right-hand side, are reported here as well.
TEST(SyntaxCheck, SpecialOutputsOfTheFixtureDevice) {
  const char* header =
      "DEVICE TESTNODES;\nPIN 1 = A; PIN 2 = B; PIN 5 = P; PIN 6 = HI; PIN 7 = LO;\n"
      "NODE 9 = N9; NODE 10 = POOL; NODE 11 = OWN;\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P.CK = VCC; P.CK = GND; POOL = A & N9; OWN = B; HI = A; LO = !B; N9 = OWN;", ""},
      {"P.CK = A;", "\n A cannot be assigned to a single fuse in equation on line #4"},
      {"P.CK = !B;", "\n!B cannot be assigned to a single fuse in equation on line #4"},
      {"P.CK = VCC & GND;", ""},
      {"P.CK = VCC & A;", "\n A cannot be assigned to a single fuse in equation on line #4"},
      {"P.CK = ;", "\nPin name expected befor equation end in equation on line #4"},
      {"X = HI;", "\n Invalid assignment statement or assignment to undefined pin on line #4"
                  "\n HI Is not a valid input for this device in equation on line #4"},
  };
  for (const auto& [equations, messages] : cases) {
    TestCompile t(header + equations, kFixtureDataBase);
    EXPECT_EQ(t.checkSyntax(), messages.empty()) << equations;
    EXPECT_EQ(t.messages(), messages) << equations;
  }
}

// Usage bits add up over all equations. X is assigned, read and given an .OE equation, so it ends
// as 0x4000 + 0x8000 + 0x0001 = 0xC001.
TEST(SyntaxCheck, UsageBits) {
  TestCompile t(std::string(kHeader) + "X = A; Y = X & !B; X.OE = C; Y.D = Y.Q;");
  ASSERT_TRUE(t.checkSyntax()) << t.messages();
  const core::PinTable& table = t.state->pinTable;
  // The index is used unchecked, so pass only declared numbers: findPinNumber gives -1 for others.
  const auto usage = [&](int number) { return table.entries[findPinNumber(*t.state, number)].usage; };
  EXPECT_EQ(usage(2), 0x8000);                     // A: input
  EXPECT_EQ(usage(3), 0x8000);                     // B
  EXPECT_EQ(usage(19), 0x4000 | 0x8000 | 0x0001);  // X: output, input, .OE
  // Reading Y.Q sets the bit of .Q and not the plain input bit 0x8000, so the sum is 0x6040.
  EXPECT_EQ(usage(18), 0x4000 | 0x0040 | 0x2000);  // Y: output, .D, .Q
  EXPECT_EQ(usage(5), 0);                          // D: never used
  EXPECT_EQ(usage(60), 0);
}

// These lookups run outside an equation, so plain P is marked as an output, 0x4000, where an
// operand would get 0x8000. Several suffixes may share an entry: .PR, .LQ and .DQ all give 16 but
// set different bits. Usage follows the suffix even when no entry exists, so P.RS returns 0 and
// still sets 0x0004; the unknown .XY sets nothing.
TEST(SyntaxCheck, LookupNameWithSuffixes) {
  TestCompile t("DEVICE TESTNODES; PIN 5 = P; PIN 1 = ABCDEFGHIJKLMN; PIN 2 = ABCDEFGHIJKLMNOP;", kFixtureDataBase);
  ASSERT_TRUE(t.checkSyntax()) << t.messages();
  core::CompileState& s = *t.state;
  // Without this flag the lookups would return their codes but record no usage.
  s.usageMarking = true;
  const struct {
    const char* word;
    int16_t code;
    uint16_t usage;  // added to P's usage
  } cases[] = {
      {"P", 5, 0x4000},     {"P.D", 13, 0x0040},  {"P.Q", 14, 0x2000}, {"P.OE", 15, 0x0001},
      {"P.PR", 16, 0x0002}, {"P.LQ", 16, 0x0010}, {"P.DQ", 16, 0x0020}, {"P.CK", 12, 0x0008},
      {"P.RS", 0, 0x0004},  {"P.XY", 0, 0},       {"P.", 0, 0},        {"PX", 0, 0},
  };
  for (const auto& c : cases) {
    const int i = findPinNumber(s, 5);
    // Bits are only ever added by a lookup, so each case starts from 0 to show its own.
    s.pinTable.entries[i].usage = 0;
    EXPECT_EQ(lookupName(s, word20(c.word).c_str()), c.code) << c.word;
    EXPECT_EQ(s.pinTable.entries[i].usage, c.usage) << c.word;
  }
  // The suffix stops at position 15; a 16-character name carries none.
  EXPECT_EQ(lookupName(s, word20("ABCDEFGHIJKLMN.D").c_str()), 0);  // 1 has no .D entry
  EXPECT_EQ(lookupName(s, word20("ABCDEFGHIJKLMN.OE").c_str()), 0);
  // The name fills all 16 positions, so what follows is ignored and the plain pin code 2 comes
  // back.
  EXPECT_EQ(lookupName(s, word20("ABCDEFGHIJKLMNOP.OE").c_str()), 2);
  // Only .D left its bit. With a 14-character name the dot is at position 14, so .OE is cut to
  // ".O", which is no known suffix and marks nothing.
  EXPECT_EQ(s.pinTable.entries[findPinNumber(s, 1)].usage, 0x0040);
}

// The sign of the signal gives the prefix, a blank or "!", and its magnitude selects the pin or
// function entry. Entry 15 belongs to pin 5, hence " Q0.OE". Entry 16 is written as .PR, although
// .LQ and .DQ look up to the same code.
TEST(SyntaxCheck, SignalNames) {
  TestCompile t(
      "DEVICE TESTNODES; PIN 1 = A; PIN 5 = Q0; NODE 11 = OWN; NODE 12 = FUSE; PIN 2 = SIXTEENCHARSNAME;",
      kFixtureDataBase);
  ASSERT_TRUE(t.checkSyntax()) << t.messages();
  const core::CompileState& s = *t.state;
  const struct {
    int signal;
    const char* text;
  } cases[] = {
      {1, " A"},      {-1, "!A"},     {15, " Q0.OE"}, {13, " Q0.D"}, {14, " Q0.Q"},
      {-16, "!Q0.PR"}, {11, " OWN"},  {12, " FUSE"},  {3, ""},       {2, " SIXTEENCHARSNAME"},
  };
  for (const auto& c : cases) EXPECT_EQ(signalNameText(s, c.signal), c.text) << c.signal;

  platform::File out;
  out.openMemory();
  EXPECT_EQ(writeSignalName(s, -15, out), 1);
  // Signal 3 is within the entries but was not declared: the call returns 1 and writes nothing.
  // Only a magnitude beyond entryCount, such as 17, returns 0, so the result does not tell whether
  // text was written.
  EXPECT_EQ(writeSignalName(s, 3, out), 1);
  EXPECT_EQ(writeSignalName(s, 17, out), 0);
  EXPECT_EQ(out.contents(), "!Q0.OE");

  core::RecordingView view;
  EXPECT_EQ(showSignalName(s, 5, view), 1);
  EXPECT_EQ(showSignalName(s, -17, view), 0);
  // The blank before Q0 is its sign prefix and the ten blanks after it are the fixed padding. The
  // refused signal -17 leaves no trace.
  EXPECT_EQ(view.transcript, "+ Q0          \n");
}

// The same state is checked twice. The second source has no SIGNATURE statement, so the old text
// "S" would survive if the check did not reset the state first.
TEST(SyntaxCheck, ResetClearsThePreviousCompile) {
  TestCompile t("DEVICE GAL16V8; SIGNATURE S; PIN 2 = A;");
  ASSERT_TRUE(t.checkSyntax());
  t.setSource("DEVICE GAL16V8; PIN 3 = B;");
  ASSERT_TRUE(t.checkSyntax());
  EXPECT_STREQ(t.state->signatureText, "");
  // B, GND and VCC; entries kept from the first source would raise the count.
  EXPECT_EQ(t.state->pinTable.used, 3);
  EXPECT_EQ(std::string(t.state->pinTable.entries[0].name, 16), "B               ");
  // Slots past the used ones must be nameless, so that no name of an earlier compile is left in
  // the table.
  for (int i = t.state->pinTable.used; i < core::kPinTableSize; ++i) EXPECT_EQ(t.state->pinTable.entries[i].name[0], '\0');
}

}  // namespace
}  // namespace frontend
