// Vector files: reading them, running them on the chip model, and the JEDEC V fields.

#include "chipmodel/vectors.h"

#include <gtest/gtest.h>

#include "chipmodel/test_fuses.h"

namespace chipmodel {
namespace {

using testing::Fuses;

// A 22V10 two-bit counter: CLK pin 1, RST pin 2 (asynchronous reset, row 0, column 4),
// Q0 pin 23 active high, Q1 pin 22 active low (registered); EN pin 3 enables Q1.
// Q0.D = !Q0; Q1.D = Q1 ^ Q0, Q1 being the level on the pin.
// Q0's pin level is in column 3, Q1's (active low) in column 6.
Chip counter() {
  Fuses f(DeviceKind::Gal22V10);
  f.s0(23, true).s1(23, false).s0(22, false).s1(22, false);
  f.row(0, {{4, false}});
  f.row(1, {}).row(2, {{2, false}});   // Q0.D = !Q0 (column 2 = !Q0)
  f.row(10, {{8, false}});             // Q1 enabled by EN
  // Active low: the sum is !Q1.D = !(Q1 ^ Q0) = Q1 & Q0 | !Q1 & !Q0.
  f.row(11, {{6, false}, {3, false}}).row(12, {{6, true}, {2, false}});
  return f.chip();
}

const std::vector<PinName> kPins = {{"CLK", 1}, {"RST", 2}, {"EN", 3}, {"Q0", 23}, {"Q1", 22}, {"AR", 25}};

TEST(VectorsTest, ParsesOrderAndVectors) {
  const VectorSet set = parseVectors(
      "/* a counter\n   with two lines of comment */\norder clk ,rst, Q0,\n q1;\n\n"
      "0 1 l h\nc 0 H * /* counts */\n\tC  0   x z\n",
      "T.vec", kPins);
  ASSERT_TRUE(set.ok()) << set.errors[0];
  EXPECT_EQ(set.pins, (std::vector<int>{1, 2, 23, 22}));
  EXPECT_EQ(set.names, (std::vector<std::string>{"CLK", "RST", "Q0", "Q1"}));
  ASSERT_EQ(set.vectors.size(), 3u);
  EXPECT_EQ(set.vectors[0].line, 6);
  EXPECT_EQ(set.vectors[0].symbols, "01LH");
  EXPECT_EQ(set.vectors[1].symbols, "C0H*");
  EXPECT_EQ(set.vectors[2].line, 8);
  EXPECT_EQ(set.vectors[2].symbols, "C0XZ");
}

TEST(VectorsTest, ReportsErrorsWithFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 1\n", "T.vec:1: error: the file must begin with an ORDER statement"},
      {"ORDER CLK, NOPE;\n", "T.vec:1: error: 'NOPE' is no declared pin"},
      {"ORDER CLK, clk;\n", "T.vec:1: error: pin CLK is named twice in ORDER"},
      {"ORDER CLK RST;\n", "T.vec:1: error: ',' or ';' expected in ORDER"},
      {"ORDER CLK,\n", "T.vec:2: error: ORDER is not ended by ';'"},
      {"ORDER CLK, ;\n", "T.vec:1: error: a pin name is missing in ORDER"},
      {"ORDER AR;\n", "T.vec:1: error: AR is no package pin"},
      {"ORDER CLK, RST;\n0 1\n\n0 1 1\n", "T.vec:4: error: the vector has 3 symbols, ORDER names 2 pins"},
      {"ORDER CLK, RST;\n0 Q\n", "T.vec:2: error: 'Q' is no vector symbol (0 1 C K X H L Z *)"},
      {"ORDER CLK, RST;\n01\n", "T.vec:2: error: '01' is no vector symbol (0 1 C K X H L Z *)"},
      {"ORDER CLK;\nORDER CLK;\n", "T.vec:2: error: a second ORDER statement"},
      {"ORDER CLK; /* open\n\n", "T.vec:1: error: comment not closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const VectorSet set = parseVectors(c.text, "T.vec", kPins);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.errors[0], c.error);
  }
}

// A name repeated thousands of times is one fault: one message per name, however often
// it comes back, and the copies keep the vectors' symbols in line.
TEST(VectorsTest, RepeatedOrderNamesGiveOneMessageEach) {
  std::string order = "ORDER CLK, RST";
  std::string vector = "0 1";
  for (int k = 0; k < 20000; ++k) {
    order += k % 2 == 0 ? ", CLK" : ", rst";
    vector += " 0";
  }
  const VectorSet set = parseVectors(order + ";\n" + vector + "\n", "T.vec", kPins);
  EXPECT_EQ(set.errors, (std::vector<std::string>{"T.vec:1: error: pin CLK is named twice in ORDER",
                                                   "T.vec:1: error: pin RST is named twice in ORDER"}));
}

TEST(VectorsTest, CounterVectorsPassAndFailuresAreReportedOnTheirLine) {
  const Chip chip = counter();
  const std::string order = "ORDER CLK, RST, EN, Q0, Q1;\n";
  // Reset (Q0 low; Q1 active low: high), then count 1, 2, 3, 0 with Q1 shown only with EN.
  const std::string good = order +
                           "0 1 1 L H\n"   // line 2
                           "C 0 1 H H\n"   // 3: count 1
                           "C 0 1 L L\n"   // 4: count 2
                           "C 0 0 H Z\n"   // 5: count 3, Q1 disabled
                           "C 0 1 L H\n"   // 6: count 0
                           "0 1 1 L H\n";  // 7
  VectorSet set = parseVectors(good, "C.vec", kPins);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(runVectors(chip, set, "C.vec"), std::vector<std::string>{});

  const std::string bad = order +
                          "0 1 1 H H\n"   // 2: a wrong level
                          "C 0 1 H H\n"   // 3
                          "C 0 1 H L\n"   // 4: a wrong clocked next state
                          "C 0 0 H L\n"   // 5: a missed Z
                          "C 0 * L H\n";  // 6: EN not driven: Q1 is Z
  set = parseVectors(bad, "C.vec", kPins);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(runVectors(chip, set, "C.vec"),
            (std::vector<std::string>{"C.vec:2: error: pin 23 (Q0) is L, expected H",
                                      "C.vec:4: error: pin 23 (Q0) is L, expected H",
                                      "C.vec:5: error: pin 22 (Q1) is Z, expected L",
                                      "C.vec:6: error: pin 22 (Q1) is Z, expected H"}));
}

TEST(VectorsTest, RisingEdgesBetweenLinesClockAndDrivenPinsAreNotDriven) {
  const Chip chip = counter();
  // 0 then 1 on CLK is a rising edge too; K pulses high-low-high, its edge at the end.
  VectorSet set = parseVectors("ORDER CLK, RST, EN, Q0;\n0 1 0 L\n0 0 0 L\n1 0 0 H\n1 0 0 H\nK 0 0 L\n", "E.vec", kPins);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(runVectors(chip, set, "E.vec"), std::vector<std::string>{});
  set = parseVectors("ORDER CLK, Q0;\n0 1\n", "E.vec", kPins);
  EXPECT_EQ(runVectors(chip, set, "E.vec"),
            std::vector<std::string>{"E.vec:2: error: pin 23 (Q0) is driven by the chip (L); the vector cannot drive it"});
}

TEST(VectorsTest, UnsettledFeedbackIsReported) {
  Fuses f(DeviceKind::Gal16V8);
  f.complex16().xor16(17, true).row(16, {}).row(17, {{10, true}});  // pin 17 = !pin 17
  const VectorSet set = parseVectors("ORDER A, O;\n0 *\n", "L.vec", {{"A", 2}, {"O", 17}});
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(runVectors(f.chip(), set, "L.vec"), std::vector<std::string>{"L.vec:2: error: the feedback does not settle"});
}

TEST(VectorsTest, JedecFieldsHaveAPinEachAndNForPower) {
  const VectorSet set = parseVectors("ORDER CLK, RST, Q0, Q1;\n0 1 L H\nC 0 * z\n", "C.vec", kPins);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(jedecVectorCount(set), "QV2*");
  EXPECT_EQ(jedecVectorFields(DeviceKind::Gal22V10, set),
            "V0001 01XXXXXXXXXNXXXXXXXXXHLN*\n"
            "V0002 C0XXXXXXXXXNXXXXXXXXXZXN*\n");
  EXPECT_EQ(jedecVectorFields(DeviceKind::Gal16V8, parseVectors("ORDER CLK;\nC\n", "C.vec", kPins)),
            "V0001 CXXXXXXXXNXXXXXXXXXN*\n");
}

}  // namespace
}  // namespace chipmodel
