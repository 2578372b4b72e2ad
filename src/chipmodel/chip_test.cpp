// The chip model against hand-made fuse maps built from the chips' fuse numbers.

#include "chipmodel/chip.h"

#include <gtest/gtest.h>

#include <functional>

#include "chipmodel/test_fuses.h"

namespace chipmodel {
namespace {

using testing::Fuses;

constexpr Word kAll = ~Word{0};
const Word kA = enumerationWord(0, 0);  // lanes where variable 0 is 1
const Word kB = enumerationWord(1, 0);
const Word kC = enumerationWord(2, 0);

TEST(ChipKindTest, FuseCountsAndNames) {
  EXPECT_EQ(kindFromFuseCount(2194), DeviceKind::Gal16V8);
  EXPECT_EQ(kindFromFuseCount(2706), DeviceKind::Gal20V8);
  EXPECT_EQ(kindFromFuseCount(5892), DeviceKind::Gal22V10);
  EXPECT_EQ(kindFromFuseCount(2195), std::nullopt);
  EXPECT_EQ(kindFromName("atf16v8c"), DeviceKind::Gal16V8);
  EXPECT_EQ(kindFromName("GAL20V8B"), DeviceKind::Gal20V8);
  EXPECT_EQ(kindFromName("ATF22V10C"), DeviceKind::Gal22V10);
  EXPECT_EQ(kindFromName("GAL16V8X"), std::nullopt);
}

TEST(ChipKindTest, EnumerationWordsCountThroughEveryCombination) {
  // Variable v of lane l in word w is bit v of 64 w + l.
  for (uint64_t w = 0; w < 4; ++w) {
    for (int lane = 0; lane < 64; ++lane) {
      const uint64_t combination = 64 * w + static_cast<uint64_t>(lane);
      for (int v = 0; v < 8; ++v) {
        ASSERT_EQ((enumerationWord(v, w) >> lane) & 1, (combination >> v) & 1) << w << " " << lane << " " << v;
      }
    }
  }
}

TEST(ChipTest, RefusesWrongFuseMaps) {
  std::string error;
  EXPECT_FALSE(Chip::fromFuses(DeviceKind::Gal16V8, std::string(2706, '0'), &error));
  EXPECT_EQ(error, "a GAL16V8 has 2194 fuses, the fuse map 2706");
  EXPECT_FALSE(Chip::fromFuses(DeviceKind::Gal16V8, std::string(2194, '0'), &error));  // SYN = AC0 = 0
  EXPECT_EQ(error, "the mode fuses SYN and AC0 are both 0, which selects no mode");
  std::string bad(5892, '0');
  bad[17] = 'x';
  EXPECT_FALSE(Chip::fromFuses(DeviceKind::Gal22V10, bad, &error));
}

// 16V8 simple mode, pin 19 (rows 0-7) = pin 2 (column 0) & !pin 3 (column 4), and what
// each single fuse change does to it.
TEST(ChipTest, SimpleModeAndRowAndItsFuses) {
  const auto base = [] {
    Fuses f(DeviceKind::Gal16V8);
    f.simple16().xor16(19, true).row(0, {{0, false}, {4, true}});
    return f;
  };
  struct Case {
    const char* what;
    std::function<void(Fuses&)> change;
    bool driven;
    Word pin19;
  };
  const Case cases[] = {
      {"as programmed", [](Fuses&) {}, true, kA & ~kB},
      {"pin 2 complemented", [](Fuses& f) { f.set(0, '1').set(1, '0'); }, true, ~kA & ~kB},
      {"pin 3 disconnected", [](Fuses& f) { f.set(5, '1'); }, true, kA},
      {"both literals of pin 2", [](Fuses& f) { f.set(1, '0'); }, true, 0},
      {"active low", [](Fuses& f) { f.xor16(19, false); }, true, ~(kA & ~kB)},
      {"row enable fuse off", [](Fuses& f) { f.set(2128, '0'); }, true, 0},
      {"a second row always true", [](Fuses& f) { f.row(1, {}); }, true, kAll},
      {"AC1 makes pin 19 an input", [](Fuses& f) { f.ac1_16(19, true); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fuses f = base();
    c.change(f);
    const Chip chip = f.chip();
    EXPECT_EQ(chip.mode(), Mode::Simple);
    State state;
    state.levels[2] = kA;
    state.levels[3] = kB;
    const Evaluation e = chip.settle(state);
    EXPECT_EQ(e.driven[19], c.driven ? kAll : 0);
    if (c.driven) {
      EXPECT_EQ(e.pin[19], c.pin19);
    }
    EXPECT_EQ(e.unsettled, 0u);
  }
}

TEST(ChipTest, SimpleModeInputCellFeedsItsColumn) {
  Fuses f(DeviceKind::Gal16V8);
  f.simple16().xor16(19, true).ac1_16(18, true).row(0, {{10, false}});  // pin 18 is column 10
  const Chip chip = f.chip();
  EXPECT_EQ(chip.cell(18)->kind, Cell::Kind::Input);
  EXPECT_EQ(chip.sense(18), Sense::Pin);
  EXPECT_EQ(chip.sense(15), Sense::None);  // the centre cells have no input in simple mode
  State state;
  state.levels[18] = kA;
  const Evaluation e = chip.settle(state);
  EXPECT_EQ(e.driven[18], 0u);
  EXPECT_EQ(e.pin[19], kA);
}

// 16V8 complex mode: pin 17 (rows 16-23) enabled by pin 2, = pin 3; pin 18 (rows 8-15)
// always enabled, = pin 17 as the pin shows it (column 10): its own output where pin 17
// drives, the level applied from outside where it does not.
Fuses complexPair() {
  Fuses f(DeviceKind::Gal16V8);
  f.complex16().xor16(17, true).xor16(18, true);
  f.row(16, {{0, false}}).row(17, {{4, false}});
  f.row(8, {}).row(9, {{10, false}});
  return f;
}

TEST(ChipTest, ComplexModeEnableRowAndPinFeedback) {
  const Chip chip = complexPair().chip();
  EXPECT_EQ(chip.mode(), Mode::Complex);
  EXPECT_EQ(chip.sense(19), Sense::None);
  EXPECT_EQ(chip.sense(12), Sense::None);
  State state;
  state.levels[2] = kA;
  state.levels[3] = kB;
  state.levels[17] = kC;
  const Evaluation e = chip.settle(state);
  EXPECT_EQ(e.driven[17], kA);
  EXPECT_EQ(e.driven[18], kAll);
  EXPECT_EQ(e.pin[17], (kA & kB) | (~kA & kC));
  EXPECT_EQ(e.pin[18], (kA & kB) | (~kA & kC));
  EXPECT_EQ(chip.pinsRead(17, Chip::Function::Value), std::vector<int>{3});
  EXPECT_EQ(chip.pinsRead(17, Chip::Function::Enable), std::vector<int>{2});
  EXPECT_EQ(chip.pinsRead(18, Chip::Function::Value), std::vector<int>{17});
  EXPECT_EQ(chip.pinsRead(18, Chip::Function::Enable), std::vector<int>{});
}

TEST(ChipTest, FeedbackLoopsSettleOrAreReported) {
  Fuses latch = complexPair();
  latch.row(17, {{10, false}}).row(18, {{0, false}}).row(16, {});  // pin 17 = pin 17 | pin 2
  State state;
  state.levels[2] = kA;
  Evaluation e = latch.chip().settle(state);
  EXPECT_EQ(e.unsettled, 0u);
  EXPECT_EQ(e.pin[17], kA);

  Fuses ring = complexPair();
  ring.row(16, {}).row(17, {{10, true}});  // pin 17 = !pin 17
  e = ring.chip().settle(state);
  EXPECT_EQ(e.unsettled, kAll);
}

// 16V8 registered mode: pin 19 (rows 0-7) registered, D = !pin 19 (column 2), a toggle;
// pin 18 combinational (AC1 = 1), always enabled, = pin 19's register (column 2).
TEST(ChipTest, RegisteredModeTogglesAndFeedsBackTheRegister) {
  Fuses f(DeviceKind::Gal16V8);
  f.registered16().xor16(19, true).xor16(18, true).ac1_16(18, true);
  f.row(0, {{2, true}}).row(8, {}).row(9, {{2, false}});
  const Chip chip = f.chip();
  EXPECT_EQ(chip.mode(), Mode::Registered);
  EXPECT_EQ(chip.oePin(), 11);
  EXPECT_EQ(chip.cell(19)->kind, Cell::Kind::Registered);
  EXPECT_EQ(chip.sense(19), Sense::Register);
  EXPECT_EQ(chip.sense(1), Sense::None);
  EXPECT_EQ(chip.pinsRead(19, Chip::Function::Enable), std::vector<int>{11});

  State state = chip.powerUp();
  EXPECT_EQ(state.registers[19], kAll);  // a 16V8 register shows high after power-up
  state.levels[11] = kA;                 // /OE high in the lanes of variable 0
  state.levels[19] = kB;                 // what the board puts on pin 19 while it is Z
  Evaluation e = chip.settle(state);
  EXPECT_EQ(e.driven[19], ~kA);
  EXPECT_EQ(e.pin[19], (~kA & kAll) | (kA & kB));
  EXPECT_EQ(e.pin[18], kAll);  // the register, not the pin
  e = chip.clock(state);
  EXPECT_EQ(e.pin[18], 0u);
  EXPECT_EQ(e.pin[19], kA & kB);
  e = chip.clock(state);
  EXPECT_EQ(e.pin[18], kAll);
}

// 22V10 pin 23 (cell 0: enable row 1, OR rows 2-9) registered; row 2 reads column 2 or
// its complement 3. The register feeds back inverted whatever S0 is, so the pin's own
// level is in column 3 when active high and in column 2 when active low.
TEST(ChipTest, Gal22V10RegisteredFeedbackIsInvertedForBothPolarities) {
  struct Case {
    bool activeHigh;
    int column;
    bool literalNegated;  // the literal as the pin's level
    bool holds;           // else the register toggles
  };
  const Case cases[] = {{true, 3, false, true}, {true, 2, true, false}, {false, 2, false, false}, {false, 3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.activeHigh ? "active high" : "active low") + ", column " + std::to_string(c.column));
    Fuses f(DeviceKind::Gal22V10);
    f.s0(23, c.activeHigh).s1(23, false).row(1, {});
    const size_t start = 2 * 44;
    f.map.replace(start, 44, 44, '1');
    f.map[start + static_cast<size_t>(c.column)] = '0';
    const Chip chip = f.chip();
    ASSERT_EQ(chip.cell(23)->orTerms.size(), 8u);
    ASSERT_EQ(chip.cell(23)->orTerms[0].literals.size(), 1u);
    EXPECT_EQ(chip.cell(23)->orTerms[0].literals[0], (Literal{23, c.literalNegated}));
    State state = chip.powerUp();
    EXPECT_EQ(state.registers[23], c.activeHigh ? 0u : kAll);  // internal register low
    state.registers[23] = kA;
    const Evaluation e = chip.clock(state);
    EXPECT_EQ(e.pin[23], c.holds ? kA : ~kA);
    EXPECT_EQ(e.driven[23], kAll);
  }
}

// 22V10: pins 23 (active high) and 22 (active low, enable row 10, OR rows 11-20)
// registered, D = pin 3 (column 8); AR (row 0) = pin 2 (column 4), SP (row 131) = pin 4.
TEST(ChipTest, Gal22V10ResetAndPreset) {
  Fuses f(DeviceKind::Gal22V10);
  f.s0(23, true).s1(23, false).s0(22, false).s1(22, false);
  f.row(1, {}).row(2, {{8, false}}).row(10, {}).row(11, {{8, false}});
  f.row(0, {{4, false}}).row(131, {{12, false}});
  const Chip chip = f.chip();
  EXPECT_EQ(chip.pinsRead(0, Chip::Function::AsyncReset), std::vector<int>{2});
  EXPECT_EQ(chip.pinsRead(0, Chip::Function::SyncPreset), std::vector<int>{4});
  State state;
  state.registers[23] = kAll;
  state.registers[22] = 0;
  state.levels[2] = kA;  // reset, without a clock
  Evaluation e = chip.settle(state);
  EXPECT_EQ(e.pin[23], ~kA);
  EXPECT_EQ(e.pin[22], kA);

  state.levels[2] = 0;
  state.levels[3] = kAll;
  state.levels[4] = kB;  // preset on the clock, whatever D is
  e = chip.clock(state);
  EXPECT_EQ(e.pin[23], kAll);
  EXPECT_EQ(e.pin[22], 0u);
  state.levels[3] = 0;
  e = chip.clock(state);
  EXPECT_EQ(e.pin[23], kB);
  EXPECT_EQ(e.pin[22], ~kB);
}

// 22V10 combinational cells: pin 14 (enable row 122, OR rows 123-130) = pin 2, pin 15
// (enable 111, OR 112-121) = pin 14 as the pin shows it (column 38).
TEST(ChipTest, Gal22V10CombinationalEnableAndPinFeedback) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "never enabled");
    Fuses f(DeviceKind::Gal22V10);
    f.s0(14, true).s1(14, true).s0(15, false).s1(15, true);
    if (enabled) f.row(122, {});
    f.row(123, {{4, false}}).row(111, {}).row(112, {{38, false}});
    const Chip chip = f.chip();
    EXPECT_EQ(chip.sense(14), Sense::Pin);
    State state;
    state.levels[2] = kA;
    state.levels[14] = kB;
    const Evaluation e = chip.settle(state);
    EXPECT_EQ(e.driven[14], enabled ? kAll : 0u);
    EXPECT_EQ(e.pin[15], enabled ? ~kA : ~kB);
  }
}

TEST(ChipTest, Gal22V10UsesAllRowsOfItsLargestCell) {
  // Pin 19 (cell 4): enable row 49, OR rows 50-65; only the last row is true.
  Fuses f(DeviceKind::Gal22V10);
  f.s0(19, true).s1(19, true).row(49, {}).row(65, {{4, false}});
  const Chip chip = f.chip();
  EXPECT_EQ(chip.cell(19)->orTerms.size(), 16u);
  EXPECT_EQ(chip.cell(14)->orTerms.size(), 8u);
  State state;
  state.levels[2] = kA;
  EXPECT_EQ(chip.settle(state).pin[19], kA);
}

}  // namespace
}  // namespace chipmodel

#include <random>

#include "chipmodel/jedec_reader.h"
#include "chipmodel/vectors.h"
#include "chipmodel/verilog.h"

namespace chipmodel {
namespace {

// Random fuse maps and random bytes: every path returns, none reads out of bounds
// (the suite runs under the sanitizers).
TEST(ChipTest, RandomFuseMapsAndBytesNeverBreakTheModel) {
  std::mt19937 random(20240611);
  for (const DeviceKind kind : {DeviceKind::Gal16V8, DeviceKind::Gal20V8, DeviceKind::Gal22V10}) {
    for (int n = 0; n < 60; ++n) {
      std::string fuses(static_cast<size_t>(fuseCount(kind)), '0');
      const auto density = random() % 100;
      for (char& c : fuses) c = random() % 100 < density ? '1' : '0';
      const auto chip = Chip::fromFuses(kind, fuses, nullptr);
      if (!chip) continue;
      State state = chip->powerUp();
      for (size_t p = 1; p <= kMaxPins; ++p) state.levels[p] = (Word{random()} << 32) | random();
      chip->settle(state);
      chip->clock(state);
      const VectorSet set = parseVectors("ORDER A, B;\nC 1\n0 H\n1 Z\n", "R.vec", {{"A", 1}, {"B", 23}});
      runVectors(*chip, set, "R.vec");
      EXPECT_NE(verilogModel(*chip, "r", {}).find("endmodule"), std::string::npos);
    }
  }
  for (int n = 0; n < 300; ++n) {
    std::string bytes(random() % 200, ' ');
    for (char& c : bytes) c = "\x02\x03*LQFCGVN 0123456789abcdefABCDEF\r\n"[random() % 35];
    readJedec(bytes, static_cast<int>(random() % 300));
    parseVectors(bytes, "R.vec", {{"A", 1}});
  }
}

}  // namespace
}  // namespace chipmodel
