// The chip model against the test oracle, an independent decoder written from the same
// chip facts: random fuse maps of every chip must give the same cells, modes, columns
// and functions in both.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chipmodel/chip.h"
#include "support/chip_oracle.h"

namespace chipmodel {
namespace {

namespace oracle = support::oracle;

// A fuse map whose rows connect few columns (each fuse connected with probability 1/12),
// so that their products are often true; every other fuse at random. On the 20RA10 about
// half the cells get reset and preset rows of all '1', the bypass that makes them
// combinational, which random rows would almost never give.
std::string randomFuses(DeviceKind kind, std::mt19937& random) {
  const int arrayFuses = kind == DeviceKind::Gal16V8   ? 2048
                         : kind == DeviceKind::Gal20V8 ? 2560
                         : kind == DeviceKind::Gal22V10 ? 5808
                                                         : 3200;
  std::string fuses(static_cast<size_t>(fuseCount(kind)), '0');
  for (size_t n = 0; n < fuses.size(); ++n) {
    const bool inArray = static_cast<int>(n) < arrayFuses;
    fuses[n] = inArray ? (random() % 12 == 0 ? '0' : '1') : (random() % 2 == 0 ? '0' : '1');
  }
  if (kind == DeviceKind::Gal20Ra10) {
    for (size_t cell = 0; cell < 10; ++cell)
      if (random() % 2 == 0) fuses.replace(320 * cell + 80, 80, 80, '1');
  }
  return fuses;
}

oracle::Device oracleDevice(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Gal16V8: return oracle::Device::Gal16V8;
    case DeviceKind::Gal20V8: return oracle::Device::Gal20V8;
    case DeviceKind::Gal22V10: return oracle::Device::Gal22V10;
    case DeviceKind::Gal20Ra10: return oracle::Device::Gal20Ra10;
  }
  return oracle::Device::Gal16V8;
}

// A row of the oracle evaluated as the chip model's word of one lane.
bool rowIs(const std::optional<oracle::Row>& row, oracle::Levels x) { return row && row->eval(x); }

TEST(ChipOracleTest, RandomFuseMapsDecodeAlike) {
  std::mt19937 random(2024);
  for (const DeviceKind kind : kKnownKinds) {
    SCOPED_TRACE(kindName(kind));
    int compared = 0;
    for (int map = 0; map < 300; ++map) {
      const std::string fuses = randomFuses(kind, random);
      std::string error;
      const auto chip = Chip::fromFuses(kind, fuses, &error);
      const auto decoded = oracle::decode(oracleDevice(kind), fuses);
      ASSERT_EQ(chip.has_value(), decoded.has_value()) << error;
      if (!chip) continue;
      ++compared;
      const Mode modes[] = {Mode::Simple, Mode::Complex, Mode::Registered, Mode::None};
      ASSERT_EQ(chip->mode(), modes[static_cast<int>(decoded->mode)]);
      ASSERT_EQ(chip->oePin(), decoded->oePin);
      for (int pin = 1; pin <= chip->pins(); ++pin) {
        ASSERT_EQ(chip->sense(pin) != Sense::None, (decoded->columns >> pin & 1) != 0) << "pin " << pin;
      }
      for (const Cell& cell : chip->cells()) {
        const oracle::Cell& other = decoded->cells.at(cell.pin);
        ASSERT_EQ(static_cast<int>(cell.kind), static_cast<int>(other.kind)) << "pin " << cell.pin;
        ASSERT_EQ(cell.activeHigh, other.activeHigh) << "pin " << cell.pin;
        ASSERT_EQ(cell.clockTerm.has_value(), other.clock.has_value()) << "pin " << cell.pin;
      }
      std::string signature;
      for (const uint8_t byte : chip->signature())
        if (byte != 0) signature += static_cast<char>(byte);
      ASSERT_EQ(signature, decoded->signature);
      for (int sample = 0; sample < 64; ++sample) {
        const auto x = static_cast<oracle::Levels>(random()) & ~oracle::Levels{1};
        PinWords words{};
        for (int pin = 1; pin <= kMaxPins; ++pin) words[static_cast<size_t>(pin)] = (x >> pin & 1) != 0 ? ~Word{0} : 0;
        const Chip::ArrayResult r = chip->evaluateArray(words);
        for (const Cell& cell : chip->cells()) {
          if (cell.kind == Cell::Kind::Input) continue;
          const size_t p = static_cast<size_t>(cell.pin);
          ASSERT_EQ((r.value[p] & 1) != 0, decoded->value(cell.pin, x)) << "pin " << cell.pin << " at " << x;
          ASSERT_EQ((r.enable[p] & 1) != 0, decoded->enabled(cell.pin, x)) << "pin " << cell.pin << " at " << x;
          const oracle::Cell& other = decoded->cells.at(cell.pin);
          ASSERT_EQ((r.clock[p] & 1) != 0, rowIs(other.clock, x)) << "pin " << cell.pin << " at " << x;
          ASSERT_EQ((r.reset[p] & 1) != 0, rowIs(other.reset, x)) << "pin " << cell.pin << " at " << x;
          ASSERT_EQ((r.preset[p] & 1) != 0, rowIs(other.preset, x)) << "pin " << cell.pin << " at " << x;
        }
        if (decoded->reset) {
          ASSERT_EQ((r.asyncReset & 1) != 0, decoded->reset->eval(x));
          ASSERT_EQ((r.syncPreset & 1) != 0, decoded->preset->eval(x));
        }
      }
    }
    EXPECT_GT(compared, 100);
  }
}

}  // namespace
}  // namespace chipmodel
