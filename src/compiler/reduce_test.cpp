// The reduction stage through the whole compile: what each level makes of a sum, that
// every level's fuse map burns the same chip (read back by the chip model), and that a
// wrong reduction is caught before a fuse map is made.

#include "compiler/reduce.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chipmodel/chip.h"
#include "support/compile_fixture.h"
#include "fitting/fitting.h"

namespace {

using support::compileText;
using support::recompile;
using support::CompileRun;

// Compiles the source at every level on one state; results by level.
struct Levels {
  // Each recompile works on this same run, so afterwards its state is that of the last level. What
  // a test needs from a lower level must come from the vectors below, whose index is the level.
  std::unique_ptr<CompileRun> run;
  std::vector<bool> fits;
  std::vector<std::vector<core::OutputSum>> sums;
  // A level that does not fit adds an empty string, which keeps the index equal to the level.
  std::vector<std::string> fuses;       // the fuse map of each level that fits
  std::vector<std::string> termFiles;   // the product-term file of each level
  std::vector<std::string> messages;
  std::vector<std::string> polarities;  // the output polarity table
};

Levels compileAtEveryLevel(const std::string& source) {
  Levels l;
  l.run = compileText(source);
  for (int level = 0; level <= compiler::kMaxReduceLevel; ++level) {
    CompileRun& run = *l.run;
    // The state survives from one compile to the next, so the level must be set before recompile
    // reads it.
    run.state->reduceLevel = level;
    recompile(run, source);
    l.fits.push_back(run.outcome.jedecAvailable);
    l.sums.push_back(run.state->outputSums);
    std::string fuses;
    if (run.outcome.jedecAvailable) {
      // Each cell is an int16_t holding the character '0' or '1'. The same storage is the equation
      // token buffer earlier in a compile, so it is read only once the fuse map has been
      // assembled.
      for (int f = 0; f < run.state->device.fuseCount; ++f) fuses += static_cast<char>(run.state->fuses()[f]);
    }
    l.fuses.push_back(fuses);
    // Every level uses the same file name, so the text is taken before the next recompile.
    l.termFiles.push_back(support::readFile(run.path("DESIGN.OUT")));
    l.messages.push_back(run.messages());
    l.polarities.push_back(run.state->outputPolarity);
  }
  return l;
}

// Returns -1 for a signal without a sum, which differs from 0, the count of a sum reduced to a
// constant.
int termsOf(const std::vector<core::OutputSum>& sums, int signal) {
  for (const core::OutputSum& s : sums)
    if (s.signal == signal) return s.terms;
  return -1;
}

// Every function of the two chips (each cell's value and enable, reset and preset)
// agrees on every combination of the array inputs it reads in either chip.
::testing::AssertionResult sameChip(const chipmodel::Chip& a, const chipmodel::Chip& b) {
  using chipmodel::Chip;
  using Function = Chip::Function;
  if (a.mode() != b.mode()) return ::testing::AssertionFailure() << "modes differ";
  // Reset and preset belong to the whole chip. Their pin 0 is a placeholder, and their cases in
  // the switch do not index by pin.
  std::vector<std::pair<int, Function>> functions{{0, Function::AsyncReset}, {0, Function::SyncPreset}};
  for (const chipmodel::Cell& c : a.cells()) {
    const chipmodel::Cell* other = b.cell(c.pin);
    if (other == nullptr || other->kind != c.kind) return ::testing::AssertionFailure() << "cell " << c.pin;
    if (c.kind == chipmodel::Cell::Kind::Input) continue;
    functions.emplace_back(c.pin, Function::Value);
    functions.emplace_back(c.pin, Function::Enable);
    if (c.clockTerm) functions.emplace_back(c.pin, Function::Clock);
    if (c.resetTerm) functions.emplace_back(c.pin, Function::Reset);
    if (c.presetTerm) functions.emplace_back(c.pin, Function::Preset);
  }
  for (const auto& [pin, function] : functions) {
    // The union of both chips' inputs is needed: a pin read by one chip alone would otherwise stay
    // 0 in every combination, and a difference that depends on it would go unseen.
    std::set<int> read;
    for (const Chip* chip : {&a, &b})
      for (const int p : chip->pinsRead(pin, function)) read.insert(p);
    const std::vector<int> pins(read.begin(), read.end());
    const int n = static_cast<int>(pins.size());
    // One word carries 64 combinations, so six inputs or fewer need one pass and eight inputs need
    // 1 << 2 = 4 passes.
    const uint64_t words = n <= 6 ? 1 : uint64_t{1} << (n - 6);
    // Masks the lanes that hold a real combination: two inputs give (1 << 4) - 1 = 15, four lanes,
    // and no inputs give 1, a single lane for a constant. From six inputs on every lane counts,
    // and the shift by 64 or more, which is undefined, is avoided.
    const chipmodel::Word lanes = n >= 6 ? ~chipmodel::Word{0} : (chipmodel::Word{1} << (1u << n)) - 1;
    for (uint64_t w = 0; w < words; ++w) {
      chipmodel::PinWords in{};
      // Pins outside the union keep 0 in both chips; neither chip's function reads them.
      for (int v = 0; v < n; ++v) in[static_cast<size_t>(pins[static_cast<size_t>(v)])] = chipmodel::enumerationWord(v, w);
      const Chip::ArrayResult ra = a.evaluateArray(in), rb = b.evaluateArray(in);
      // Each XOR sets a bit in the lanes where the two chips disagree, so one nonzero lane under
      // the mask is a counterexample.
      chipmodel::Word differ = 0;
      const size_t p = static_cast<size_t>(pin);
      switch (function) {
        case Function::Value: differ = ra.value[p] ^ rb.value[p]; break;
        case Function::Enable: differ = ra.enable[p] ^ rb.enable[p]; break;
        case Function::AsyncReset: differ = ra.asyncReset ^ rb.asyncReset; break;
        case Function::SyncPreset: differ = ra.syncPreset ^ rb.syncPreset; break;
        case Function::Clock: differ = ra.clock[p] ^ rb.clock[p]; break;
        case Function::Reset: differ = ra.reset[p] ^ rb.reset[p]; break;
        case Function::Preset: differ = ra.preset[p] ^ rb.preset[p]; break;
      }
      if ((differ & lanes) != 0)
        return ::testing::AssertionFailure() << "pin " << pin << " function " << static_cast<int>(function);
    }
  }
  return ::testing::AssertionSuccess();
}

// The function must return a chip even after a failed expectation. An unknown device name or a
// rejected fuse map is reported as a test failure, then replaced by a GAL16V8 with an all-'0' map
// so that the test can go on.
chipmodel::Chip chipOf(const std::string& device, const std::string& fuses) {
  const auto kind = chipmodel::kindFromName(device);
  EXPECT_TRUE(kind.has_value()) << device;
  std::string error;
  auto chip = chipmodel::Chip::fromFuses(kind.value_or(chipmodel::DeviceKind::Gal16V8), fuses, &error);
  EXPECT_TRUE(chip.has_value()) << error;
  return chip ? *chip : *chipmodel::Chip::fromFuses(chipmodel::DeviceKind::Gal16V8, std::string(2194, '0'), &error);
}

// What must hold at every level: no more products than the level below, a fit that
// stays once reached, and the same chip as the lowest level that fits.
void expectLevelsAgree(const Levels& l, const std::string& source) {
  SCOPED_TRACE(source);
  for (int level = 0; level <= compiler::kMaxReduceLevel; ++level) {
    // Other messages are allowed here, since a level that does not fit reports too many product
    // terms.
    EXPECT_EQ(l.messages[static_cast<size_t>(level)].find("internal error"), std::string::npos)
        << l.messages[static_cast<size_t>(level)];
  }
  for (int level = 1; level <= compiler::kMaxReduceLevel; ++level) {
    const auto& lower = l.sums[static_cast<size_t>(level - 1)];
    const auto& here = l.sums[static_cast<size_t>(level)];
    // A failed ASSERT leaves only this helper; the calling test continues with its next statement.
    ASSERT_EQ(lower.size(), here.size());
    for (const core::OutputSum& s : lower) EXPECT_LE(termsOf(here, s.signal), s.terms) << "-O" << level;
    // Fits of {false, false, true, true} pass, while a true followed by a false fails at the later
    // level.
    if (l.fits[static_cast<size_t>(level - 1)]) {
      EXPECT_TRUE(l.fits[static_cast<size_t>(level)]) << "-O" << level;
    }
  }
  const auto reference = std::find(l.fits.begin(), l.fits.end(), true);
  // With no fitting level there is no fuse map to compare, and the checks above are all that
  // apply.
  if (reference == l.fits.end()) return;
  const size_t first = static_cast<size_t>(reference - l.fits.begin());
  const chipmodel::Chip expected = chipOf(l.run->state->deviceName, l.fuses[first]);
  // For fits of {false, false, true, true}, first is 2 and only level 3 is compared with it.
  for (size_t level = first + 1; level < l.fits.size(); ++level) {
    EXPECT_TRUE(sameChip(expected, chipOf(l.run->state->deviceName, l.fuses[level]))) << "-O" << level;
  }
}

// Bit v of m decides whether the v-th name is negated: m = 5 gives "A & B & !C & D & !E". The 16
// products cover every combination of B to E, so the sum equals A and full minimisation leaves one
// product.
std::string minterms16() {
  std::string sum;
  for (int m = 0; m < 16; ++m) {
    if (!sum.empty()) sum += " | ";
    sum += "A";
    const char* names[] = {"B", "C", "D", "E"};
    for (int v = 0; v < 4; ++v) sum += std::string(" & ") + ((m >> v) & 1 ? "" : "!") + names[v];
  }
  return sum;
}

TEST(ReduceTest, EachLevelGivesItsTermCountAndFit) {
  const std::string head = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E; PIN 19 = X;\n";
  struct Case {
    const char* name;
    std::string equations;
    // Level 1 drops repeated and absorbed products, so A & B | C | A & B | C & D | B & A goes from
    // 5 to 2. Level 2 also merges, so A | !A becomes one product. Level 3 may take the complement,
    // which is empty for a constant true and gives 0. In the parity sum no two products merge and
    // the complement is just as large, so it stays at 8.
    std::vector<int> terms;  // of X, per level
    std::vector<bool> fits;
  } cases[] = {
      {"16 minterms of A", "X = " + minterms16() + ";\n", {16, 16, 1, 1}, {false, false, true, true}},
      {"parity of 4", "X = (A & !B | !A & B) & (C & !D | !C & D) | (A & B | !A & !B) & (C & D | !C & !D);\n",
       {8, 8, 8, 8}, {true, true, true, true}},
      {"repeated and absorbed", "X = A & B | C | A & B | C & D | B & A;\n", {5, 2, 2, 2}, {true, true, true, true}},
      {"two equations share one sum", "X = A & B;\nX = A;\n", {2, 1, 1, 1}, {true, true, true, true}},
      {"complement is smaller", "X = !(A & B & C & D & E);\n", {5, 5, 5, 1}, {true, true, true, true}},
      {"true constant", "X = A & B;\nX = VCC;\n", {2, 1, 1, 0}, {true, true, true, true}},
      {"false constant", "X = GND;\nX = A & B | A & B;\n", {3, 1, 1, 1}, {true, true, true, true}},
      {"always true", "X = A | !A;\n", {2, 2, 1, 0}, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Levels l = compileAtEveryLevel(head + c.equations);
    for (size_t level = 0; level < 4; ++level) {
      EXPECT_EQ(termsOf(l.sums[level], 19), c.terms[level]) << "-O" << level;
      EXPECT_EQ(l.fits[level], c.fits[level]) << "-O" << level << l.messages[level];
    }
    expectLevelsAgree(l, c.name);
    std::filesystem::remove_all(l.run->directory);
  }
}

TEST(ReduceTest, ReducedTermsReachTheProductTermFileAndPolarity) {
  const std::string head = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E; PIN 19 = X;\n";
  Levels l = compileAtEveryLevel(head + "X = " + minterms16() + ";\n");
  EXPECT_NE(l.messages[0].find("Too many product terms in equation for output "), std::string::npos);
  // Each character position is a pin number, with position 0 in front, and '-' marks an input the
  // product does not read. A is pin 2, hence position 2.
  std::string line(static_cast<size_t>(l.run->state->device.entryCount) + 1, '-');
  line[2] = '1';   // A
  // The comparison runs from ".p " to the end of the file, so a second term line or any trailing
  // text would fail it.
  EXPECT_EQ(l.termFiles[2].substr(l.termFiles[2].find(".p ")), ".p 1\r\n" + line + " 1\r\n");
  std::filesystem::remove_all(l.run->directory);

  // -O3 writes the complement's one product and turns the output active low.
  l = compileAtEveryLevel(head + "X = !A | !B | !C;\n");
  EXPECT_EQ(l.polarities[2], "1");
  EXPECT_EQ(l.polarities[3], "0");
  // The maps must differ, or the equality check that follows would prove nothing about the
  // polarity change.
  EXPECT_NE(l.fuses[2], l.fuses[3]);
  expectLevelsAgree(l, "complement");
  // The comparison sees a polarity fuse that does not match the sum.
  std::string wrong = l.fuses[3];
  // Inverting this fuse inverts pin 19's output while its product row stays the same, so sameChip
  // must report a difference.
  wrong[2048] = wrong[2048] == '0' ? '1' : '0';
  EXPECT_FALSE(sameChip(chipOf("GAL16V8", l.fuses[2]), chipOf("GAL16V8", wrong)));
  std::filesystem::remove_all(l.run->directory);
}

TEST(ReduceTest, EnablesResetAndPresetAreReducedToo) {
  const std::string sources[] = {
      // One enable row: the repeated product fits only once dropped.
      "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 18 = Y;\nY = A;\nY.OE = A & B | A & B;\n",
      // The 22V10's reset and preset have one row each.
      "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 23 = Q;\nNODE 25 = CLR; NODE 26 = SET;\n"
      "Q.D = A;\nCLR = A & B | A & B & Q;\nSET = !A & B | B & !A;\n",
  };
  for (const std::string& source : sources) {
    const Levels l = compileAtEveryLevel(source);
    // Level 0 keeps every product as written, so two products meet a single row. Level 1 is enough
    // for all of these: A & B absorbs A & B & Q, and !A & B equals B & !A despite the order of its
    // literals.
    EXPECT_FALSE(l.fits[0]) << source;
    EXPECT_TRUE(l.fits[1]) << source << l.messages[1];
    expectLevelsAgree(l, source);
    std::filesystem::remove_all(l.run->directory);
  }
}

TEST(ReduceTest, AWrongReductionIsAnInternalErrorAndMakesNoFuseMap) {
  // The hook drops the last product of each cover that is not empty, so A | B loses one of its two
  // products and no longer matches the equation.
  compiler::testing::setReductionFault([](std::vector<std::string>& cover) {
    if (!cover.empty()) cover.pop_back();
  });
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = X;\nX = A | B;\n");
  run->state->reduceLevel = 2;
  recompile(*run, "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = X;\nX = A | B;\n");
  // The hook outlives this test's run, so it is cleared before the expectations; left set, it
  // would spoil the reductions of later tests.
  compiler::testing::setReductionFault(nullptr);
  // The check stops the compile before the product-term file is written, so neither output is
  // available.
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_FALSE(run->outcome.jedecAvailable);
  EXPECT_EQ(run->messages(),
            "\n internal error: the reduced sum of products for output  X differs from its equations; no fuse map "
            "is made");
  std::filesystem::remove_all(run->directory);
}

// The last guard: the reduced design's fuse map is proved on the chip model against the
// equations as written, so a wrong fuse after a sound reduction is still caught.
TEST(ReduceTest, AReducedFuseMapThatDiffersFromTheEquationsIsAnInternalError) {
  const std::string source = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = X;\nX = A & B | A & B;\n";
  auto run = compileText(source);
  run->state->reduceLevel = 2;
  recompile(*run, source);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  // The untouched map must pass first, so that the later failure can only come from the changed
  // fuse.
  EXPECT_TRUE(compiler::proveReducedFuseMap(*run->state));
  EXPECT_EQ(run->messages(), "");
  // The one product A & B is pin 19's only row; opening its first connected fuse drops a
  // literal, so the pin computes A or B alone.
  int16_t* fuses = run->state->fuses();
  int changed = -1;
  // Searches the 64 rows of 32 fuses in the AND array and stops at the first '0', a connected
  // fuse.
  for (int f = 0; f < 64 * 32 && changed < 0; ++f) {
    if (fuses[f] == '0') changed = f;
  }
  ASSERT_GE(changed, 0);
  // fuses() points into the state itself, so the proof sees this change without another compile.
  fuses[changed] = '1';
  EXPECT_FALSE(compiler::proveReducedFuseMap(*run->state));
  EXPECT_NE(run->messages().find("\n internal error: the reduced fuse map does not compute the equations: pin 19 (X) "
                                 "differs from the equation"),
            std::string::npos)
      << run->messages();
  // Without reduction the compile is what the interactive program makes: no proof runs.
  run->state->reduceLevel = 0;
  // The changed fuse is still in the map, so a true result here shows that level 0 skips the
  // proof.
  EXPECT_TRUE(compiler::proveReducedFuseMap(*run->state));
  std::filesystem::remove_all(run->directory);
}

std::vector<std::string> examples() { return support::filesWithExtension(ARDGAL_EXAMPLES_DIR, ".pld"); }

TEST(ReduceTest, ExamplesBurnTheSameChipAtEveryLevel) {
  const std::vector<std::string> names = examples();
  // An empty example list would let the loop pass without testing anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const Levels l = compileAtEveryLevel(support::readFile(std::string(ARDGAL_EXAMPLES_DIR) + "/" + name));
    // Since every example must fit at level 0, that level is the reference for all the others.
    EXPECT_TRUE(l.fits[0]) << name;
    expectLevelsAgree(l, name);
    std::filesystem::remove_all(l.run->directory);
  }
}

// A small random design: sums with repeated, absorbed and adjacent products, written
// flat, factored or complemented, on plain, fed-back, registered and enabled outputs.
std::string randomDesign(std::mt19937& random, bool gal22) {
  // Yields 0 to n - 1, so n must be at least 1. Each call advances the shared generator: adding or
  // removing one changes everything drawn after it, including the later designs.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> inputs{"A", "B", "C", "D", "E"};
  std::string text = gal22 ? "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\n"
                           : "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\n";
  const std::vector<int> pins = gal22 ? std::vector<int>{23, 22, 21} : std::vector<int>{17, 16, 15};
  const bool registered = pick(3) == 0;
  // This replaces the whole heading to add the clock pin, so it must come before the loop appends
  // the output pins.
  if (registered && !gal22) text = "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E;\n";
  std::vector<std::string> readable = inputs;
  std::string equations;
  for (size_t k = 0; k < pins.size(); ++k) {
    const std::string name = std::string("O") + static_cast<char>('0' + k);
    text += "PIN " + std::to_string(pins[k]) + " = " + name + ";\n";
    // Draws one to three literals from the names readable at that moment. A name may come up
    // twice, even as A & !A, so a product can be constant false.
    auto product = [&]() {
      std::string p;
      const int literals = 1 + pick(3);
      for (int i = 0; i < literals; ++i) {
        if (!p.empty()) p += " & ";
        p += (pick(2) ? "!" : "") + readable[static_cast<size_t>(pick(static_cast<int>(readable.size())))];
      }
      return p;
    };
    std::vector<std::string> products;
    const int count = 1 + pick(5);
    for (int i = 0; i < count; ++i) {
      if (!products.empty() && pick(4) == 0) {
        products.push_back(products[static_cast<size_t>(pick(static_cast<int>(products.size())))]);  // repeated
      } else if (!products.empty() && pick(4) == 0) {
        // Adding a literal to the previous product makes one that the previous product absorbs.
        // pick(5) stays within the first five names, the inputs A to E.
        products.push_back(products.back() + " & " + (pick(2) ? "!" : "") + readable[static_cast<size_t>(pick(5))]);
      } else {
        products.push_back(product());
      }
    }
    std::string sum;
    for (const std::string& p : products) sum += (sum.empty() ? "" : " | ") + p;
    switch (pick(4)) {
      case 0: sum = "!(" + sum + ")"; break;
      case 1:
        // The limit of two products keeps the expanded sum to at most 2 * 2 = 4 products.
        if (count <= 2) sum = "(" + sum + ") & (" + product() + " | " + product() + ")";
        break;
      default: break;
    }
    const bool thisRegistered = registered && pick(2) == 0;
    equations += (pick(3) == 0 ? "!" : "") + name + (thisRegistered ? ".D" : "") + " = " + sum + ";\n";
    if (pick(4) == 0) {
      const std::string p = product();
      // Half of these enables repeat their product, so they need a reduction to fit a single
      // enable row.
      equations += name + ".OE = " + p + (pick(2) ? " | " + p : std::string()) + ";\n";
    }
    // The name is added after the output's own equations, so O2 may read O0 and O1 but no output
    // reads itself or a later one, and no combinational loop arises.
    if (gal22 || registered) readable.push_back(name);  // feedback in the later equations
  }
  // The comma joins both appends under the one condition, so the node is never declared without
  // its equation. A & B absorbs the second product.
  if (gal22 && registered && pick(2) == 0) text += "NODE 25 = AR;\n", equations += "AR = A & B | A & B & C;\n";
  return text + equations;
}

TEST(ReduceTest, RandomDesignsBurnTheSameChipAtEveryLevel) {
  // The fixed seed makes a failing design come back on the next run of the same build.
  std::mt19937 random(14);
  int fitting = 0;
  for (int n = 0; n < 300; ++n) {
    const std::string source = randomDesign(random, n % 2 == 1);
    const Levels l = compileAtEveryLevel(source);
    ASSERT_TRUE(l.run->outcome.syntaxOk) << source << l.messages[0];
    if (l.fits[0]) ++fitting;
    expectLevelsAgree(l, source);
    std::filesystem::remove_all(l.run->directory);
    // Stops at the first failing design, whose source is already in the failure's trace.
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(fitting, 100);  // most designs fit as written, so most levels are compared with -O0
}

}  // namespace
