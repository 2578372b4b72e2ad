// The proof on compiled designs: every example and test design matches its fuse map,
// and a fuse map with one fuse flipped gives a counter-example on the right line.

#include <gtest/gtest.h>


#include <algorithm>
#include <functional>
#include <filesystem>
#include <random>

#include "support/compile_fixture.h"
#include "prove/equations.h"
#include "prove/prove.h"

namespace {

std::vector<std::string> examples() { return support::filesWithExtension(ARDGAL_EXAMPLES_DIR, ".pld"); }

// The failure text of the tests below, one finding per line.
std::string describe(const prove::Proof& p) {
  std::string s;
  for (const auto& f : p.errors) s += "error " + std::to_string(f.line) + ": " + f.text + "\n";
  for (const auto& f : p.differences) s += "difference " + std::to_string(f.line) + ": " + f.text + "\n";
  for (const auto& f : p.warnings) s += "warning: " + f.text + "\n";
  return s;
}

TEST(ProveTest, EveryExampleMatchesItsFuseMap) {
  for (const std::string& name : examples()) {
    SCOPED_TRACE(name);
    const std::string source = support::readFile(std::string(ARDGAL_EXAMPLES_DIR) + "/" + name);
    auto run = support::compileText(source);
    // ASSERT rather than EXPECT: without a finished fuse map the proof below would have nothing
    // meaningful to compare.
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    const prove::Proof proof = prove::proveFuseMap(*run->state, source);
    EXPECT_TRUE(proof.matches()) << describe(proof);
    // matches() ignores warnings, so driven pins without an equation are checked here separately.
    EXPECT_TRUE(proof.warnings.empty()) << describe(proof);
    std::filesystem::remove_all(run->directory);
  }
}

// Random designs on the three chips: every one that compiles must match its fuse map.
TEST(ProveTest, RandomDesignsMatchTheirFuseMaps) {
  // The fixed seed gives the same number sequence in every run, so a failing design can be
  // produced again.
  std::mt19937 rng(12);
  // Returns 0 to n - 1; n must be positive.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  struct Chip {
    const char* device;
    std::vector<int> inputs, outputs;
  };
  // The ground and supply pins of each chip are left out.
  const Chip chips[] = {{"GAL16V8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, {12, 13, 14, 15, 16, 17, 18, 19}},
                        {"GAL20V8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}, {15, 16, 17, 18, 19, 20, 21, 22}},
                        {"GAL22V10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}};
  int compiled = 0;
  for (int round = 0; round < 150; ++round) {
    const Chip& chip = chips[round % 3];
    std::string text = std::string("DEVICE ") + chip.device + ";\n";
    for (const int p : chip.inputs) text += "PIN " + std::to_string(p) + " = I" + std::to_string(p) + ";\n";
    for (const int p : chip.outputs) text += "PIN " + std::to_string(p) + " = O" + std::to_string(p) + ";\n";
    const bool is22 = round % 3 == 2;
    if (is22) text += "NODE 25 = AR; NODE 26 = SP;\n";
    std::vector<std::string> readable;
    for (const int p : chip.inputs) readable.push_back("I" + std::to_string(p));
    // Outputs are readable too, so the designs also contain feedback.
    for (const int p : chip.outputs) readable.push_back("O" + std::to_string(p));
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
      // From depth 3 on only a name is produced, so an expression has at most 8 of them.
      const int k = depth > 2 ? 0 : pick(4);
      if (k == 0) return (pick(2) != 0 ? "!" : "") + readable[static_cast<size_t>(pick(static_cast<int>(readable.size())))];
      if (k == 1) return (pick(2) != 0 ? "!(" : "(") + expr(depth + 1) + ")";
      // The operands stand without parentheses, so & and | mix freely and the text also tests that
      // both sides apply the same precedence.
      return expr(depth + 1) + (k == 2 ? " & " : " | ") + expr(depth + 1);
    };
    // Drawn once per design: either no output has .D, or each one gets it with an even chance.
    const bool registered = pick(2) != 0;
    for (const int p : chip.outputs) {
      // About a third of the outputs stay without an equation, which brings unused cells into the
      // proof.
      if (pick(3) == 0) continue;
      const std::string o = "O" + std::to_string(p);
      text += (pick(2) != 0 ? "!" : "") + o + (registered && pick(2) != 0 ? ".D" : "") + " = " + expr(0) + ";\n";
      // The enable is a single product term: one of I1 to I6 and the complement of I7.
      if (pick(3) == 0) text += o + ".OE = " + readable[static_cast<size_t>(pick(6))] + " & !" + readable[6] + ";\n";
    }
    if (is22 && pick(2) != 0) text += "AR = I2 & !I3;\n";
    if (is22 && pick(2) != 0) text += "SP = !I4;\n";
    auto run = support::compileText(text);
    // A random design may be refused, for example for needing too many terms; it is skipped and
    // not counted.
    if (run->outcome.jedecAvailable) {
      ++compiled;
      const prove::Proof proof = prove::proveFuseMap(*run->state, text);
      EXPECT_TRUE(proof.matches()) << text << describe(proof);
    }
    std::filesystem::remove_all(run->directory);
  }
  EXPECT_GT(compiled, 30);  // the generator must make designs that fit, or it proves nothing
}

}  // namespace

namespace {

// A long product of one negated literal fills the compiler's token cells almost to the
// end (it holds "!A" in one cell); the proof reads every equation the compiler took,
// and those after it too.
TEST(ProveTest, ReadsEveryEquationTheCompilerTakes) {
  std::string product = "!A";
  for (int k = 1; k < 3400; ++k) product += " & !A";
  const std::string source = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = Y; PIN 18 = Z;\nY = " + product +
                             ";\nZ = !(B & !(A | !(B)));\n";
  auto run = support::compileText(source);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  const prove::Proof proof = prove::proveFuseMap(*run->state, source);
  EXPECT_TRUE(proof.matches()) << describe(proof);
  EXPECT_TRUE(proof.warnings.empty()) << describe(proof);
  std::filesystem::remove_all(run->directory);
}

// The reader keeps each operand of a product or sum once, shares equal subexpressions
// and folds x & !x, so that the work follows the distinct literals.
TEST(ProveTest, RepeatedLiteralsAreReadOnce) {
  const std::string pins = "DEVICE GAL22V10;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 23 = Y; PIN 22 = Z;\n";
  auto run = support::compileText(pins + "Y = A & B;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  std::string repeated;
  for (int k = 0; k < 200; ++k) repeated += (k == 0 ? "" : " & ") + std::string(k % 2 == 0 ? "A" : "!B");
  const prove::SourceEquations read = prove::readEquations(
      *run->state, pins + "Y = " + repeated + " | (" + repeated + ") | C;\nZ = A & !A | C & (B | !B);\n");
  ASSERT_EQ(read.errors.size(), 0u);
  ASSERT_EQ(read.equations.size(), 2u);
  using Kind = prove::Expressions::Node::Kind;
  const prove::Expressions::Node& y = read.graph.node(read.equations[0].root);
  ASSERT_EQ(y.kind, Kind::Or);
  ASSERT_EQ(y.operands.size(), 2u);  // A & !B, C
  const prove::Expressions::Node& product = read.graph.node(y.operands[0]);
  ASSERT_EQ(product.kind, Kind::And);
  EXPECT_EQ(product.operands.size(), 2u);
  const prove::Expressions::Node& z = read.graph.node(read.equations[1].root);
  EXPECT_EQ(z.kind, Kind::Literal);  // C
  EXPECT_EQ(z.pin, 4);
  std::filesystem::remove_all(run->directory);
}

}  // namespace

namespace {

// Single-fuse changes of compiled designs, proved on the chip model: a change fails
// exactly when a pin can show it.
struct FuseChange {
  const char* what;
  const char* source;
  int fuse;
  bool shows;
  const char* text;  // part of the difference's text, or of the warning when none
};

const FuseChange kChanges[] = {
    // A macrocell pin read as an input: its cell turned registered (22V10 S1, 16V8 AC1 in
    // registered mode) reads the register, turned into an output (16V8 simple mode) drives it.
    {"22V10 S1 of a pin read", "DEVICE GAL22V10; PIN 2 = A; PIN 17 = IN; PIN 23 = Y;\nY = A & IN;\n", 5821, true,
     "pin 17 (IN) is an input in the source, but the array reads the register of its cell instead of the pin; "
     "with the register the opposite of the pin, pin 23 (Y) with A=1 IN=0 the chip gives 1, the equation 0"},
    {"16V8 registered AC1 of a pin read",
     "DEVICE GAL16V8; PIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 15 = IN; PIN 19 = Q;\nQ.D = A & IN;\n", 2124, true,
     "pin 15 (IN) is an input in the source, but the array reads the register of its cell"},
    {"16V8 simple AC1 of a pin read", "DEVICE GAL16V8; PIN 2 = A; PIN 13 = IN; PIN 19 = Y;\nY = A & IN;\n", 2126, true,
     "pin 13 (IN) is an input in the source, but the fuse map enables its output: the chip gives 1, the source 0"},
    // A cell the source neither drives nor reads may drive its pin: a warning.
    {"16V8 unused cell turned output", "DEVICE GAL16V8; PIN 2 = A; PIN 19 = Y;\nY = A;\n", 2121, false,
     "pin 18 (pin18) is driven by the fuse map, the source has no equation for it"},
    // A value where its enable is off, a register's input where the reset acts: no pin shows them.
    {"16V8 value where disabled", "DEVICE GAL16V8; PIN 2 = A; PIN 3 = E; PIN 4 = B; PIN 19 = Y;\nY = A; Y.OE = E;\n",
     32 + 4, false, ""},
    {"16V8 value where enabled", "DEVICE GAL16V8; PIN 2 = A; PIN 3 = E; PIN 4 = B; PIN 19 = Y;\nY = A; Y.OE = E;\n",
     32 + 8, true, "pin 19 (Y) differs from the equation: with A=1 E=1 B=0 the chip gives 0, the equation 1"},
    {"22V10 register input where reset acts",
     "DEVICE GAL22V10; PIN 1 = CLK; PIN 2 = A; PIN 3 = R; PIN 4 = B; PIN 23 = Q; NODE 25 = RST;\nQ.D = A; RST = R;\n",
     88 + 9, false, ""},
    {"22V10 register input where reset is off",
     "DEVICE GAL22V10; PIN 1 = CLK; PIN 2 = A; PIN 3 = R; PIN 4 = B; PIN 23 = Q; NODE 25 = RST;\nQ.D = A; RST = R;\n",
     88 + 13, true, "pin 23 (Q.D) differs from the equation: with A=1 R=0 B=1 the chip gives 0, the equation 1"},
};

TEST(ProveTest, SingleFuseChangesFailWhereAPinShowsThem) {
  for (const FuseChange& change : kChanges) {
    SCOPED_TRACE(change.what);
    auto run = support::compileText(change.source);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    std::string error;
    const auto compiled = prove::compiledChip(*run->state, &error);
    ASSERT_TRUE(compiled.has_value()) << error;
    ASSERT_TRUE(prove::proveChip(*run->state, change.source, *compiled).matches());
    std::string fuses = prove::fuseString(*run->state);
    fuses[static_cast<size_t>(change.fuse)] = fuses[static_cast<size_t>(change.fuse)] == '1' ? '0' : '1';
    const auto chip = chipmodel::Chip::fromFuses(compiled->kind(), fuses, &error);
    ASSERT_TRUE(chip.has_value()) << error;
    const prove::Proof proof = prove::proveChip(*run->state, change.source, *chip);
    EXPECT_EQ(proof.matches(), !change.shows) << describe(proof);
    EXPECT_NE(describe(proof).find(change.text), std::string::npos) << describe(proof);
    std::filesystem::remove_all(run->directory);
  }
}

}  // namespace

namespace {

// The chip model is the one of the record's family: a fuse count alone names no chip.
TEST(ProveTest, TheChipModelIsChosenByTheRecordsFamily) {
  using chipmodel::DeviceKind;
  const struct {
    bool architecture;
    uint16_t layout;
    uint16_t fuseCount;
    std::optional<DeviceKind> kind;
  } cases[] = {
      {true, 0, 2194, DeviceKind::Gal16V8},     {true, 32, 2706, DeviceKind::Gal20V8},
      {true, 64, 5892, DeviceKind::Gal22V10},   {true, 96, 3274, DeviceKind::Gal20Ra10},
      {false, 0, 2194, std::nullopt},           // no architecture selection: not a 16V8
      {true, 32, 2194, std::nullopt},           // the 20V8's layout with a 16V8's fuse count
      {true, 64, 2706, std::nullopt},           {true, 0, 720, std::nullopt},
  };
  for (const auto& c : cases) {
    core::DeviceRecord record;
    record.flags = c.architecture ? 2 : 0;
    record.layout = c.layout;
    record.fuseCount = c.fuseCount;
    EXPECT_EQ(prove::chipKindOf(record), c.kind) << c.architecture << " " << c.layout << " " << c.fuseCount;
  }
}

}  // namespace
