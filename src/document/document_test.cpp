// Tests of the document file, byte for byte.

#include "document/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/compile_fixture.h"

namespace {

using support::compileText;
using support::CompileRun;

// Compiles small designs with the fixture, writes their document into memory and compares it with
// text put together from the same pieces: banner, box top, pin rows, buried nodes and equations.
// The compile must come first, because the document is drawn from its state and the equations are
// read back from the product-term file it left on disk. Banner and spacing are spelled out again
// here, so a change of layout in the writer has to be repeated in these helpers.
const std::string kBanner = "  ARDOVAN Microelectronics: DOR OZURIDAVE ";
const std::string kGap = "\n                    |                      | \n";

// Binary mode keeps line ends as LF. The expected true reports that writing did not fail; it also
// holds when the product-term file is missing, which shows in the view instead.
std::string document(CompileRun& run) {
  platform::File doc;
  doc.openMemory(platform::FileMode::WriteBinary);
  EXPECT_TRUE(document::writeDocumentText(*run.state, doc, run.view));
  return doc.contents();
}

std::string boxTop(const std::string& device) {
  return "\n                              " + device +
         "\n"
         "                    __________    __________ \n"
         "                    |         \\__/         | \n"
         "                    |                      | \n";
}

// The right pin counts down as the left counts up: with n = 20, row 2 pairs pins 2 and 19. The
// caller passes left already padded to 20 columns.
std::string row(const std::string& left, int i, int n, const std::string& right) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "| %02d                %02d |", i, n - i + 1);
  return left + numbers + right + kGap;
}

TEST(DocumentTest, PinoutAndEquationsOfAChip) {
  auto run = compileText(
      "DEVICE GAL16V8; TITLE Doc test; NAME DOCTEST;\n"
      "PIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 19 = Q0; PIN 18 = LONGNAME16CHARSX; PIN 17 = EMPTY;\n"
      "Q0 = A & !B | CLK;\n"
      "!LONGNAME16CHARSX = A;\n"
      "EMPTY = A & !A;\n"
      "Q0.OE = B;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string title = run->state->designTitle;
  const std::string name = run->state->designName;
  // The writer leaves out the line of an empty title or name, so the layout expected below needs
  // both to be filled.
  ASSERT_FALSE(title.empty());
  ASSERT_FALSE(name.empty());
  const std::string unusedLeft = "             unused ";
  const std::string unusedRight = " unused             ";
  std::string expected = kBanner + "\n" + title + "\n" + name + "\n" + boxTop("GAL16V8");
  // A left name is padded to 19 columns and followed by a blank: 16 blanks, 'CLK', one blank.
  // Names on the right are not padded.
  expected += row("                CLK ", 1, 20, " VCC ");
  expected += row("                  A ", 2, 20, " Q0 ");
  expected += row("                  B ", 3, 20, " LONGNAME16CHARSX ");
  expected += row(unusedLeft, 4, 20, " EMPTY ");
  for (int i = 5; i <= 9; ++i) expected += row(unusedLeft, i, 20, unusedRight);
  expected += row("                GND ", 10, 20, unusedRight);
  expected += "                    |______________________| \n\n";
  // The blank line after the name is part of the name's own output, so a design without a name has
  // none here.
  expected += "\n\f\n" + kBanner + "\n" + title + "\n" + name + "\n\n";
  expected += "Equations translated to Sum of Products form\n\n";
  expected += " Q0\n   =\t A & !B\n   |\t CLK;\n\n";
  expected += "!LONGNAME16CHARSX\n   =\t A;\n\n";
  // A & !A leaves no product term. The output's name is written with its first term, so just the
  // closing semicolon remains.
  expected += ";\n\n";
  expected += " Q0.OE\n   =\t B;\n\n";
  expected += '\x1a';
  EXPECT_EQ(document(*run), expected);
  EXPECT_EQ(document(*run), expected);  // a second LIST writes the same
}

TEST(DocumentTest, TwentyFourPinsDrawTwelveRows) {
  auto run = compileText("DEVICE GAL20V8;\nPIN 2 = A; PIN 22 = X;\nX = A;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string text = document(*run);
  EXPECT_NE(text.find(row("                GND ", 12, 24, " unused             ")), std::string::npos);
  EXPECT_NE(text.find(row("                  A ", 2, 24, " unused             ")), std::string::npos);
  EXPECT_NE(text.find(row("             unused ", 3, 24, " X ")), std::string::npos);
  // A left number follows '| ', so this text would appear only if a thirteenth row were drawn. Pin
  // 13 itself stands on the right of row 12.
  EXPECT_EQ(text.find("| 13 "), std::string::npos);
}

TEST(DocumentTest, BuriedNodesAndAMissingProductTermFile) {
  auto run = compileText("DEVICE TESTNODES;\nPIN 1 = A; PIN 5 = X; NODE 9 = N9;\nX = A;\n", "NODES.PLD",
                         ARDGAL_FIXTURE_DB);
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  // Removing the file after the compile makes the open fail while the state still holds the pins.
  ASSERT_EQ(std::remove(run->path("NODES.OUT").c_str()), 0);
  std::string expected = kBanner + "\n" + boxTop("TESTNODES");
  expected += row("                  A ", 1, 8, " VCC ");
  expected += row(std::string(13, ' ') + "unused ", 2, 8, " unused             ");
  expected += row(std::string(13, ' ') + "unused ", 3, 8, " unused             ");
  expected += row("                GND ", 4, 8, " X ");
  expected += "                    |______________________| \n\n";
  // Buried pins are numbered from 1 after the package pins: with 8 pins, buried pin 01 is node 9.
  expected += "\n Buried pin declarations \n\n Buried pin 01  N9 \n Buried pin 02  unused             ";
  expected += "\n\f\n" + kBanner + "\nEquations translated to Sum of Products form\n\n\x1a";
  // Drops what the compile printed, so the transcript compared below holds just the document's
  // message.
  run->view.transcript.clear();
  EXPECT_EQ(document(*run), expected);
  EXPECT_EQ(run->view.transcript, "@1,1: can't open press any key to continue \n");
  EXPECT_EQ(run->view.keyWaits, 1);
}

}  // namespace

namespace {

TEST(DocumentTest, The22V10DrawsItsPinsAndNamesResetAndPreset) {
  auto run = compileText(
      "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 13 = B; PIN 23 = Q; PIN 14 = Y;\n"
      "NODE 25 = CLEAR; NODE 26 = PRESET;\n"
      "Q.D = A & !Q; Q.OE = B;\nY = Q.Q;\nCLEAR = A & B;\n!PRESET = A;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string text = document(*run);
  std::string drawing = boxTop("GAL22V10");
  drawing += row("                CLK ", 1, 24, " VCC ");
  drawing += row("                  A ", 2, 24, " Q ");
  for (int i = 3; i <= 10; ++i) drawing += row("             unused ", i, 24, " unused             ");
  drawing += row("             unused ", 11, 24, " Y ");
  drawing += row("                GND ", 12, 24, " B ");
  drawing += "                    |______________________| \n\n";
  drawing += "\n Buried pin declarations \n\n Buried pin 01  CLEAR \n Buried pin 02  PRESET \n\f\n";
  EXPECT_NE(text.find(drawing), std::string::npos) << text;
  EXPECT_NE(text.find(" Q.D\n   =\t A & !Q;\n\n"), std::string::npos);
  EXPECT_NE(text.find(" Q.OE\n   =\t B;\n\n"), std::string::npos);
  EXPECT_NE(text.find(" Y\n   =\t Q.Q;\n\n"), std::string::npos);
  // A literal without '!' has a blank in the sign's place, hence two blanks after '&'.
  EXPECT_NE(text.find(" CLEAR\n   =\t A &  B;\n\n"), std::string::npos);
  // The inversion of '!PRESET = A' has moved to the right side, unlike the pin output
  // !LONGNAME16CHARSX above, which keeps its sign on the left.
  EXPECT_NE(text.find(" PRESET\n   =\t!A;\n\n"), std::string::npos);
}

// An active-low pin is drawn as it was declared; the equations are printed expanded, at
// the pins' levels.
TEST(DocumentTest, ActiveLowPinsAsDeclaredAndTheExpandedEquations) {
  // At pin level CS = RD ^ B reads !CS = !RD ^ B, as both pins are active low. Expanded, that is
  // !RD & !B | RD & B, the two terms expected below.
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = !RD; PIN 3 = B; PIN 19 = !CS;\nCS = RD ^ B;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string text = document(*run);
  EXPECT_NE(text.find(row("                !RD ", 2, 20, " !CS ")), std::string::npos) << text;
  EXPECT_NE(text.find("!CS\n   =\t!RD & !B\n   |\t RD &  B;\n"), std::string::npos) << text;
}

}  // namespace
