// Whole compiles of sources in the other assemblers' dialect: the other assembler's own
// test cases (its JEDEC files against ours, cell by cell, and its refused sources), and
// random designs written in both languages, whose fuse maps must be the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chipmodel/chip.h"
#include "chipmodel/jedec_reader.h"
#include "core/device_record.h"
#include "core/signal_codes.h"
#include "dialect/dialect.h"
#include "prove/prove.h"
#include "support/compile_fixture.h"

namespace {

namespace fs = std::filesystem;
using chipmodel::Chip;

const std::string kPeers = ARDGAL_PEERS_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> sourcesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kPeers + "/" + folder))
    if (entry.path().extension() == ".pld") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<Chip> chipOf(const core::CompileState& state) {
  std::string error;
  std::optional<Chip> chip = prove::compiledChip(state, &error);
  EXPECT_TRUE(chip) << error;
  return chip;
}

using Product = std::set<std::pair<int, bool>>;  // (pin, negated) literals

std::set<Product> products(const std::vector<chipmodel::Term>& terms) {
  std::set<Product> set;
  for (const chipmodel::Term& t : terms) {
    if (t.alwaysFalse) continue;
    Product p;
    for (const chipmodel::Literal& l : t.literals) p.insert({l.pin, l.negated});
    set.insert(p);
  }
  return set;
}

// An enable as the array builds it: none (always on, in simple mode), the /OE pin, or a term.
std::string enableOf(const chipmodel::Cell& c) {
  if (c.enableFromOePin) return "OE pin";
  if (c.enableTerm && c.enableTerm->alwaysFalse) return "off";
  if (!c.enableTerm || c.enableTerm->literals.empty()) return "on";
  std::ostringstream s;
  const std::set<Product> term = products({*c.enableTerm});
  for (const auto& [pin, negated] : *term.begin()) s << (negated ? "!" : "") << pin << ' ';
  return s.str();
}

std::set<Product> optionalProducts(const std::optional<chipmodel::Term>& t) {
  return t ? products({*t}) : std::set<Product>{};
}

// Every cell our compile uses is the same in theirs: kind, polarity, OR rows as a set,
// enable, and what the array reads of each pin those rows name. (A cell only they drive
// has no equation in the source: ours stays an input; the proof below says so.)
void expectSameUsedCells(const Chip& ours, const Chip& theirs) {
  for (const chipmodel::Cell& cell : ours.cells()) {
    // A cell without an equation is an input, or a cell whose enable is off.
    if (cell.kind == chipmodel::Cell::Kind::Input || enableOf(cell) == "off") continue;
    SCOPED_TRACE("pin " + std::to_string(cell.pin));
    const chipmodel::Cell* other = theirs.cell(cell.pin);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(static_cast<int>(cell.kind), static_cast<int>(other->kind));
    EXPECT_EQ(cell.activeHigh, other->activeHigh);
    EXPECT_EQ(products(cell.orTerms), products(other->orTerms));
    EXPECT_EQ(enableOf(cell), enableOf(*other));
    for (const Product& p : products(cell.orTerms))
      for (const auto& lit : p) EXPECT_EQ(ours.sense(lit.first), theirs.sense(lit.first)) << "pin " << lit.first;
    // The GAL20RA10's own clock, reset and preset of a registered cell.
    EXPECT_EQ(optionalProducts(cell.clockTerm), optionalProducts(other->clockTerm));
    EXPECT_EQ(optionalProducts(cell.resetTerm), optionalProducts(other->resetTerm));
    EXPECT_EQ(optionalProducts(cell.presetTerm), optionalProducts(other->presetTerm));
  }
  EXPECT_EQ(optionalProducts(ours.asyncResetTerm()), optionalProducts(theirs.asyncResetTerm()));
  EXPECT_EQ(optionalProducts(ours.syncPresetTerm()), optionalProducts(theirs.syncPresetTerm()));
  EXPECT_EQ(ours.signature(), theirs.signature());
}

// The one fuse of a cell the other assembler burns differently when the source has no
// equation for it: the mode fuse (AC1 of the 16V8/20V8, S1 of the 22V10) that makes the
// cell an input in ours and a driven output, or one with its enable off, in theirs. The
// 20RA10 has none: its unused cells are the same fuses in both.
std::optional<int> unusedCellModeFuse(chipmodel::DeviceKind kind, int pin) {
  switch (kind) {
    case chipmodel::DeviceKind::Gal16V8: return 2120 + 19 - pin;
    case chipmodel::DeviceKind::Gal20V8: return 2632 + 22 - pin;
    case chipmodel::DeviceKind::Gal22V10: return 5809 + 2 * (23 - pin);
    case chipmodel::DeviceKind::Gal20Ra10: return std::nullopt;
  }
  return std::nullopt;
}

// Their fuse map is ours fuse for fuse, but for the mode fuse of each cell ours leaves
// an input.
void expectSameFusesButUnusedCellModes(const Chip& ours, const std::string& ourFuses, const std::string& theirFuses) {
  ASSERT_EQ(ourFuses.size(), theirFuses.size());
  std::set<size_t> allowed;
  for (const chipmodel::Cell& cell : ours.cells()) {
    if (cell.kind != chipmodel::Cell::Kind::Input && enableOf(cell) != "off") continue;
    if (const std::optional<int> fuse = unusedCellModeFuse(ours.kind(), cell.pin)) allowed.insert(static_cast<size_t>(*fuse));
  }
  for (size_t i = 0; i < ourFuses.size(); ++i)
    if (ourFuses[i] != theirFuses[i] && allowed.count(i) == 0)
      ADD_FAILURE() << "fuse " << i << ": ours " << ourFuses[i] << ", theirs " << theirFuses[i];
}

int lowerCaseLetters(const std::string& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }));
}

// A case: "success/NAME" or "security/NAME" (the same JEDEC file but for its security fuse).
class PeerSuccess : public ::testing::TestWithParam<std::string> {};

TEST_P(PeerSuccess, GivesTheirFuseMapOnEveryUsedCell) {
  const std::string name = GetParam();
  const std::string source = readFile(kPeers + "/" + name + ".pld");
  auto run = support::compileText(source, fs::path(name).filename().string() + ".pld");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(run->messages(), "");
  const chipmodel::JedecFile jedec = chipmodel::readJedec(readFile(kPeers + "/" + name + ".jed"));
  ASSERT_TRUE(jedec.ok());
  const auto kind = chipmodel::kindFromFuseCount(static_cast<int>(jedec.fuses.size()));
  ASSERT_TRUE(kind);
  std::string error;
  const std::optional<Chip> theirs = Chip::fromFuses(*kind, jedec.fuses, &error);
  ASSERT_TRUE(theirs) << error;
  const std::optional<Chip> ours = chipOf(*run->state);
  ASSERT_TRUE(ours);
  ASSERT_EQ(static_cast<int>(ours->kind()), static_cast<int>(*kind));
  expectSameUsedCells(*ours, *theirs);
  expectSameFusesButUnusedCellModes(*ours, prove::fuseString(*run->state), jedec.fuses);
  // Their chip computes the equations of the source as translated, and so does ours.
  const prove::Proof proof = prove::proveChip(*run->state, run->state->translatedSource, *theirs);
  for (const prove::Finding& f : proof.differences) ADD_FAILURE() << f.line << ": " << f.text;
  for (const prove::Finding& f : proof.errors) ADD_FAILURE() << f.line << ": " << f.text;
  EXPECT_TRUE(prove::proveFuseMap(*run->state).matches());

  // The source in this language (what --print-source writes) compiles to the same fuse
  // map; its signature reads back upper-cased, one fuse for each lower-case letter.
  const std::string moved = run->state->translatedSource;
  const std::string signature = run->state->signatureAsWritten;
  const std::string fuses = prove::fuseString(*run->state);
  ASSERT_TRUE(dialect::isDialectSource(source));
  ASSERT_FALSE(dialect::isDialectSource(moved));
  auto native = support::compileText(moved, "MOVED.PLD");
  ASSERT_TRUE(native->outcome.jedecAvailable) << native->messages() << "\n" << moved;
  EXPECT_EQ(native->messages(), "");
  const std::optional<Chip> movedChip = chipOf(*native->state);
  ASSERT_TRUE(movedChip);
  std::string upperSignature;
  for (const uint8_t byte : ours->signature())
    upperSignature += static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  const std::array<uint8_t, 8> movedSignature = movedChip->signature();
  EXPECT_EQ(std::string(movedSignature.begin(), movedSignature.end()), upperSignature);
  const std::string movedFuses = prove::fuseString(*native->state);
  ASSERT_EQ(movedFuses.size(), fuses.size());
  int differing = 0;
  for (size_t i = 0; i < fuses.size(); ++i) differing += fuses[i] != movedFuses[i] ? 1 : 0;
  EXPECT_EQ(differing, lowerCaseLetters(signature)) << "signature " << signature << "\n" << moved;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

std::vector<std::string> successCases() {
  std::vector<std::string> cases;
  for (const char* folder : {"success", "security"})
    for (const std::string& name : sourcesIn(folder)) cases.push_back(std::string(folder) + "/" + name);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Galette, PeerSuccess, ::testing::ValuesIn(successCases()), testName);

class PeerFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(PeerFailure, IsRefusedWithAMessage) {
  const std::string name = GetParam();
  const std::string source = readFile(kPeers + "/failure/" + name + ".pld");
  auto run = support::compileText(source, name + ".pld");
  EXPECT_FALSE(run->outcome.jedecAvailable);
  const std::string messages = run->messages();
  EXPECT_NE(messages, "");
  // The messages speak of the source as written, never of a word only the translation has.
  for (const char* word : {"!", ".D ", ".D'", ".CK", ".OE", ".RS", ".PR"})
    EXPECT_EQ(messages.find(word), std::string::npos) << word << " in\n" << messages;
}

INSTANTIATE_TEST_SUITE_P(Galette, PeerFailure, ::testing::ValuesIn(sourcesIn("failure")), testName);

// ---- random designs in both languages ----

struct ChipShape {
  const char* name;
  int pins;
  int firstOutput, lastOutput;
  int oePin;      // the registered mode's output enable pin (16V8/20V8), else 0
  bool feedback;  // outputs may be read back freely (the 22V10: every cell has its path)
  int maxTerms;   // products every output cell holds in every mode
  bool registeredEnable;
  bool resetPreset;
  bool ownControls = false;  // the 20RA10: a clock, reset and preset term per cell; pins 1 and 13 no input
};

const ChipShape kShapes[] = {
    {"GAL16V8", 20, 12, 19, 11, false, 7, false, false},
    {"GAL20V8", 24, 15, 22, 13, false, 7, false, false},
    {"GAL22V10", 24, 14, 23, 0, true, 8, true, true},
    {"GAL20RA10", 24, 14, 23, 0, true, 4, true, false, true},
};

struct RandomDesign {
  std::string dialect;
  std::string native;
};

// A design written twice: in the dialect, and in ardgal's language with every active-low
// pin's uses inverted by hand, as the dialect defines them.
RandomDesign randomDesign(std::mt19937& rng, int index) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const ChipShape& chip = kShapes[pick(static_cast<int>(std::size(kShapes)))];
  const bool registered = pick(2) == 0;
  const int ground = chip.pins / 2;
  std::vector<std::string> names(static_cast<size_t>(chip.pins + 1), "NC");
  std::vector<bool> activeLow(static_cast<size_t>(chip.pins + 1), false);
  names[static_cast<size_t>(ground)] = "GND";
  names[static_cast<size_t>(chip.pins)] = "VCC";
  std::vector<int> inputs, outputs;
  for (int p = 1; p < chip.pins; ++p) {
    if (p == ground) continue;
    const bool output = p >= chip.firstOutput && p <= chip.lastOutput;
    if (chip.ownControls && (p == 1 || p == 13)) {
      names[static_cast<size_t>(p)] = p == 1 ? "PL" : "OE";
      activeLow[static_cast<size_t>(p)] = true;
      continue;
    }
    if (registered && chip.oePin != 0 && (p == 1 || p == chip.oePin)) {
      names[static_cast<size_t>(p)] = p == 1 ? "Clk" : "OE";
      activeLow[static_cast<size_t>(p)] = p != 1;
      continue;
    }
    if (!output) {
      if (pick(5) == 0) continue;  // NC
      names[static_cast<size_t>(p)] = "In" + std::to_string(p);
      activeLow[static_cast<size_t>(p)] = pick(4) == 0;
      inputs.push_back(p);
    } else if (pick(3) != 0) {
      names[static_cast<size_t>(p)] = "Q" + std::to_string(p);
      activeLow[static_cast<size_t>(p)] = pick(4) == 0;
      outputs.push_back(p);
    }
  }
  std::vector<int> readable = inputs;
  if (chip.feedback) readable.insert(readable.end(), outputs.begin(), outputs.end());
  if (readable.empty() || outputs.empty()) return randomDesign(rng, index);

  RandomDesign d;
  const std::string sig = "RND" + std::to_string(index % 1000);
  d.dialect = std::string(chip.name) + "\n" + sig + "\n\n";
  for (int p = 1; p <= chip.pins; ++p) {
    d.dialect += (activeLow[static_cast<size_t>(p)] ? "/" : "") + names[static_cast<size_t>(p)] +
                 (p == chip.pins / 2 || p == chip.pins ? "\n" : " ");
  }
  d.dialect += "\n";
  d.native = std::string("DEVICE ") + chip.name + "; SIGNATURE " + sig + ";\n";
  for (int p = 1; p <= chip.pins; ++p) {
    const std::string& n = names[static_cast<size_t>(p)];
    if (n != "NC" && n != "GND" && n != "VCC") d.native += "PIN " + std::to_string(p) + " = " + n + ";\n";
  }
  const char* andOps[] = {" * ", " & "};
  const char* orOps[] = {" + ", " # "};
  const char* notOps[] = {"/", "!"};
  // One sum of products in both forms; the dialect's sometimes goes on over lines.
  auto sum = [&](int terms, std::string& dia, std::string& nat) {
    for (int t = 0; t < terms; ++t) {
      if (t > 0) {
        const int split = pick(4);
        dia += split == 0 ? std::string(orOps[pick(2)]) + "\n    " : split == 1 ? std::string("\n    +") : orOps[pick(2)];
        nat += " | ";
      }
      std::vector<int> pool = readable;
      std::shuffle(pool.begin(), pool.end(), rng);
      const int literals = 1 + pick(std::min<int>(4, static_cast<int>(pool.size())));
      for (int l = 0; l < literals; ++l) {
        const int pin = pool[static_cast<size_t>(l)];
        const bool negated = pick(2) == 0;
        if (l > 0) {
          dia += andOps[pick(2)];
          nat += " & ";
        }
        dia += (negated ? notOps[pick(2)] : "") + names[static_cast<size_t>(pin)];
        nat += (negated != activeLow[static_cast<size_t>(pin)] ? "!" : "") + names[static_cast<size_t>(pin)];
      }
    }
  };
  bool anyRegister = false;
  for (int pin : outputs) {
    const std::string& n = names[static_cast<size_t>(pin)];
    int kind = pick(3);  // 0 plain, 1 tristate with enable, 2 registered
    if (kind == 2 && !registered) kind = 0;
    if (registered && chip.oePin != 0 && !anyRegister) kind = 2;  // registered mode needs a register
    anyRegister = anyRegister || kind == 2;
    const bool negated = pick(2) == 0;
    const std::string suffixDialect = kind == 1 ? ".T" : kind == 2 ? ".R" : "";
    const std::string suffixNative = kind == 2 ? ".D" : "";
    d.dialect += std::string(negated ? notOps[pick(2)] : "") + n + suffixDialect + " = ";
    d.native += std::string(negated != activeLow[static_cast<size_t>(pin)] ? "!" : "") + n + suffixNative + " = ";
    sum(1 + pick(chip.maxTerms), d.dialect, d.native);
    d.dialect += pick(3) == 0 ? " ; a comment\n" : "\n";
    d.native += ";\n";
    if (kind == 1 || (kind == 2 && chip.registeredEnable && pick(2) == 0)) {
      d.dialect += n + ".E = ";
      d.native += n + ".OE = ";
      sum(1, d.dialect, d.native);
      d.dialect += "\n";
      d.native += ";\n";
    }
    if (kind == 2 && chip.ownControls) {
      // The clock is needed; reset and preset may be left out.
      for (const auto& [control, native] : {std::pair{".CLK", ".CK"}, std::pair{".ARST", ".RS"}, std::pair{".APRST", ".PR"}}) {
        if (control[1] != 'C' && pick(2) != 0) continue;
        d.dialect += n + control + " = ";
        d.native += n + native + " = ";
        sum(1, d.dialect, d.native);
        d.dialect += "\n";
        d.native += ";\n";
      }
    }
  }
  if (chip.resetPreset && anyRegister) {
    for (const char* control : {"AR", "SP"}) {
      if (pick(2) != 0) continue;
      d.dialect += std::string(control) + " = ";
      d.native += std::string("NODE ") + (control[0] == 'A' ? "25" : "26") + " = " + control + "; " + control + " = ";
      sum(1, d.dialect, d.native);
      d.dialect += "\n";
      d.native += ";\n";
    }
  }
  if (pick(2) == 0) d.dialect += "\nDESCRIPTION\nA random design.\n";
  return d;
}

// The dialect reads a source's pins by their place in the pin lines, so its table of chips
// names each chip's package pins, its output cells and the nodes of its chip-wide
// equations. The device descriptions keep the same facts: a chip added to one and not
// the other, or a number typed wrong, would compile a dialect source against the wrong pins.
TEST(DialectCompileTest, ChipTableAgreesWithTheDeviceDescriptions) {
  for (const dialect::ChipRule& rule : dialect::chipRules()) {
    SCOPED_TRACE(rule.name);
    const core::DeviceRecord record = support::describedRecord(rule.name);
    int pins = 0;
    while (pins < record.entryCount && record.entries[pins + 1].signalClass() == 0) ++pins;
    EXPECT_EQ(pins, rule.pins);
    EXPECT_EQ(record.entry(rule.pins / 2).column, core::kColumnGnd);
    EXPECT_EQ(record.entry(rule.pins).column, core::kColumnVcc);
    // The output cells: the pins with product-term rows of their own or a share of the pool.
    std::vector<int> cells;
    for (int pin = 1; pin <= pins; ++pin) {
      const core::SignalEntry& e = record.entries[pin];
      if (((e.kind() == 0 || e.kind() == 1) && e.rowsLeft > 0) || e.kind() == core::kKindPool) cells.push_back(pin);
    }
    std::vector<int> outputs;
    for (int pin = rule.firstOutput; pin <= rule.lastOutput; ++pin) outputs.push_back(pin);
    EXPECT_EQ(cells, outputs);
    for (const dialect::ChipEquation& equation : rule.chipEquations) {
      const core::SignalEntry& node = record.entry(equation.node);
      EXPECT_EQ(node.signalClass(), 1) << equation.name << " is no node of the record";
      if (equation.maxTerms > 0) {
        EXPECT_EQ(node.rowsLeft, equation.maxTerms) << equation.name;
      }
    }
  }
}

TEST(DialectCompileTest, RandomDesignsGiveTheSameFuseMapInBothLanguages) {
  std::mt19937 rng(20261226);
  int compiled = 0;
  for (int i = 0; i < 300; ++i) {
    const RandomDesign d = randomDesign(rng, i);
    SCOPED_TRACE("design " + std::to_string(i) + ":\n" + d.dialect + "\n--- in ardgal's language:\n" + d.native);
    auto dialectRun = support::compileText(d.dialect, "DIALECT.PLD");
    auto nativeRun = support::compileText(d.native, "NATIVE.PLD");
    ASSERT_EQ(dialectRun->outcome.jedecAvailable, nativeRun->outcome.jedecAvailable)
        << dialectRun->messages() << "\n--\n" << nativeRun->messages();
    if (!nativeRun->outcome.jedecAvailable) continue;
    ++compiled;
    ASSERT_EQ(prove::fuseString(*dialectRun->state), prove::fuseString(*nativeRun->state));
  }
  // The generator writes designs that fit: most of them must get as far as a fuse map.
  EXPECT_GT(compiled, 200);
}

}  // namespace
