// ardgalc on sources of the other assemblers' dialect: --dialect, --print-source, the
// places of messages, every check and output, and the dialect example.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "batch/batch_fixture.h"
#include "chipmodel/jedec_reader.h"
#include "support/files.h"

namespace batch::testing {
namespace {

using support::readFile;
using support::writeFile;

const std::string kExamples = std::string(ARDGAL_SOURCE_DIR) + "/examples/galasm";
const std::string kPeers = std::string(ARDGAL_SOURCE_DIR) + "/tests/peers/galette";

class DialectBatchTest : public BatchFixture {};

const char* kDesign =
    "GAL16V8\n"
    "Mixed1\n"
    "A  B  C  NC NC NC NC NC NC GND\n"
    "NC X  /Y NC NC NC NC NC NC VCC\n"
    "X = A * B\n"
    "Y = A + /C\n";

TEST_F(DialectBatchTest, TheExampleCompilesProvesAndPassesItsVectors) {
  writeFile("glue65.pld", readFile(kExamples + "/glue65.pld"));
  writeFile("glue65.vec", readFile(kExamples + "/glue65.vec"));
  const Run run = batch({"--verify", "--vectors=glue65.vec", "--verilog", "--doc", "-O2", "glue65.pld"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Run test = batch({"--test=glue65.vec", "glue65.pld"});
  EXPECT_EQ(test.status, 0) << test.err;
  EXPECT_EQ(test.out, "glue65.vec: 10 vectors pass\n");
  // The pinout shows the pins as the pin lines write them.
  const std::string doc = readFile("glue65.doc");
  EXPECT_NE(doc.find("PHI2 | 01"), std::string::npos) << doc;
  EXPECT_NE(doc.find("| /RAMCS"), std::string::npos) << doc;
  EXPECT_NE(readFile("glue65.v").find("module"), std::string::npos);
  // --secure sets the security fuse of the same fuse map.
  EXPECT_EQ(batch({"--secure", "-o", "secure.jed", "glue65.pld"}).status, 0);
  const chipmodel::JedecFile plain = chipmodel::readJedec(readFile("glue65.jed"));
  const chipmodel::JedecFile secured = chipmodel::readJedec(readFile("secure.jed"));
  EXPECT_FALSE(plain.secured);
  EXPECT_TRUE(secured.secured);
  EXPECT_EQ(plain.fuses, secured.fuses);
}

TEST_F(DialectBatchTest, TheOtherAssemblersJedecFileChecksAgainstItsSource) {
  writeFile("tri.pld", readFile(kPeers + "/success/GAL22V10_tri.pld"));
  writeFile("tri.jed", readFile(kPeers + "/success/GAL22V10_tri.jed"));
  const Run run = batch({"--check=tri.jed", "tri.pld"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "tri.jed matches tri.pld\n");
  // A JEDEC file of another design does not.
  writeFile("other.jed", readFile(kPeers + "/success/GAL22V10_combinatorial.jed"));
  EXPECT_EQ(batch({"--check=other.jed", "tri.pld"}).status, 1);
}

// The other assembler's secured case: --secure sets the security fuse as its JEDEC file
// does, and its secured file checks against the source.
TEST_F(DialectBatchTest, TheSecuredCaseSetsTheSecurityFuseAsTheirs) {
  writeFile("sec.pld", readFile(kPeers + "/security/security_bit.pld"));
  writeFile("theirs.jed", readFile(kPeers + "/security/security_bit.jed"));
  const Run run = batch({"--secure", "sec.pld"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(chipmodel::readJedec(readFile("sec.jed")).secured);
  EXPECT_TRUE(chipmodel::readJedec(readFile("theirs.jed")).secured);
  const Run check = batch({"--check=theirs.jed", "sec.pld"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "theirs.jed matches sec.pld\n");
  EXPECT_NE(check.err.find("G1: the chip is secured"), std::string::npos) << check.err;
}

TEST_F(DialectBatchTest, PrintSourceWritesTheDesignInThisLanguageWithTheSameFuseMap) {
  writeFile("mixed.pld", kDesign);
  const Run printed = batch({"--print-source", "mixed.pld"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out,
            "DEVICE GAL16V8;\n"
            "SIGNATURE Mixed1; /* ardgal's language reads it back upper-cased: MIXED1 */\n"
            "PIN 1 = A; PIN 2 = B; PIN 3 = C;\n"
            "PIN 12 = X; PIN 13 = Y; /* active low, every use inverted: Y */\n"
            "X = A & B;\n"
            "!Y = A | !C;\n");
  writeFile("moved.pld", printed.out);
  ASSERT_EQ(batch({"mixed.pld"}).status, 0);
  ASSERT_EQ(batch({"moved.pld"}).status, 0);
  const std::string a = chipmodel::readJedec(readFile("mixed.jed")).fuses;
  const std::string b = chipmodel::readJedec(readFile("moved.jed")).fuses;
  // The same fuses but for the signature (2056 on), which the moved source reads back
  // upper-cased: "Mixed1" against "MIXED1".
  ASSERT_EQ(a.size(), 2194u);
  ASSERT_EQ(b.size(), 2194u);
  EXPECT_EQ(a.substr(0, 2056), b.substr(0, 2056));
  EXPECT_EQ(a.substr(2120), b.substr(2120));
  EXPECT_EQ(a.substr(2056, 8), "01001101");  // 'M'
  EXPECT_EQ(a.substr(2064, 8), "01101001");  // 'i'
  EXPECT_EQ(b.substr(2064, 8), "01001001");  // 'I'

  // A source of this language is printed as it is; one with errors prints nothing.
  EXPECT_EQ(batch({"--print-source", "moved.pld"}).out, printed.out);
  writeFile("bad.pld", "GAL16V8\nX\nA B\n");
  const Run bad = batch({"--print-source", "bad.pld"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  // The end of the pin lines is a place: just after their last word.
  EXPECT_EQ(bad.err, "bad.pld:3:4: error: the source ends after 2 of the 20 pin names of the GAL16V8\n");
  writeFile("chip.pld", "GAL22V10 ; only the chip\n");
  EXPECT_EQ(batch({"--print-source", "chip.pld"}).err,
            "chip.pld:1:9: error: the signature line and the pin lines are missing after the chip\n");
  // Its messages are shown as a compile shows them: the line and caret on a terminal,
  // --no-caret, and at most --max-messages (there is no message file to point to).
  writeFile("typos.pld", std::string(kDesign) + "X = A * Q\n\tY = /Q2\nX = R\n");
  const std::string first = "typos.pld:7:9: error: 'Q' is not a pin of the pin lines\n";
  EXPECT_EQ(batch({"--print-source", "--max-messages=2", "typos.pld"}, true, true).err,
            first + "   7 | X = A * Q\n     |         ^\n"
                    "typos.pld:8:7: error: 'Q2' is not a pin of the pin lines\n   8 | \tY = /Q2\n     | \t     ^\n"
                    "typos.pld: note: 1 more message not shown; --max-messages=0 shows every message\n");
  EXPECT_EQ(batch({"--print-source", "--no-caret", "--max-messages=1", "typos.pld"}, true, true).err,
            first + "typos.pld: note: 2 more messages not shown; --max-messages=0 shows every message\n");
}

TEST_F(DialectBatchTest, MessagesNameTheOriginalLineAndColumn) {
  // The dialect's own error, and one of a later stage on the translated text: the
  // complex mode takes pin 12's feedback, and "O0" stands at column 16 of line 9.
  writeFile("own.pld", "GAL16V8\nS\nA B C NC NC NC NC NC NC GND\nNC X Y NC NC NC NC NC NC VCC\n\nX = A *\n  + B\n");
  EXPECT_EQ(batch({"own.pld"}).err, "own.pld:7:3: error: expected a pin name, found '+'\n");
  EXPECT_NE(readFile("own.err").find("expected a pin name, found '+' on line #7"), std::string::npos);
  writeFile("late.pld", readFile(kPeers + "/failure/GAL16V8_complex_12.pld"));
  EXPECT_EQ(batch({"late.pld"}).err, "late.pld:9:16: error: O0 is not an input in the selected mode\n");
  // Outputs are named with the dialect's suffixes; a source of this language keeps its own.
  writeFile("over.pld",
            "GAL16V8\nS\nCK A B C D E F G H GND\n/OE /X Y NC NC NC NC NC NC VCC\n/X.R = A+B+C+D+E+F+G+H+A*B\n");
  EXPECT_EQ(batch({"over.pld"}).err,
            "over.pld:5:1: error: Too many product terms in equation for output X.R: 9 terms, the cell at pin 12 holds 8\n"
            "over.pld:5:1: note: fits with -O1 (8 terms)\n");
  writeFile("over20.pld",
            "GAL20RA10\nS\n/PL A B C D E F G H I J GND\n/OE X NC NC NC NC NC NC NC NC NC VCC\n"
            "X.R = A+B+C+D+E\nX.CLK = A\n");
  EXPECT_NE(batch({"over20.pld"}).err.find("for output X.R: 5 terms, the cell at pin 14 holds 4"), std::string::npos);
  writeFile("native.pld", "DEVICE GAL16V8;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 11 = OE; PIN 12 = X;\n"
                          "X.D = A | B | C | !A & B | A & !B | !C & A | B & C | A & B & C | !A & !B & !C;\n");
  const Run native = batch({"native.pld"});
  EXPECT_NE(native.err.find("for output X.D: 9 terms"), std::string::npos) << native.err;
}

TEST_F(DialectBatchTest, TheDialectOptionForcesTheLanguage) {
  writeFile("mixed.pld", kDesign);
  EXPECT_EQ(batch({"--dialect=galasm", "mixed.pld"}).status, 0);
  EXPECT_EQ(batch({"--dialect=auto", "mixed.pld"}).status, 0);
  // Read as this language, the same text is refused with this language's messages.
  const Run native = batch({"--dialect=pld", "mixed.pld"});
  EXPECT_EQ(native.status, 1);
  EXPECT_NE(native.err.find("Missing ; Prior to assignment operator"), std::string::npos) << native.err;
  // A chip the dialect does not know, forced, is its own error; found automatically it
  // is a source of this language.
  writeFile("odd.pld", "GAL42V13\nX\n");
  EXPECT_EQ(batch({"--dialect=galasm", "odd.pld"}).err.rfind("odd.pld:1:1: error: unknown chip 'GAL42V13' (GAL16V8, ", 0), 0u);
  EXPECT_EQ(batch({"odd.pld"}).err.find("unknown chip"), std::string::npos);
  // Read as this language, a misspelt chip on line 1 gets this language's messages and,
  // on standard error only, a note that says why; the message file is as before.
  writeFile("misspelt.pld", readFile(kPeers + "/failure/GAL16V8_badname.pld"));
  const Run misspelt = batch({"misspelt.pld"});
  EXPECT_EQ(misspelt.status, 1);
  EXPECT_EQ(misspelt.err.rfind("misspelt.pld:5:57: error: Missing ; Prior to assignment operator\n", 0), 0u) << misspelt.err;
  const std::string note =
      "misspelt.pld:1:1: note: line 1 names no chip of the other assemblers' dialect ('GAL16V8x'; GAL16V8, GAL20V8, "
      "GAL22V10 or GAL20RA10), so the source was read as ardgal's language\n";
  EXPECT_EQ(misspelt.err.substr(misspelt.err.size() - std::min(misspelt.err.size(), note.size())), note) << misspelt.err;
  EXPECT_EQ(readFile("misspelt.err").find("other assemblers"), std::string::npos);
  // No note where line 1 looks like no chip, or the source has a DEVICE statement.
  writeFile("other.pld", "TITLE x;\nX = A;\n");
  EXPECT_EQ(batch({"other.pld"}).err.find("note: line 1"), std::string::npos);
  writeFile("device.pld", "GAL16V8x\nDEVICE GAL16V8; PIN 2 = A; PIN 12 = X;\nX = A & ;\n");
  EXPECT_EQ(batch({"device.pld"}).err.find("note: line 1"), std::string::npos);
  const Run wrong = batch({"--dialect=other", "mixed.pld"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "ardgalc: unknown dialect 'other' (auto, pld or galasm)\nTry 'ardgalc --help' for more information.\n");
}

}  // namespace
}  // namespace batch::testing
