// The GAL20RA10 against the other open assembler's four designs (its test cases under
// tests/peers/galette/, MIT licence, see the LICENSE there; the sources are written here
// in this program's language, the dialect compile test reads them as they are), and the proof on random designs: each fuse map matches its
// source, and every single-fuse change is found exactly when it changes a function of a
// cell the source uses. Which changes do is decided here from the fuses alone (rows,
// columns, polarity and bypass as the chip's data gives them), not by the chip model.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "chipmodel/jedec_reader.h"
#include "prove/prove.h"
#include "support/compile_fixture.h"

namespace {

constexpr int kFuses = 3274;
// The pin of each true-literal column (the complement is the column after it).
int pinOfColumn(int column) {
  static const int kPins[20] = {2, 23, 3, 22, 4, 21, 5, 20, 6, 19, 7, 18, 8, 17, 9, 16, 10, 15, 11, 14};
  return kPins[column / 2];
}

// One product row over the pins' values (bit p of `values` = pin p).
bool product(const std::string& fuses, int row, uint32_t values) {
  for (int c = 0; c < 40; ++c) {
    if (fuses[static_cast<size_t>(40 * row + c)] != '0') continue;
    const bool pin = ((values >> pinOfColumn(c)) & 1u) != 0;
    if (pin == ((c & 1) != 0)) return false;
  }
  return true;
}

bool allOnes(const std::string& fuses, int row) { return fuses.compare(40u * row, 40, std::string(40, '1')) == 0; }

// True when the fuse change at `fuse` changes a function of the cell at `pin` where a pin
// can show it, over every value of the pins in `read` and the pin of the changed column.
bool changesCell(const std::string& a, const std::string& b, int fuse, int pin, std::set<int> read) {
  const int k = 23 - pin;
  const bool bypassA = allOnes(a, 8 * k + 2) && allOnes(a, 8 * k + 3);
  const bool bypassB = allOnes(b, 8 * k + 2) && allOnes(b, 8 * k + 3);
  if (fuse == 3200 + k) {
    // The polarity: a register's always counts; a combinational cell's only where it drives.
    if (!bypassA) return true;
    const std::vector<int> pins(read.begin(), read.end());
    for (uint32_t n = 0; n < (1u << pins.size()); ++n) {
      uint32_t values = 0;
      for (size_t i = 0; i < pins.size(); ++i)
        if ((n >> i) & 1u) values |= 1u << pins[i];
      if (product(a, 8 * k, values)) return true;
    }
    return false;
  }
  if (fuse >= 3200 || fuse / 320 != k) return false;
  const int row = fuse / 40;
  const int inCell = row - 8 * k;
  if (bypassA != bypassB) return true;
  if (bypassA && inCell == 1) return false;  // a combinational cell's clock does nothing
  read.insert(pinOfColumn(fuse % 40));
  const std::vector<int> pins(read.begin(), read.end());
  for (uint32_t n = 0; n < (1u << pins.size()); ++n) {
    uint32_t values = 0;
    for (size_t i = 0; i < pins.size(); ++i)
      if ((n >> i) & 1u) values |= 1u << pins[i];
    if (inCell < 4) {
      if (product(a, row, values) != product(b, row, values)) return true;
      continue;
    }
    // A combinational cell shows its sum only where its enable row is true.
    if (bypassA && !product(a, 8 * k, values)) continue;
    bool sumA = false, sumB = false;
    for (int r = 8 * k + 4; r < 8 * k + 8; ++r) {
      sumA = sumA || product(a, r, values);
      sumB = sumB || product(b, r, values);
    }
    // A register's D shows only where its reset and preset do not act alone.
    const bool hidden = !bypassA && product(a, 8 * k + 2, values) != product(a, 8 * k + 3, values);
    if (sumA != sumB && !hidden) return true;
  }
  return false;
}

struct Design {
  std::string text;
  std::vector<int> cells;  // pins with an equation
  std::set<int> read;      // pins any equation reads
};

// With `bypasses`, a register may also be bypassed by its source: reset and preset both
// VCC (combinational for good), or both the same product (combinational while it holds).
Design randomDesign(std::mt19937& rng, bool bypasses = false) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Design d;
  d.text = "DEVICE GAL20RA10;\n";
  for (int p = 2; p <= 11; ++p) d.text += "PIN " + std::to_string(p) + " = I" + std::to_string(p) + ";\n";
  for (int p = 14; p <= 23; ++p) d.text += "PIN " + std::to_string(p) + " = O" + std::to_string(p) + ";\n";
  std::vector<int> cells = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  std::shuffle(cells.begin(), cells.end(), rng);
  d.cells.assign(cells.begin(), cells.begin() + 3 + pick(3));
  // At most six pins are read: three inputs, a cell without an equation (an input too)
  // and two of the cells (feedback).
  std::vector<std::string> names;
  std::vector<int> inputs = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::shuffle(inputs.begin(), inputs.end(), rng);
  inputs[3] = cells.back();
  for (int i = 0; i < 4; ++i) {
    names.push_back((i < 3 ? "I" : "O") + std::to_string(inputs[static_cast<size_t>(i)]));
    d.read.insert(inputs[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < 2; ++i) {
    names.push_back("O" + std::to_string(d.cells[static_cast<size_t>(i)]));
    d.read.insert(d.cells[static_cast<size_t>(i)]);
  }
  auto productText = [&](int maxLiterals) {
    std::string t;
    const int n = 1 + pick(maxLiterals);
    for (int i = 0; i < n; ++i) t += (i ? " & " : "") + std::string(pick(2) ? "!" : "") + names[static_cast<size_t>(pick(6))];
    return t;
  };
  for (const int pin : d.cells) {
    const std::string name = "O" + std::to_string(pin);
    const bool registered = pick(5) < 3;
    std::string sum;
    const int terms = 1 + pick(4);
    for (int i = 0; i < terms; ++i) sum += (i ? " | " : "") + productText(3);
    d.text += std::string(pick(2) ? "!" : "") + name + (registered ? ".D" : "") + " = " + sum + ";\n";
    if (registered) {
      d.text += name + ".CK = " + productText(2) + ";\n";
      const int bypass = bypasses ? pick(3) : 2;
      if (bypass == 0) {
        d.text += name + ".RS = VCC;\n" + name + ".PR = VCC;\n";
      } else if (bypass == 1) {
        const std::string both = productText(2);
        d.text += name + ".RS = " + both + ";\n" + name + ".PR = " + both + ";\n";
      } else {
        if (pick(2)) d.text += name + ".RS = " + productText(2) + ";\n";
        if (pick(3) == 0) d.text += name + ".PR = " + productText(2) + ";\n";
      }
    }
    if (pick(3) == 0) d.text += name + ".OE = " + productText(2) + ";\n";
  }
  return d;
}

std::string describe(const prove::Proof& p) {
  std::string s;
  for (const auto& f : p.errors) s += "error " + std::to_string(f.line) + ": " + f.text + "\n";
  for (const auto& f : p.differences) s += "difference " + std::to_string(f.line) + ": " + f.text + "\n";
  return s;
}

const char kPins[] =
    "DEVICE GAL20RA10; SIGNATURE CombTest;\n"
    "PIN 1 = PL; PIN 2 = I0; PIN 3 = I1; PIN 4 = I2; PIN 5 = I3; PIN 6 = I4; PIN 7 = I5; PIN 8 = I6;\n"
    "PIN 9 = I7; PIN 10 = I8; PIN 11 = CLOCK; PIN 13 = OE;\n"
    "PIN 14 = O0; PIN 15 = O1; PIN 16 = O2; PIN 17 = O3; PIN 18 = O4; PIN 19 = O5; PIN 20 = O6; PIN 21 = O7;\n";

struct PeerCase {
  const char* jedec;
  const char* equations;
};

// The peer's four designs; ".R" is written .D, ".CLK" .CK, ".ARST" .RS, ".APRST" .PR,
// ".E" .OE, and a ".T" output a plain one.
const PeerCase kPeerCases[] = {
    {"GAL20RA10_combinatorial.jed",
     "O0 = I0 & I1;\nO1 = I2 | I3;\nO2 = I4 & !I5 | !I4 & I5;\nO3 = I0 & I1 & I2 & I3 & I4 & I5;\n"
     "!O4 = I0 | I1 | I2 | I3;\n!O5 = !I7 | I8;\nO6 = I6;\nO7 = I7;\n"},
    {"GAL20RA10_reg.jed",
     "O0.D = I0 & I1; O0.CK = CLOCK;\nO1.D = I2 | I3; O1.CK = CLOCK;\n"
     "O2.D = I4 & !I5 | !I4 & I5; O2.CK = CLOCK;\nO3.D = I0 & I1 & I2 & I3 & I4 & I5; O3.CK = CLOCK;\n"
     "!O4.D = I0 | I1 | I2 | I3; O4.CK = CLOCK;\n!O5.D = !I7 | I8; O5.CK = CLOCK;\n"
     "O6.D = I6; O6.CK = CLOCK & O6;\nO7.D = I7; O7.CK = !CLOCK;\n"},
    {"GAL20RA10_rst.jed",
     "O0.D = I0 & I1; O0.CK = CLOCK;\nO1.D = I2 | I3; O1.CK = CLOCK;\n"
     "O2.D = I4 & !I5 | !I4 & I5; O2.CK = CLOCK;\nO3.D = I0 & I1 & I2 & I3 & I4 & I5; O3.CK = CLOCK;\n"
     "!O4.D = I0 | I1 | I2 | I3; O4.CK = CLOCK;\n"
     "!O5.D = !I7 | I8; O5.CK = CLOCK; O5.RS = I0; O5.PR = I1;\n"
     "O6.D = I6; O6.CK = CLOCK & O6; O6.RS = I0 & I1;\n"
     "O7.D = I7; O7.CK = !CLOCK; O7.PR = I1 & I2;\n"},
    // The peer's tri-state design leaves pins 2, 9-11, 14 and 20-23 unconnected and
    // names the others one lower; the pin numbers are what counts.
    {"GAL20RA10_tri.jed",
     "O1 = I1 & I2;\nO2 = I3 | I4;\nO3 = I5 & !I6 | !I5 & I6;\n"
     "O4 = I1 & I2 & I3 & I4 & I5 & I6;\nO4.OE = I1 & O2;\n!O5 = I1 | I2 | I3 | I4;\n"},
};

TEST(AsyncCellsProofTest, PeerDesignsGiveThePeersFuseMaps) {
  for (const PeerCase& peer : kPeerCases) {
    SCOPED_TRACE(peer.jedec);
    const chipmodel::JedecFile jedec =
        chipmodel::readJedec(support::readFile(std::string(ARDGAL_PEERS_DIR) + "/success/" + peer.jedec));
    ASSERT_TRUE(jedec.ok());
    const std::string& expected = jedec.fuses;
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFuses));
    const std::string source = std::string(kPins) + peer.equations;
    auto run = support::compileText(source);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    const std::string got = prove::fuseString(*run->state);
    for (int r = 0; r < 80; ++r) EXPECT_EQ(got.substr(40u * r, 40), expected.substr(40u * r, 40)) << "row " << r;
    EXPECT_EQ(got.substr(3200, 10), expected.substr(3200, 10)) << "polarity";
    // The signature is the peer's "CombTest" upper-cased, as this language reads it.
    std::string signature;
    for (const unsigned char c : std::string("COMBTEST"))
      for (int bit = 7; bit >= 0; --bit) signature += ((c >> bit) & 1) != 0 ? '1' : '0';
    EXPECT_EQ(got.substr(3210), signature);
    // The peer's own file proves against the source, with no cell driven that the
    // source does not use.
    std::string error;
    const auto chip = chipmodel::Chip::fromFuses(chipmodel::DeviceKind::Gal20Ra10, expected, &error);
    ASSERT_TRUE(chip.has_value()) << error;
    const prove::Proof proof = prove::proveChip(*run->state, source, *chip);
    EXPECT_TRUE(proof.matches()) << describe(proof);
    EXPECT_TRUE(proof.warnings.empty());
  }
}


// A register with reset and preset both always true is bypassed for good: the fuse map
// holds a combinational cell (with the register's clock row), and it proves.
TEST(AsyncCellsProofTest, ARegisterResetAndPresetForGoodIsCombinational) {
  const std::string source =
      "DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 23 = Q; PIN 22 = Y;\n"
      "Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC;\nY = A & !B;\n";
  auto run = support::compileText(source);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  const std::string fuses = prove::fuseString(*run->state);
  // Rows of Q (0-7) and Y (8-15): the same but for the clock row.
  for (int r = 0; r < 8; ++r) {
    if (r == 1) continue;
    EXPECT_EQ(fuses.substr(40u * r, 40), fuses.substr(40u * (r + 8), 40)) << "row " << r;
  }
  const prove::Proof proof = prove::proveFuseMap(*run->state, source);
  EXPECT_TRUE(proof.matches()) << describe(proof);
}

// The bypassed register as the pin shows it: its enable is compared, its D only where the
// cell drives, its clock not at all, and its polarity fuse through D alone.
TEST(AsyncCellsProofTest, ABypassedRegisterIsComparedAsItsPinShowsIt) {
  struct Change {
    const char* source;  // the equations of Q (pin 23) over A (pin 2) and B (pin 3)
    int fuse;
    bool found;
  };
  const Change changes[] = {
      {"Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = A;\n", 4, true},     // enable A & B
      {"Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = A;\n", 160, false},  // D !B, where A is 0
      {"Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = A;\n", 44, false},   // clock VCC
      {"Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = A;\n", 84, true},    // reset B: a register
      {"Q.D = A & !B; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = A;\n", 3200, true},  // D inverted
      {"!Q.D = A; Q.CK = B; Q.RS = VCC; Q.PR = VCC; Q.OE = GND;\n", 3200, false},   // never drives
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(std::string(c.source) + "fuse " + std::to_string(c.fuse));
    const std::string source = std::string("DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 23 = Q;\n") + c.source;
    auto run = support::compileText(source);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    std::string fuses = prove::fuseString(*run->state);
    EXPECT_TRUE(prove::proveFuseMap(*run->state, source).matches());
    fuses[static_cast<size_t>(c.fuse)] = fuses[static_cast<size_t>(c.fuse)] == '1' ? '0' : '1';
    std::string error;
    const auto chip = chipmodel::Chip::fromFuses(chipmodel::DeviceKind::Gal20Ra10, fuses, &error);
    ASSERT_TRUE(chip.has_value()) << error;
    const prove::Proof proof = prove::proveChip(*run->state, source, *chip);
    EXPECT_EQ(!proof.matches(), c.found) << describe(proof);
  }
}

// Every random design proves, and each single-fuse change is found exactly when a pin
// can show it.
void proveEverySingleFuseChange(std::mt19937& rng, bool bypasses) {
  int compiled = 0;
  for (int round = 0; round < 12; ++round) {
    const Design d = randomDesign(rng, bypasses);
    SCOPED_TRACE(d.text);
    auto run = support::compileText(d.text);
    if (!run->outcome.jedecAvailable) continue;
    ++compiled;
    const prove::Proof proof = prove::proveFuseMap(*run->state, d.text);
    ASSERT_TRUE(proof.matches()) << describe(proof);
    EXPECT_TRUE(proof.warnings.empty());
    const std::string fuses = prove::fuseString(*run->state);
    int shown = 0;
    ASSERT_EQ(fuses.size(), static_cast<size_t>(kFuses));
    for (int f = 0; f < kFuses; ++f) {
      std::string changed = fuses;
      changed[static_cast<size_t>(f)] = fuses[static_cast<size_t>(f)] == '1' ? '0' : '1';
      bool shows = false;
      for (const int pin : d.cells) shows = shows || changesCell(fuses, changed, f, pin, d.read);
      std::string error;
      const auto chip = chipmodel::Chip::fromFuses(chipmodel::DeviceKind::Gal20Ra10, changed, &error);
      ASSERT_TRUE(chip.has_value()) << error;
      const prove::Proof p = prove::proveChip(*run->state, d.text, *chip);
      EXPECT_EQ(!p.matches(), shows) << "fuse " << f << "\n" << describe(p);
      shown += shows ? 1 : 0;
    }
    // Each used cell has at least its polarity fuse and the fuses of its products to show.
    EXPECT_GT(shown, static_cast<int>(d.cells.size()) * 4);
  }
  EXPECT_GE(compiled, 8);
}

TEST(AsyncCellsProofTest, RandomDesignsAndEverySingleFuseChange) {
  std::mt19937 rng(2010);
  proveEverySingleFuseChange(rng, false);
}

// Registers their source bypasses, for good or while a product holds: the clock of a
// bypassed cell shows nothing, a change of its reset or preset row makes it a register.
TEST(AsyncCellsProofTest, RandomDesignsWithBypassedRegisters) {
  std::mt19937 rng(2);
  proveEverySingleFuseChange(rng, true);
}

}  // namespace
