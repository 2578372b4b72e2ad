#include "prove/prove.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"

namespace prove {
namespace {

using chipmodel::Chip;
using chipmodel::PinWords;
using chipmodel::Word;
using frontend::TokenCode;

constexpr Word kAll = ~Word{0};

// One node of a right-hand side, kept in post-order: children before their parent.
struct Node {
  enum class Kind { Literal, Constant, Not, And, Or } kind = Kind::Constant;
  int pin = 0;         // Literal: the pin whose array input it reads
  bool value = false;  // Constant
  int a = -1, b = -1;  // operands (indices of earlier nodes)
};

struct Equation {
  int line = 0;
  int signal = 0;  // the target's signal number
  bool negative = false;
  std::vector<Node> nodes;  // root last
  std::set<int> pins;
};

// What an equation's target is in the chip.
// Clock, Reset and Preset: a 20RA10 cell's own products.
enum class Function { Value, Register, Enable, AsyncReset, SyncPreset, Clock, Reset, Preset };

struct Target {
  Function function = Function::Value;
  int pin = 0;  // the cell's pin (0 for AR and SP)
  auto key() const { return std::make_tuple(pin, function == Function::Register ? Function::Value : function); }
};

// Reads a right-hand side given as token codes into post-order nodes; false when it is
// not of the form the syntax check accepts.
class RhsParser {
 public:
  RhsParser(const core::CompileState& state, const std::vector<TokenCode>& cells, Equation& equation)
      : state_(state), cells_(cells), eq_(equation) {}

  bool parse() {
    size_t p = 0;
    return sum(p) >= 0 && p == cells_.size();
  }

 private:
  int add(Node n) {
    eq_.nodes.push_back(n);
    return static_cast<int>(eq_.nodes.size()) - 1;
  }
  int sum(size_t& p) {
    int left = product(p);
    while (left >= 0 && p < cells_.size() && cells_[p] == frontend::Or) {
      ++p;
      const int right = product(p);
      if (right < 0) return -1;
      left = add({Node::Kind::Or, 0, false, left, right});
    }
    return left;
  }
  int product(size_t& p) {
    int left = factor(p);
    while (left >= 0 && p < cells_.size() && cells_[p] == frontend::And) {
      ++p;
      const int right = factor(p);
      if (right < 0) return -1;
      left = add({Node::Kind::And, 0, false, left, right});
    }
    return left;
  }
  int factor(size_t& p) {
    if (p >= cells_.size() || ++depth_ > kMaxDepth) return -1;
    const TokenCode t = cells_[p++];
    int result = -1;
    if (t == frontend::Not) {
      const int operand = factor(p);
      if (operand >= 0) result = add({Node::Kind::Not, 0, false, operand, -1});
    } else if (t == frontend::OpenParen) {
      result = sum(p);
      if (result >= 0 && (p >= cells_.size() || cells_[p++] != frontend::CloseParen)) result = -1;
    } else if (frontend::isOperand(t)) {
      result = literal(t);
    }
    --depth_;
    return result;
  }
  int literal(int code) {
    const core::SignalEntry& e = state_.device.entry(code);
    if (e.column == -2 || e.column == -3) return add({Node::Kind::Constant, 0, e.column == -3, -1, -1});
    const int pin = (e.signal & 0x8000) != 0 ? (e.signal & 0xFF) : code;
    if (pin < 1 || pin > chipmodel::kMaxPins) return -1;
    eq_.pins.insert(pin);
    return add({Node::Kind::Literal, pin, false, -1, -1});
  }

  static constexpr int kMaxDepth = 20000;
  const core::CompileState& state_;
  const std::vector<TokenCode>& cells_;
  Equation& eq_;
  int depth_ = 0;
};

// Reads the equations of the source with the compile's own tokenizer and pin table, as
// the translation finds them: statements skipped, an equation from its "=" to its ";".
std::vector<Equation> readEquations(const core::CompileState& compiled, std::string_view text,
                                    std::vector<Finding>& errors) {
  auto state = std::make_unique<core::CompileState>();
  state->pinTable = compiled.pinTable;
  state->device = compiled.device;
  state->pinCount = compiled.pinCount;
  state->buriedCount = compiled.buriedCount;
  state->sourceStream.openMemoryInput(std::string(text));
  state->messageStream.openMemory();
  frontend::rewindSource(*state);
  std::vector<Equation> equations;
  TokenCode before = frontend::EndOfStatement, previous = frontend::EndOfStatement;
  int previousLine = 1;
  for (;;) {
    TokenCode t = frontend::nextToken(*state);
    if (t == frontend::EndOfFile) break;
    if (t == frontend::PinKeyword || t == frontend::DeviceKeyword || t == frontend::NameKeyword ||
        t == frontend::TitleKeyword || t == frontend::SignatureKeyword) {
      int c;
      do {
        c = frontend::readChar(*state);
      } while (c != ';' && !state->endOfSource);
      t = frontend::EndOfStatement;
    } else if (t == frontend::Assign) {
      Equation eq;
      eq.line = previousLine;
      eq.signal = previous;
      eq.negative = before == frontend::Not;
      std::vector<TokenCode> cells;
      bool complete = false;
      for (;;) {
        const TokenCode c = frontend::nextToken(*state);
        if (c == frontend::EndOfStatement) {
          complete = true;
          break;
        }
        if (c == frontend::EndOfFile || cells.size() >= static_cast<size_t>(core::kTokenCells)) break;
        cells.push_back(c);
      }
      if (!complete || !frontend::isOperand(previous) || !RhsParser(compiled, cells, eq).parse()) {
        errors.push_back({eq.line, "the equation cannot be read for the proof"});
        if (!complete) break;
      } else {
        equations.push_back(std::move(eq));
      }
      t = frontend::EndOfStatement;
    }
    before = previous;
    previous = t;
    previousLine = state->lineNumber;
  }
  return equations;
}

Word evaluate(const Equation& eq, const PinWords& inputs, std::vector<Word>& scratch) {
  scratch.resize(eq.nodes.size());
  for (size_t i = 0; i < eq.nodes.size(); ++i) {
    const Node& n = eq.nodes[i];
    const auto at = [&](int k) { return scratch[static_cast<size_t>(k)]; };
    switch (n.kind) {
      case Node::Kind::Literal: scratch[i] = inputs[static_cast<size_t>(n.pin)]; break;
      case Node::Kind::Constant: scratch[i] = n.value ? kAll : 0; break;
      case Node::Kind::Not: scratch[i] = ~at(n.a); break;
      case Node::Kind::And: scratch[i] = at(n.a) & at(n.b); break;
      case Node::Kind::Or: scratch[i] = at(n.a) | at(n.b); break;
    }
  }
  return scratch.empty() ? 0 : scratch.back();
}

std::string trimmedName(const core::PinEntry& entry) {
  std::string name;
  for (int i = 0; i < core::kNameLength && entry.name[i] != ' ' && entry.name[i] != '\0'; ++i)
    name += entry.name[i];
  return name;
}

std::string pinName(const core::CompileState& state, int pin) {
  const int i = frontend::findPinNumber(state, pin);
  if (i >= 0) {
    const std::string name = trimmedName(state.pinTable.entries[i]);
    if (!name.empty()) return name;
  }
  return "pin" + std::to_string(pin);
}

// The target an equation's signal names, or nothing when it is no function of a cell.
std::optional<Target> targetOf(const core::CompileState& state, int signal) {
  const core::SignalEntry& e = state.device.entry(signal);
  if ((e.signal & 0x8000) != 0) {
    const int pin = e.signal & 0xFF;
    if (e.functionGroup() == 1 && e.functionNumber() == 1) return Target{Function::Register, pin};
    if (e.functionGroup() == 2 && e.functionNumber() == 1) return Target{Function::Enable, pin};
    if (e.functionGroup() == 2 && e.functionNumber() == 2) return Target{Function::Preset, pin};
    if (e.functionGroup() == 2 && e.functionNumber() == 3) return Target{Function::Reset, pin};
    if (e.functionGroup() == 2 && e.functionNumber() == 4) return Target{Function::Clock, pin};
    return std::nullopt;
  }
  if (signal >= 1 && signal <= state.pinCount) return Target{Function::Value, signal};
  // A buried node with a row of its own: the 22V10's reset (row 0) or preset (the last
  // row). Fitting moves the entry's row on as it fills rows, so the half of the array
  // tells them apart.
  if (e.kind() == core::kKindRows && state.device.rowStride > 0 && state.device.fuseCount > 0) {
    const bool low = e.rowFuse() < state.device.fuseCount / 2;
    return Target{low ? Function::AsyncReset : Function::SyncPreset, 0};
  }
  return std::nullopt;
}

// The equations of one target, as the translation gathers them: all into the first
// equation's column with its polarity; a fixed-polarity target takes each equation's
// sign into its terms.
struct Group {
  Target target;
  int line = 0;
  int signal = 0;
  bool negative = false;
  std::vector<const Equation*> equations;
  std::vector<bool> complemented;
  std::set<int> pins;
};

Word expected(const Group& g, const PinWords& inputs, std::vector<Word>& scratch) {
  Word sum = 0;
  for (size_t i = 0; i < g.equations.size(); ++i) {
    const Word v = evaluate(*g.equations[i], inputs, scratch);
    sum |= g.complemented[i] ? ~v : v;
  }
  return g.negative ? ~sum : sum;
}

Word chipFunction(const Chip& chip, Function f, int pin, const PinWords& inputs) {
  if (f == Function::AsyncReset || f == Function::SyncPreset) {
    const auto& term = f == Function::AsyncReset ? chip.asyncResetTerm() : chip.syncPresetTerm();
    return term ? Chip::evaluateTerm(*term, inputs) : 0;
  }
  const chipmodel::Cell* c = chip.cell(pin);
  if (c == nullptr) return 0;
  if (f == Function::Clock || f == Function::Reset || f == Function::Preset) {
    const auto& term = f == Function::Clock ? c->clockTerm : f == Function::Reset ? c->resetTerm : c->presetTerm;
    return term ? Chip::evaluateTerm(*term, inputs) : 0;
  }
  if (f == Function::Enable) {
    if (c->enableTerm) return Chip::evaluateTerm(*c->enableTerm, inputs);
    if (c->enableFromOePin) return ~inputs[static_cast<size_t>(chip.oePin())];
    return kAll;
  }
  Word sum = 0;
  for (const chipmodel::Term& t : c->orTerms) sum |= Chip::evaluateTerm(t, inputs);
  return c->activeHigh ? sum : ~sum;
}

chipmodel::Chip::Function modelFunction(Function f) {
  switch (f) {
    case Function::Enable: return Chip::Function::Enable;
    case Function::AsyncReset: return Chip::Function::AsyncReset;
    case Function::SyncPreset: return Chip::Function::SyncPreset;
    case Function::Clock: return Chip::Function::Clock;
    case Function::Reset: return Chip::Function::Reset;
    case Function::Preset: return Chip::Function::Preset;
    default: return Chip::Function::Value;
  }
}

// Compares the chip's function with the expected one over every value of the pins either
// reads; returns the counter-example's text, or nothing when they agree.
template <typename Expected>
std::optional<std::string> compare(const core::CompileState& state, const Chip& chip, Function f, int pin,
                                   std::set<int> pins, const Expected& expect) {
  for (const int p : chip.pinsRead(pin, modelFunction(f))) pins.insert(p);
  const std::vector<int> vars(pins.begin(), pins.end());
  const int n = static_cast<int>(vars.size());
  const uint64_t words = n <= 6 ? 1 : uint64_t{1} << (n - 6);
  const Word mask = n >= 6 ? kAll : (Word{1} << (1u << n)) - 1;
  PinWords inputs{};
  for (uint64_t w = 0; w < words; ++w) {
    for (int i = 0; i < n; ++i) inputs[static_cast<size_t>(vars[static_cast<size_t>(i)])] = chipmodel::enumerationWord(i, w);
    const Word got = chipFunction(chip, f, pin, inputs);
    const Word want = expect(inputs);
    const Word diff = (got ^ want) & mask;
    if (diff == 0) continue;
    const int lane = std::countr_zero(diff);
    std::string text;
    for (int i = 0; i < n; ++i) {
      const Word v = chipmodel::enumerationWord(i, w);
      text += (text.empty() ? "with " : " ") + pinName(state, vars[static_cast<size_t>(i)]) + "=" +
              (((v >> lane) & 1) != 0 ? "1" : "0");
    }
    text += text.empty() ? "the chip gives " : " the chip gives ";
    text += ((got >> lane) & 1) != 0 ? "1" : "0";
    text += ", the equation ";
    text += ((want >> lane) & 1) != 0 ? "1" : "0";
    return text;
  }
  return std::nullopt;
}

std::string what(const core::CompileState& state, const Group& g) {
  std::string name = frontend::signalNameText(state, g.signal);
  if (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (g.target.function == Function::AsyncReset || g.target.function == Function::SyncPreset)
    return "node " + std::to_string(g.signal) + " (" + name + ")";
  return "pin " + std::to_string(g.target.pin) + " (" + name + ")";
}

}  // namespace

std::string fuseString(const core::CompileState& state) {
  const int count = std::min<int>(state.device.fuseCount, core::kFuseCells);
  std::string fuses(static_cast<size_t>(std::max(count, 0)), '0');
  for (int i = 0; i < count; ++i) fuses[static_cast<size_t>(i)] = state.fuses()[i] == '1' ? '1' : '0';
  return fuses;
}

std::optional<chipmodel::Chip> compiledChip(const core::CompileState& state, std::string* error) {
  const auto kind = chipmodel::kindFromFuseCount(state.device.fuseCount);
  if (!kind) {
    *error = std::string("the device ") + state.device.name + " is none of GAL16V8, GAL20V8, GAL22V10";
    return std::nullopt;
  }
  return Chip::fromFuses(*kind, fuseString(state), error);
}

std::vector<chipmodel::PinName> declaredPins(const core::CompileState& state) {
  std::vector<chipmodel::PinName> pins;
  const int used = std::min(state.pinTable.used, core::kPinTableSize);
  for (int i = 0; i < used; ++i) {
    const core::PinEntry& e = state.pinTable.entries[i];
    const std::string name = trimmedName(e);
    if (!name.empty()) pins.push_back({name, e.number});
  }
  return pins;
}

Proof proveChip(const core::CompileState& state, std::string_view sourceText, const Chip& chip) {
  Proof proof;
  const auto kind = chipmodel::kindFromFuseCount(state.device.fuseCount);
  if (!kind || *kind != chip.kind()) {
    proof.errors.push_back({0, std::string("the fuse map is for a ") + chipmodel::kindName(chip.kind()) +
                                   ", the source for a " + state.device.name});
    return proof;
  }
  const std::vector<Equation> equations = readEquations(state, sourceText, proof.errors);

  std::map<std::tuple<int, Function>, Group> groups;
  std::vector<std::tuple<int, Function>> order;
  for (const Equation& eq : equations) {
    const std::optional<Target> target = targetOf(state, eq.signal);
    if (!target) {
      proof.errors.push_back({eq.line, "the target of the equation is no function of a cell"});
      continue;
    }
    const auto key = target->key();
    auto [it, fresh] = groups.try_emplace(key);
    Group& g = it->second;
    const auto polarity = static_cast<uint8_t>(state.device.entry(eq.signal).polarity);
    if (fresh) {
      order.push_back(key);
      g.target = *target;
      g.line = eq.line;
      g.signal = eq.signal;
      g.negative = polarity == 1 ? false : polarity == 2 ? true : eq.negative;
    } else if (g.target.function != target->function) {
      // X = ... and X.D = ...: the compile refuses them; nothing to prove here.
      proof.errors.push_back({eq.line, "the output has a combinational and a registered equation"});
      continue;
    }
    g.equations.push_back(&eq);
    g.complemented.push_back((polarity == 1 && eq.negative) || (polarity == 2 && !eq.negative));
    g.pins.insert(eq.pins.begin(), eq.pins.end());
  }

  std::vector<Word> scratch;
  std::set<int> outputs;  // cell pins that have an equation
  for (const auto& key : order) {
    const Group& g = groups.at(key);
    const Function f = g.target.function;
    const chipmodel::Cell* c = chip.cell(g.target.pin);
    if (f != Function::AsyncReset && f != Function::SyncPreset) {
      outputs.insert(g.target.pin);
      if (c == nullptr || c->kind == chipmodel::Cell::Kind::Input) {
        proof.differences.push_back({g.line, what(state, g) + " differs from the equation: it is an input in the fuse map"});
        continue;
      }
      const bool registered = c->kind == chipmodel::Cell::Kind::Registered;
      if ((f == Function::Clock || f == Function::Reset || f == Function::Preset) && !registered) {
        proof.differences.push_back(
            {g.line, what(state, g) + " differs from the equation: the cell is combinational in the fuse map"});
        continue;
      }
      if (f == Function::Value && registered) {
        proof.differences.push_back(
            {g.line, what(state, g) + " differs from the equation: it is registered in the fuse map, the equation is combinational"});
        continue;
      }
      if (f == Function::Register && !registered) {
        proof.differences.push_back(
            {g.line, what(state, g) + " differs from the equation: it is combinational in the fuse map, the equation is registered"});
        continue;
      }
      // On the 22V10 the polarity stands behind the register, so it is the level the pin
      // shows after power-up and reset (low when active high): the D function alone does
      // not show it, the equation's sign does.
      if (f == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal22V10 && c->activeHigh == g.negative) {
        proof.differences.push_back({g.line, what(state, g) + " differs from the equation: after power-up and reset " +
                                                 "the pin is " + (c->activeHigh ? "low" : "high") +
                                                 " in the fuse map, " + (g.negative ? "high" : "low") +
                                                 " by the equation's sign"});
      }
      // On the 20RA10 the polarity may stand before or after the register; the level after
      // a reset or preset agrees between the two only when the fuse follows the sign.
      if (f == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal20Ra10 &&
          c->activeHigh == g.negative) {
        proof.differences.push_back({g.line, what(state, g) + " differs from the equation: its polarity fuse makes " +
                                                 "it active " + (c->activeHigh ? "high" : "low") +
                                                 ", the equation's sign active " + (g.negative ? "low" : "high")});
      }
    } else if (chip.kind() != chipmodel::DeviceKind::Gal22V10) {
      proof.errors.push_back({g.line, "the device has no asynchronous reset or synchronous preset"});
      continue;
    }
    const auto counter = compare(state, chip, f, g.target.pin, g.pins,
                                 [&](const PinWords& in) { return expected(g, in, scratch); });
    if (counter) proof.differences.push_back({g.line, what(state, g) + " differs from the equation: " + *counter});
  }

  // Cells with a value equation and none for their enable: always enabled, unless the
  // chip's /OE pin enables them (the 16V8/20V8 registered mode).
  for (const auto& key : order) {
    const Group& g = groups.at(key);
    if (g.target.function != Function::Value && g.target.function != Function::Register) continue;
    if (groups.count({g.target.pin, Function::Enable}) != 0) continue;
    const chipmodel::Cell* c = chip.cell(g.target.pin);
    if (c == nullptr || c->kind == chipmodel::Cell::Kind::Input || c->enableFromOePin) continue;
    const auto counter = compare(state, chip, Function::Enable, g.target.pin, {}, [](const PinWords&) { return kAll; });
    if (counter) {
      std::string name = pinName(state, g.target.pin);
      proof.differences.push_back({g.line, "pin " + std::to_string(g.target.pin) + " (" + name +
                                               ".OE) differs from the source, which has no enable equation (always "
                                               "enabled): " + *counter});
    }
  }

  // The 22V10's reset and preset without an equation must never act.
  if (chip.kind() == chipmodel::DeviceKind::Gal22V10) {
    for (const Function f : {Function::AsyncReset, Function::SyncPreset}) {
      if (groups.count({0, f}) != 0) continue;
      const auto counter = compare(state, chip, f, 0, {}, [](const PinWords&) { return Word{0}; });
      if (counter) {
        proof.differences.push_back({0, std::string(f == Function::AsyncReset ? "the asynchronous reset" : "the synchronous preset") +
                                            " acts although the source has no equation for it: " + *counter});
      }
    }
  }

  // A 20RA10 register's reset and preset without an equation must never act.
  for (const auto& key : order) {
    const Group& g = groups.at(key);
    const chipmodel::Cell* c = chip.cell(g.target.pin);
    if (g.target.function != Function::Register || c == nullptr || !c->resetTerm) continue;
    for (const Function f : {Function::Reset, Function::Preset}) {
      if (groups.count({g.target.pin, f}) != 0) continue;
      const auto counter = compare(state, chip, f, g.target.pin, {}, [](const PinWords&) { return Word{0}; });
      if (counter) {
        proof.differences.push_back({g.line, "pin " + std::to_string(g.target.pin) + " (" + pinName(state, g.target.pin) +
                                                 (f == Function::Reset ? ".RS" : ".PR") +
                                                 ") acts although the source has no equation for it: " + *counter});
      }
    }
  }

  // Cells the source does not use that drive their pin.
  for (const chipmodel::Cell& c : chip.cells()) {
    if (c.kind == chipmodel::Cell::Kind::Input || outputs.count(c.pin) != 0) continue;
    if (c.enableTerm && c.enableTerm->alwaysFalse) continue;
    proof.warnings.push_back({0, "pin " + std::to_string(c.pin) + " (" + pinName(state, c.pin) +
                                     ") is driven by the fuse map, the source has no equation for it"});
  }
  return proof;
}

Proof proveFuseMap(const core::CompileState& state, std::string_view sourceText) {
  std::string error;
  const std::optional<Chip> chip = compiledChip(state, &error);
  if (!chip) {
    Proof proof;
    proof.errors.push_back({0, error});
    return proof;
  }
  return proveChip(state, sourceText, *chip);
}

Proof proveFuseMap(const core::CompileState& state) {
  std::string name = state.sourceFileName;
  if (!state.compileDirectory.empty() && !name.empty() && name.front() != '/') name = state.compileDirectory + "/" + name;
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    Proof proof;
    proof.errors.push_back({0, "cannot read the source " + name});
    return proof;
  }
  return proveFuseMap(state, text);
}

}  // namespace prove
