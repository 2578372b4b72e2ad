// The GAL20RA10 in the chip model: cells clocked by their own products (also by another
// register's change), asynchronous reset and preset, the bypass, the /OE pin, and the
// states the chip's data leaves unknown.

#include <gtest/gtest.h>

#include "chipmodel/test_fuses.h"
#include "chipmodel/vectors.h"

namespace chipmodel {
namespace {

using testing::Fuses;

constexpr int kEnable = 0, kClock = 1, kReset = 2, kPreset = 3, kOr = 4;

// Columns: pin 2 = 0, pin 3 = 4, pin 4 = 8, pin 23 = 2, pin 22 = 6, pin 21 = 10.
// A two-bit ripple counter: Q0 (pin 23) toggles on the rising edge of CLK (pin 2), Q1
// (pin 22) on the falling edge of Q0 (its clock product is !Q0); RST (pin 3) resets
// both. Y (pin 21) is D = B (pin 4) with reset and preset both A (pin 5, column 12):
// combinational while A is 1.
Fuses rippleFuses(bool q0ActiveHigh) {
  Fuses f(DeviceKind::Gal20Ra10);
  f.xorRa10(23, q0ActiveHigh).xorRa10(22, true).xorRa10(21, true);
  f.cellRow(23, kEnable, {}).cellRow(23, kClock, {{0, false}}).cellRow(23, kReset, {{4, false}});
  f.cellRow(23, kOr, {{2, q0ActiveHigh}});  // D = !Q0 (active low: the sum is Q0)
  f.cellRow(22, kEnable, {}).cellRow(22, kClock, {{2, true}}).cellRow(22, kReset, {{4, false}});
  f.cellRow(22, kOr, {{6, true}});
  f.cellRow(21, kEnable, {}).cellRow(21, kReset, {{12, false}}).cellRow(21, kPreset, {{12, false}});
  f.cellRow(21, kOr, {{8, false}});
  return f;
}

const std::vector<PinName> kPins = {{"PL", 1}, {"CLK", 2}, {"RST", 3}, {"B", 4}, {"A", 5}, {"OEN", 13},
                                    {"Q0", 23}, {"Q1", 22}, {"Y", 21}};

std::vector<std::string> run(const Chip& chip, const char* text) {
  const VectorSet set = parseVectors(text, "R.vec", kPins);
  EXPECT_TRUE(set.ok()) << set.errors[0];
  return runVectors(chip, set, "R.vec");
}

TEST(AsyncCellsTest, DecodesCellsFromTheirRows) {
  const Chip chip = rippleFuses(true).chip();
  EXPECT_EQ(chip.kind(), DeviceKind::Gal20Ra10);
  EXPECT_EQ(chip.oePin(), 13);
  EXPECT_TRUE(chip.cellClocks());
  ASSERT_EQ(chip.cells().size(), 10u);
  EXPECT_EQ(chip.cell(23)->kind, Cell::Kind::Registered);
  EXPECT_EQ(chip.cell(21)->kind, Cell::Kind::Registered);
  // A cell with no rows at all: its reset and preset are never true, so it is "registered",
  // but never enabled.
  EXPECT_TRUE(chip.cell(14)->enableTerm->alwaysFalse);
  EXPECT_EQ(chip.pinsRead(22, Chip::Function::Clock), std::vector<int>{23});
  EXPECT_EQ(chip.pinsRead(23, Chip::Function::Reset), std::vector<int>{3});
  Fuses bypass(DeviceKind::Gal20Ra10);
  bypass.cellRow(20, kReset, {}).cellRow(20, kPreset, {}).cellRow(20, kOr, {{0, false}});
  EXPECT_EQ(bypass.chip().cell(20)->kind, Cell::Kind::Combinational);
  EXPECT_EQ(kindFromFuseCount(3274), DeviceKind::Gal20Ra10);
  EXPECT_EQ(kindFromName("gal20ra10"), DeviceKind::Gal20Ra10);
}

TEST(AsyncCellsTest, RippleCounterCountsOnItsOwnEdges) {
  const Chip chip = rippleFuses(true).chip();
  // Reset, four clocks (Q1 toggles when Q0 falls), then /OE high turns both off.
  EXPECT_EQ(run(chip,
                "ORDER CLK, RST, OEN, Q0, Q1;\n"
                "0 0 0 * *\n"
                "0 1 0 L L\n"
                "C 0 0 H L\n"
                "C 0 0 L H\n"
                "C 0 0 H H\n"
                "C 0 0 L L\n"
                "0 0 0 L L\n"
                "0 0 1 Z Z\n"),
            std::vector<std::string>{});
}

TEST(AsyncCellsTest, UnknownStatesFailOnlyWhereAVectorTestsThem) {
  // Power-up: no register has been set.
  EXPECT_EQ(run(rippleFuses(true).chip(), "ORDER CLK, RST, OEN, Q0, Q1;\n0 0 0 L X\n"),
            std::vector<std::string>{
                "R.vec:2: error: pin 23 (Q0) is unknown, expected L: the state of a register it shows or reads is unknown"});
  // An active-low cell after its reset: the level depends on where the polarity stands.
  // Q1, clocked by Q0's pin, is unknown with it; a clock of Q0 sets Q0 again.
  EXPECT_EQ(run(rippleFuses(false).chip(), "ORDER CLK, RST, OEN, Q0, Q1;\n0 1 0 H *\nC 0 0 * L\n"),
            (std::vector<std::string>{
                "R.vec:2: error: pin 23 (Q0) is unknown, expected H: the state of a register it shows or reads is unknown",
                "R.vec:3: error: pin 22 (Q1) is unknown, expected L: the state of a register it shows or reads is unknown"}));
  // The bypass passes D while reset and preset are both true; what the register holds
  // after they let go is unknown.
  EXPECT_EQ(run(rippleFuses(true).chip(), "ORDER A, B, OEN, Y;\n1 1 0 H\n1 0 0 L\n0 0 0 L\n"),
            std::vector<std::string>{
                "R.vec:4: error: pin 21 (Y) is unknown, expected L: the state of a register it shows or reads is unknown"});
}

// Pin 1 is /PL: low, it preloads the registers, which the model does not model. A vector
// that drives it low fails; the JEDEC vectors hold it high where the file does not drive it.
TEST(AsyncCellsTest, PreloadPinIsHeldHigh) {
  const Chip chip = rippleFuses(true).chip();
  EXPECT_EQ(run(chip, "ORDER PL, CLK, RST, OEN, Q0;\n1 0 1 0 L\nX 0 1 0 L\n0 0 1 0 L\nK 0 1 0 L\n"),
            (std::vector<std::string>{
                "R.vec:4: error: pin 1 (PL) low preloads the registers, which the chip model does not model; hold it high",
                "R.vec:5: error: pin 1 (PL) low preloads the registers, which the chip model does not model; hold it high"}));
  const VectorSet set = parseVectors("ORDER CLK, Q0;\nC H\n", "R.vec", kPins);
  EXPECT_EQ(jedecVectorFields(DeviceKind::Gal20Ra10, set), "V0001 1CXXXXXXXXXNXXXXXXXXXXHN*\n");
}

}  // namespace
}  // namespace chipmodel
