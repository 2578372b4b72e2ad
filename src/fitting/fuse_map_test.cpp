// Proves fuse maps by reading the JEDEC file back: the chip model (written from the
// chips' data, independent of the fitting code) turns each output into its logic, which
// must equal the source's equations, read by the test oracle's own reader, over every
// input value.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chipmodel/chip.h"
#include "chipmodel/jedec_reader.h"
#include "devicedb/device_database.h"
#include "fitting/fitting.h"
#include "support/chip_oracle.h"
#include "support/compile_fixture.h"

namespace {

using chipmodel::Mode;
using support::compileText;
using support::readFile;
namespace oracle = support::oracle;
using oracle::Levels;

constexpr Mode kSimple = Mode::Simple, kComplex = Mode::Complex, kRegistered = Mode::Registered;

// Every value of the pins, or a fixed sample of them when there are many.
std::vector<Levels> assignments(Levels pins) {
  std::vector<Levels> result;
  if (std::popcount(pins) <= 14) {
    oracle::forEachLevels(pins, [&](Levels x) { result.push_back(x); });
    return result;
  }
  std::mt19937 random(12345);
  for (int n = 0; n < 20000; ++n) result.push_back(static_cast<Levels>(random()) & pins);
  return result;
}

// The array's functions at pin levels x (lane 0).
chipmodel::Chip::ArrayResult at(const chipmodel::Chip& chip, Levels x) {
  chipmodel::PinWords words{};
  for (int pin = 1; pin <= chipmodel::kMaxPins; ++pin) words[static_cast<size_t>(pin)] = ((x >> pin) & 1) != 0 ? ~0ull : 0;
  return chip.evaluateArray(words);
}

bool never(const std::optional<chipmodel::Term>& term) { return term && term->alwaysFalse; }
bool always(const std::optional<chipmodel::Term>& term) { return term && !term->alwaysFalse && term->literals.empty(); }

// ---- the comparison ----

void expectFuseMapProgramsSource(const std::string& text, const std::string& fileName, Mode expectedMode) {
  SCOPED_TRACE(fileName);
  const oracle::Source source = oracle::readSource(text);
  ASSERT_EQ(source.error, "");
  const auto kind = chipmodel::kindFromName(source.device);
  ASSERT_TRUE(kind.has_value()) << source.device;
  const bool is22V10 = *kind == chipmodel::DeviceKind::Gal22V10;
  auto run = compileText(text, fileName);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(run->messages(), "");
  platform::File out;
  ASSERT_TRUE(out.open(run->path("DESIGN.JED"), platform::FileMode::WriteText));
  ASSERT_TRUE(fitting::writeJedec(*run->state, out));
  ASSERT_TRUE(out.close());
  const chipmodel::JedecFile file = chipmodel::readJedec(readFile(run->path("DESIGN.JED")));
  ASSERT_TRUE(file.ok()) << file.errors.front().text;
  EXPECT_TRUE(file.warnings.empty()) << file.warnings.front().text;
  ASSERT_EQ(file.fuseCount, chipmodel::fuseCount(*kind));
  std::string error;
  const auto chip = chipmodel::Chip::fromFuses(*kind, file.fuses, &error);
  ASSERT_TRUE(chip.has_value()) << error;
  if (expectedMode != Mode::None) {
    EXPECT_EQ(chip->mode(), expectedMode);
  }
  std::string signature;
  for (const uint8_t byte : chip->signature())
    if (byte != 0) signature += static_cast<char>(byte);
  EXPECT_EQ(signature, source.signature.substr(0, 8));

  std::set<int> outputs;  // cells with an output equation
  std::set<int> enables;  // cells with an X.OE equation
  std::set<int> resets, presets;  // 20RA10 cells with an X.RS or X.PR equation
  for (const oracle::Equation& e : source.equations) {
    SCOPED_TRACE(e.target + (e.suffix.empty() ? "" : "." + e.suffix));
    const int pin = e.pin;
    if (is22V10 && (pin == 25 || pin == 26)) {
      for (const Levels x : assignments(oracle::pinsOf(*e.rhs))) {
        const auto r = at(*chip, x);
        ASSERT_EQ(((pin == 25 ? r.asyncReset : r.syncPreset) & 1) != 0, oracle::eval(*e.rhs, x) != e.negated);
      }
      outputs.insert(pin);
      continue;
    }
    const chipmodel::Cell* cell = chip->cell(pin);
    ASSERT_NE(cell, nullptr) << "no macrocell";
    // The 20RA10's clock, reset and preset products of a registered cell.
    const bool control = e.suffix == "CK" || e.suffix == "RS" || e.suffix == "PR";
    if (e.suffix == "OE") {
      ASSERT_TRUE(cell->enableTerm.has_value());
    } else {
      ASSERT_EQ(cell->kind, e.suffix == "D" || control ? chipmodel::Cell::Kind::Registered
                                                      : chipmodel::Cell::Kind::Combinational);
    }
    const auto& function = [&](const chipmodel::Chip::ArrayResult& r) -> const chipmodel::PinWords& {
      if (e.suffix == "OE") return r.enable;
      if (e.suffix == "CK") return r.clock;
      if (e.suffix == "RS") return r.reset;
      if (e.suffix == "PR") return r.preset;
      return r.value;
    };
    for (const Levels x : assignments(oracle::pinsOf(*e.rhs))) {
      const auto r = at(*chip, x);
      const bool got = (function(r)[static_cast<size_t>(pin)] & 1) != 0;
      ASSERT_EQ(got, oracle::eval(*e.rhs, x) != e.negated);
    }
    if (e.suffix == "RS") resets.insert(pin);
    if (e.suffix == "PR") presets.insert(pin);
    if (!control) (e.suffix == "OE" ? enables : outputs).insert(pin);
  }
  if (is22V10) {
    // A reset or preset without an equation is never active.
    if (!outputs.count(25)) {
      EXPECT_TRUE(never(chip->asyncResetTerm()));
    }
    if (!outputs.count(26)) {
      EXPECT_TRUE(never(chip->syncPresetTerm()));
    }
  }
  for (const chipmodel::Cell& cell : chip->cells()) {
    SCOPED_TRACE("pin " + std::to_string(cell.pin));
    if (!outputs.count(cell.pin)) {
      // An unused cell drives nothing: an input in simple mode, never enabled otherwise.
      if (is22V10) {
        // Never enabled and combinational, so that its feedback is the pin.
        EXPECT_EQ(cell.kind, chipmodel::Cell::Kind::Combinational);
        if (!enables.count(cell.pin)) {
          EXPECT_TRUE(never(cell.enableTerm));
        }
      } else if (chip->mode() == kSimple) {
        EXPECT_EQ(cell.kind, chipmodel::Cell::Kind::Input);
      } else {
        EXPECT_TRUE(never(cell.enableTerm));
      }
      continue;
    }
    if (cell.enableTerm && !enables.count(cell.pin)) {
      EXPECT_TRUE(always(cell.enableTerm)) << "always enabled";
    }
    // A 20RA10 register's reset or preset without an equation never acts.
    if (cell.resetTerm && !resets.count(cell.pin)) {
      EXPECT_TRUE(never(cell.resetTerm));
    }
    if (cell.presetTerm && !presets.count(cell.pin)) {
      EXPECT_TRUE(never(cell.presetTerm));
    }
  }
}

struct Design {
  const char* name;
  Mode mode;
  const char* text;
};

// Each entry fixes the mode that the fitter must choose from the equations alone. In the
// registered ones pins 1 and 11 (13 on the 20V8) are declared but not read in an equation, since
// they have no column in that mode. Terms such as I2 & !I2 may be fitted in any form, because
// logic is compared and not rows.
const Design kDesigns[] = {
    {"FULL16S.PLD", kSimple,  // all eight rows of a cell; the centre cells as outputs
     "DEVICE GAL16V8;\nPIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 19 = O19; PIN 12 = O12; PIN 16 = O16; PIN 15 = O15;\n"
     "O19 = I1 & I2 | I3 | I4 | !I5 | I6 | I7 | I8 | I9 & I11;\n"
     "!O12 = !(I1 | I2) & (I3 | !I4);\n O16 = I11; !O15 = I1 & I9;\n"},
    {"FULL16C.PLD", kComplex,  // seven OR rows after the enable row
     "DEVICE GAL16V8;\nPIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 11 = I11;\n"
     "PIN 12 = O12; PIN 13 = O13; PIN 18 = O18; PIN 19 = O19;\n"
     "O12 = I1 | I2 | I3 | I4 | I11 | O13 | O18; O12.OE = I1 & !O18;\n"
     "O13 = I1 & I2; O18 = !O13 | I3; O19.OE = O13 & O18; !O19 = I4;\n"},
    {"S16.PLD", kSimple,
     "DEVICE GAL16V8; SIGNATURE AB;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 17 = P17; PIN 12 = O12; PIN 13 = O13;\n"
     "PIN 14 = O14; PIN 18 = O18; PIN 19 = O19;\n"
     "O12 = I1 & I2 | !I3;\n"
     "!O13 = I4 & (I5 | I11);\n"
     "O19 = !(I6 & I7) & I8 | I9 & I1;\n"
     "O14 = I2 & !I2 | I3;\n"
     "O18 = P17 & !I9 | (I4 | I5) & (I6 | I7);\n"},
    {"C16.PLD", kComplex,
     "DEVICE GAL16V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 12 = O12; PIN 13 = F13; PIN 14 = O14;\n"
     "PIN 15 = O15; PIN 16 = IN16; PIN 19 = O19;\n"
     "O12 = I2 & I3; O12.OE = I4;\n"
     "F13 = I5 | I6;\n"
     "O14 = F13 & I7 | !IN16;\n"
     "!O15.OE = I8;\n"
     "O15 = I1 & I11 | F13 & O14;\n"
     "!O19 = !O14 & I9 | O15;\n"},
    {"P16.PLD", kComplex,  // pin 15 read as an input asks for complex mode
     "DEVICE GAL16V8;\n"
     "PIN 2 = A; PIN 3 = B; PIN 15 = IN15; PIN 18 = Y;\n"
     "Y = A & IN15 | B;\n"},
    {"R16.PLD", kRegistered,
     "DEVICE GAL16V8; SIGNATURE CNT4;\n"
     "PIN 1 = CLK; PIN 11 = OE; PIN 2 = EN; PIN 3 = CLR; PIN 12 = Q0; PIN 13 = Q1; PIN 14 = Q2;\n"
     "PIN 15 = Q3; PIN 16 = C16; PIN 17 = C17; PIN 19 = C19;\n"
     "Q0.D = !CLR & (Q0 & !EN | !Q0 & EN);\n"
     "Q1.D = !CLR & (Q1 & !(EN & Q0) | !Q1 & EN & Q0);\n"
     "!Q2.D = CLR | Q2 & EN & Q0 & Q1 | !Q2 & !(EN & Q0 & Q1);\n"
     "Q3.D = Q2;\n"
     "C16 = Q0 & Q1 & Q2 & Q3;\n"
     "C17 = EN | CLR; C17.OE = Q2;\n"
     "!C19 = Q3.Q & C16;\n"},
    {"S20.PLD", kSimple,
     "DEVICE GAL20V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 10 = I10; PIN 11 = I11; PIN 13 = I13; PIN 14 = I14;\n"
     "PIN 23 = I23; PIN 15 = O15; PIN 16 = O16; PIN 21 = O21; PIN 22 = O22; PIN 20 = P20;\n"
     "PIN 17 = K17; PIN 18 = K18;\n"
     "K17 = VCC; K18 = GND;\n"
     "O15 = I1 & I13 | I14 & !I23;\n"
     "!O16 = I2 | I3 & I10;\n"
     "O21 = I11 & P20;\n"
     "O22 = !(I1 | I2 | I3);\n"},
    {"C20.PLD", kComplex,
     "DEVICE GAL20V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 13 = I13; PIN 14 = I14; PIN 23 = I23;\n"
     "PIN 15 = O15; PIN 16 = F16; PIN 18 = IN18; PIN 19 = O19; PIN 22 = O22;\n"
     "O15 = I1 & F16; O15.OE = I2;\n"
     "F16 = I3 | I13 & I14;\n"
     "O19 = F16 & IN18 | I23; O19.OE = !I4;\n"
     "!O22 = O19 & I1;\n"},
    {"R20.PLD", kRegistered,
     "DEVICE GAL20V8;\n"
     "PIN 1 = CLK; PIN 13 = OE; PIN 2 = D0; PIN 3 = D1; PIN 4 = LOAD; PIN 14 = I14; PIN 23 = I23;\n"
     "PIN 15 = Q0; PIN 16 = Q1; PIN 21 = C21; PIN 22 = C22;\n"
     "Q0.D = LOAD & D0 | !LOAD & Q1;\n"
     "!Q1.D = LOAD & D1 | !LOAD & I14;\n"
     "C21 = Q0 & Q1 | I23; C21.OE = LOAD;\n"
     "C22 = !Q0;\n"},
};

// The 22V10: registered cells of both polarities reading their own pins back (as X
// and X.Q), an enable on a registered cell, reset and preset, combinational cells,
// a cell read as an input; and the largest and smallest cells filled.
const Design k22V10Designs[] = {
    {"R22.PLD", Mode::None,
     "DEVICE GAL22V10; SIGNATURE CNT22;\n"
     "PIN 1 = CLK; PIN 2 = EN; PIN 3 = CLR; PIN 4 = LD; PIN 5 = D0; PIN 13 = OEN;\n"
     "PIN 23 = Q0; PIN 22 = Q1; PIN 21 = Q2; PIN 20 = Q3; PIN 17 = CARRY; PIN 16 = IN16; PIN 15 = Z;\n"
     "NODE 25 = RST; NODE 26 = PRE;\n"
     "Q0.D = LD & D0 | !LD & (Q0 & !EN | !Q0 & EN);\n"
     "!Q1.D = Q1 & EN & Q0 | !Q1 & !(EN & Q0);\n"
     "Q2.D = Q2.Q & !(EN & Q0 & Q1) | !Q2 & EN & Q0 & Q1;\n"
     "Q2.OE = !OEN;\n"
     "!Q3.D = !Q3.Q & EN | Q3 & !EN | LD;\n"
     "CARRY = Q0 & Q1 & Q2 & !Q3 & EN;\n"
     "Z = IN16 & CARRY | !IN16 & CLK; Z.OE = EN;\n"
     "RST = CLR & !LD;\n"
     "!PRE = !LD | D0 | !CLR;\n"},
    {"FULL22.PLD", Mode::None,
     "DEVICE GAL22V10;\n"
     "PIN 1 = CLK; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7; PIN 8 = I8;\n"
     "PIN 9 = I9; PIN 10 = I10; PIN 11 = I11; PIN 13 = I13; PIN 19 = C19; PIN 18 = R18; PIN 23 = C23;\n"
     "PIN 14 = R14;\n"
     "C19 = I2 & !I3 | I2 & I4 | I2 & I5 | I2 & !I6 | I2 & I7 | I2 & I8 | I2 & !I9 | I2 & I10 | I2 & I11 | I2 & !I13 | I3 & I4 | I3 & I5 | I3 & !I6 | I3 & I7 | I3 & I8 | I3 & !I9;\n"
     "!R18.D = I4 & I6 | I4 & !I7 | I4 & I8 | I4 & I9 | I4 & !I10 | I4 & I11 | I4 & I13 | I5 & !I6 | I5 & I7 | I5 & I8 | I5 & !I9 | I5 & I10 | I5 & I11 | I5 & !I13 | I6 & I7 | I6 & I8;\n"
     "!C23 = I7 & I8 | I7 & I9 | I7 & !I10 | I7 & I11 | I7 & I13 | I8 & !I9 | I8 & I10 | I8 & I11;\n"
     "R14.D = I2 & I8 | I2 & !I9 | I2 & I10 | I2 & I11 | I2 & !I13 | I3 & I4 | I3 & I5 | I3 & !I6;\n"},
};

TEST(FuseMapTest, TestDesignsProgramTheirEquations) {
  for (const Design& design : k22V10Designs) expectFuseMapProgramsSource(design.text, design.name, design.mode);
  for (const Design& design : kDesigns) expectFuseMapProgramsSource(design.text, design.name, design.mode);
}

// A sum without a term is a constant: the output always low (or high when negated), the
// enable never on, the register loading 0 (or 1). Simple mode reads an output through X.Q.
const Design kConstantDesigns[] = {
    {"E16S.PLD", kSimple,
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 19 = X; PIN 18 = NX; PIN 12 = Z;\n"
     "X = A & !A;\n!NX = A & !A;\nZ = A;\n"},
    {"Q16S.PLD", kSimple, "DEVICE GAL16V8;\nPIN 2 = A; PIN 13 = X; PIN 14 = Y;\nX = A;\nY = X.Q;\n"},
    {"Q20S.PLD", kSimple,
     "DEVICE GAL20V8;\nPIN 2 = A; PIN 3 = B; PIN 16 = X; PIN 21 = Y;\nX = A;\n!Y = X.Q & B;\n"},
    {"E16C.PLD", kComplex,
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 13 = X; PIN 14 = Y; PIN 15 = W;\n"
     "X = B; X.OE = A & !A;\nY = A & !A; Y.OE = B;\n!W = B & !B;\n"},
    {"E16R.PLD", kRegistered,
     "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 12 = Q; PIN 13 = NQ; PIN 18 = C;\n"
     "Q.D = A & !A;\n!NQ.D = A & !A;\nC = A & !A; C.OE = A & !A;\n"},
    {"E20R.PLD", kRegistered,
     "DEVICE GAL20V8;\nPIN 1 = CLK; PIN 13 = OE; PIN 2 = A; PIN 15 = Q; PIN 22 = C;\n"
     "Q.D = A & !A;\n!C = A & !A; C.OE = A;\n"},
};

// X = A & !A wants false for both levels of A. For !NX = A & !A the wanted level is false != true,
// so the pin must be high throughout.
TEST(FuseMapTest, SumsWithoutTermsAreConstants) {
  for (const Design& design : kConstantDesigns) expectFuseMapProgramsSource(design.text, design.name, design.mode);
}

TEST(FuseMapTest, ExamplesProgramTheirEquations) {
  const std::string directory = ARDGAL_EXAMPLES_DIR;
  const std::vector<std::string> names = support::filesWithExtension(directory, ".pld");
  EXPECT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    // memmap is written with FIELD groups, active-low declarations and a TABLE, which the
    // oracle's reader does not read; the language tests compare such designs with their
    // plain equations through the oracle, and the proof tests prove every example.
    if (name == "memmap.pld") continue;
    expectFuseMapProgramsSource(readFile(directory + "/" + name), name, Mode::None);
  }
}

// The bundled data base holds the records of the device descriptions, and they describe
// the chips as the oracle's facts give them.
TEST(FuseMapTest, BundledRecordsMatchTheChips) {
  for (const char* name : {"GAL16V8", "GAL20V8", "ATF16V8B", "GAL20V8B", "GAL22V10", "ATF22V10C", "GAL20RA10"}) {
    SCOPED_TRACE(name);
    core::DataBaseSearch search;
    search.explicitPath = ARDGAL_DEVICE_DB;
    core::DeviceRecord record;
    int16_t pins = 0, buried = 0;
    core::NullView view;
    platform::File messages;
    messages.openMemory();
    ASSERT_TRUE(devicedb::findDevice(name, search, record, pins, buried, view, messages));
    const core::DeviceRecord described = support::describedRecord(name);
    const auto device = oracle::deviceNamed(name);
    ASSERT_TRUE(device.has_value());
    const int packagePins = oracle::packagePins(*device);
    EXPECT_EQ(pins, packagePins);
    EXPECT_EQ(record.flags, described.flags);
    EXPECT_EQ(record.fuseCount, oracle::fuseCount(*device));
    for (const auto field : {&core::DeviceRecord::layout, &core::DeviceRecord::rowStride,
                             &core::DeviceRecord::columnStride, &core::DeviceRecord::columnCount,
                             &core::DeviceRecord::poolRows, &core::DeviceRecord::fuseCount,
                             &core::DeviceRecord::entryCount}) {
      EXPECT_EQ(record.*field, described.*field);
    }
    for (int k = 1; k <= described.entryCount; ++k) {
      const core::SignalEntry& a = record.entries[k];
      const core::SignalEntry& b = described.entries[k];
      EXPECT_EQ(a.signal, b.signal) << k;
      EXPECT_EQ(a.column, b.column) << k;
      EXPECT_EQ(a.rowInfo, b.rowInfo) << k;
      EXPECT_EQ(a.rowsLeft, b.rowsLeft) << k;
      EXPECT_EQ(a.polarity, b.polarity) << k;
      EXPECT_EQ(a.polarityFuse, b.polarityFuse) << k;
    }
    // The pins' columns: registered mode's, the pins it takes away keeping the column of
    // the other modes; GND and VCC the last pin of each half.
    for (int pin = 1; pin <= packagePins; ++pin) {
      int column = oracle::columnOf(*device, oracle::Mode::Registered, pin);
      if (*device == oracle::Device::Gal22V10) column = oracle::columnOf(*device, oracle::Mode::None, pin);
      if (column < 0) column = oracle::columnOf(*device, oracle::Mode::Complex, pin);
      if (pin == packagePins / 2) column = -2;
      if (pin == packagePins) column = -3;
      EXPECT_EQ(record.entries[pin].column, column) << "pin " << pin;
    }
    for (int m = oracle::firstCellPin(*device); m <= oracle::lastCellPin(*device); ++m) {
      const oracle::CellFacts facts = oracle::cellFacts(*device, m);
      EXPECT_EQ(record.entries[m].rowFuse(), facts.firstFuse) << "pin " << m;
      EXPECT_EQ(record.entries[m].rowsLeft, facts.rows) << "pin " << m;
      EXPECT_EQ(record.entries[m].polarityFuse & 0x3FFF, facts.polarityFuse) << "pin " << m;
      int enableEntry = 0;
      for (int k = 1; k <= record.entryCount; ++k)
        if (record.entries[k].signal == 0xA100 + m) enableEntry = k;
      ASSERT_NE(enableEntry, 0) << "pin " << m;
      EXPECT_EQ(record.entries[enableEntry].rowFuse(), facts.enableFuse < 0 ? facts.firstFuse : facts.enableFuse)
          << "pin " << m;
    }
  }
}

}  // namespace
