#include "prove/prove.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "core/device_family.h"
#include "frontend/syntax_check.h"
#include "prove/equations.h"
#include "core/signal_codes.h"

namespace prove {
namespace {

using chipmodel::Chip;
using chipmodel::PinWords;
using chipmodel::Word;

constexpr Word kAll = ~Word{0};

// What an equation's target is in the chip.
// Clock, Reset and Preset: a 20RA10 cell's own products.
enum class Function { Value, Register, Enable, AsyncReset, SyncPreset, Clock, Reset, Preset };

struct Target {
  Function function = Function::Value;
  int pin = 0;  // the cell's pin (0 for AR and SP)
  // Register is folded into Value, so that X = ... and X.D = ... meet in one group, where
  // proveChip can report the clash. Enable keeps a key of its own, and reset and preset share pin
  // 0 but differ in their function.
  auto key() const { return std::make_tuple(pin, function == Function::Register ? Function::Value : function); }
};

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
  if ((e.signal & core::kFunctionSignalBit) != 0) {
    const int pin = e.signal & 0xFF;
    switch (e.functionCode()) {
      case core::kFunctionD: return Target{Function::Register, pin};
      case core::kFunctionOe: return Target{Function::Enable, pin};
      case core::kFunctionPr: return Target{Function::Preset, pin};
      case core::kFunctionRs: return Target{Function::Reset, pin};
      case core::kFunctionCk: return Target{Function::Clock, pin};
      default: return std::nullopt;
    }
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
  std::vector<int> roots;  // the right-hand sides of its equations
  // Runs parallel to equations: entry i tells whether the value of equation i is inverted before
  // the Or.
  std::vector<bool> complemented;
  std::set<int> pins;
};

// The function the source gives a target: the OR of its equations, with their signs.
class Expected {
 public:
  Expected(const Expressions& graph, const Group& group) : group_(group), evaluator_(graph, group.roots) {}
  Word operator()(const PinWords& inputs) {
    evaluator_.run(inputs);
    Word sum = 0;
    for (size_t i = 0; i < group_.roots.size(); ++i) sum |= group_.complemented[i] ? ~evaluator_.value(i) : evaluator_.value(i);
    return group_.negative ? ~sum : sum;
  }

 private:
  const Group& group_;
  Evaluator evaluator_;
};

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

Word everywhere(const PinWords&) { return kAll; }
Word nowhere(const PinWords&) { return 0; }

// How a comparison runs: the pins it reads besides the functions' own, where it counts
// (lanes where a pin can show the function), the array inputs the chip reads inverted
// (a register read where the source reads the pin), and what the source's side is called.
template <typename Care>
struct Scope {
  std::set<int> pins;
  Care care;
  PinWords invert{};
  const char* sourceSide = "the equation";
};

Scope<Word (*)(const PinWords&)> fullScope(std::set<int> pins) { return {std::move(pins), everywhere, {}, "the equation"}; }

// Compares the chip's function with the expected one over every value of the pins either
// reads, where scope.care says a pin can show it; returns the counter-example's text, or
// nothing when they agree.
template <typename ExpectedFunction, typename Care>
std::optional<std::string> compare(const core::CompileState& state, const Chip& chip, Function f, int pin,
                                   Scope<Care> scope, ExpectedFunction&& expect) {
  std::set<int>& pins = scope.pins;
  for (const int p : chip.pinsRead(pin, modelFunction(f))) pins.insert(p);
  const std::vector<int> vars(pins.begin(), pins.end());
  const int n = static_cast<int>(vars.size());
  const uint64_t words = n <= 6 ? 1 : uint64_t{1} << (n - 6);
  const Word mask = n >= 6 ? kAll : (Word{1} << (1u << n)) - 1;
  PinWords inputs{};
  PinWords chipInputs{};
  for (uint64_t w = 0; w < words; ++w) {
    for (int i = 0; i < n; ++i) inputs[static_cast<size_t>(vars[static_cast<size_t>(i)])] = chipmodel::enumerationWord(i, w);
    for (size_t p = 0; p < inputs.size(); ++p) chipInputs[p] = inputs[p] ^ scope.invert[p];
    const Word got = chipFunction(chip, f, pin, chipInputs);
    const Word want = expect(inputs);
    const Word diff = (got ^ want) & mask & scope.care(inputs);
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
    text += std::string(", ") + scope.sourceSide + " ";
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

using Groups = std::map<std::tuple<int, Function>, Group>;

const Group* findGroup(const Groups& groups, int pin, Function f) {
  const auto found = groups.find({pin, f});
  return found == groups.end() ? nullptr : &found->second;
}

// A target's function against the chip where a pin can show it: an output's value where
// it is enabled (in the chip and by the source), a 22V10 register's next state where
// neither the reset nor the preset acts (in the chip and by the source); everything
// else everywhere.
std::optional<std::string> compareTarget(const core::CompileState& state, const Chip& chip, const Expressions& graph,
                                         const Groups& groups, const Group& g) {
  const int pin = g.target.pin;
  const chipmodel::Cell* c = chip.cell(pin);
  std::set<int> pins = g.pins;
  // A 20RA10 register its source bypasses for good is a combinational cell in the chip:
  // its D shows on the pin as a value does, where the cell is enabled.
  const bool bypassed = g.target.function == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal20Ra10 &&
                        c != nullptr && c->kind == chipmodel::Cell::Kind::Combinational;
  if ((g.target.function == Function::Value || bypassed) && c != nullptr && (c->enableTerm || c->enableFromOePin)) {
    const Group* enableGroup = findGroup(groups, pin, Function::Enable);
    for (const int p : chip.pinsRead(pin, Chip::Function::Enable)) pins.insert(p);
    std::optional<Expected> enable;
    if (enableGroup != nullptr) {
      pins.insert(enableGroup->pins.begin(), enableGroup->pins.end());
      enable.emplace(graph, *enableGroup);
    }
    auto care = [&](const PinWords& in) {
      const Word on = chipFunction(chip, Function::Enable, pin, in);
      return enable ? on & (*enable)(in) : on;
    };
    return compare(state, chip, g.target.function, pin, Scope<decltype(care)>{pins, care, {}, "the equation"},
                   Expected(graph, g));
  }
  if (g.target.function == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal22V10) {
    std::optional<Expected> reset, preset;
    for (const auto& [f, expected] : {std::pair{Function::AsyncReset, &reset}, std::pair{Function::SyncPreset, &preset}}) {
      for (const int p : chip.pinsRead(0, modelFunction(f))) pins.insert(p);
      const Group* other = findGroup(groups, 0, f);
      if (other == nullptr) continue;
      pins.insert(other->pins.begin(), other->pins.end());
      expected->emplace(graph, *other);
    }
    auto care = [&](const PinWords& in) {
      Word held = chipFunction(chip, Function::AsyncReset, 0, in) | chipFunction(chip, Function::SyncPreset, 0, in);
      if (reset) held |= (*reset)(in);
      if (preset) held |= (*preset)(in);
      return ~held;
    };
    return compare(state, chip, g.target.function, pin, Scope<decltype(care)>{pins, care, {}, "the equation"},
                   Expected(graph, g));
  }
  if (g.target.function == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal20Ra10) {
    // A 20RA10 register's D shows where its reset and preset do not act alone: clocked in
    // while neither acts, passed straight to the pin while both do (the bypass).
    std::optional<Expected> reset, preset;
    for (const auto& [f, expected] : {std::pair{Function::Reset, &reset}, std::pair{Function::Preset, &preset}}) {
      for (const int p : chip.pinsRead(pin, modelFunction(f))) pins.insert(p);
      const Group* other = findGroup(groups, pin, f);
      if (other == nullptr) continue;
      pins.insert(other->pins.begin(), other->pins.end());
      expected->emplace(graph, *other);
    }
    auto care = [&](const PinWords& in) {
      const Word chipAlone = chipFunction(chip, Function::Reset, pin, in) ^ chipFunction(chip, Function::Preset, pin, in);
      const Word sourceAlone = (reset ? (*reset)(in) : 0) ^ (preset ? (*preset)(in) : 0);
      return ~(chipAlone | sourceAlone);
    };
    return compare(state, chip, g.target.function, pin, Scope<decltype(care)>{pins, care, {}, "the equation"},
                   Expected(graph, g));
  }
  return compare(state, chip, g.target.function, pin, fullScope(pins), Expected(graph, g));
}

// True when the group's equations are true for every value of the pins they read.
bool alwaysTrue(const Expressions& graph, const Group& g) {
  const std::vector<int> vars(g.pins.begin(), g.pins.end());
  const int n = static_cast<int>(vars.size());
  const uint64_t words = n <= 6 ? 1 : uint64_t{1} << (n - 6);
  const Word mask = n >= 6 ? kAll : (Word{1} << (1u << n)) - 1;
  Expected expected(graph, g);
  PinWords inputs{};
  for (uint64_t w = 0; w < words; ++w) {
    for (int i = 0; i < n; ++i) inputs[static_cast<size_t>(vars[static_cast<size_t>(i)])] = chipmodel::enumerationWord(i, w);
    if ((~expected(inputs) & mask) != 0) return false;
  }
  return true;
}

// A 20RA10 register whose reset and preset equations are both always true: the chip
// bypasses it for good, so the cell is combinational in the fuse map, D its value.
bool bypassedBySource(const Expressions& graph, const Groups& groups, int pin) {
  const Group* reset = findGroup(groups, pin, Function::Reset);
  const Group* preset = findGroup(groups, pin, Function::Preset);
  return reset != nullptr && preset != nullptr && alwaysTrue(graph, *reset) && alwaysTrue(graph, *preset);
}

// The line of the first equation that reads the pin.
int lineReading(const Groups& groups, int pin) {
  int line = 0;
  for (const auto& [key, g] : groups) {
    if (g.pins.count(pin) != 0 && (line == 0 || g.line < line)) line = g.line;
  }
  return line;
}

// Why the chip does not take a pin the source reads as an input, with a counter-example
// where one exists; nothing when it does.
std::optional<std::string> inputFault(const core::CompileState& state, const Chip& chip, const Expressions& graph,
                                      const Groups& groups, int pin) {
  if (chip.sense(pin) == chipmodel::Sense::None) return std::string("the fuse map gives it no column in the array");
  const chipmodel::Cell* c = chip.cell(pin);
  if (c == nullptr || c->kind == chipmodel::Cell::Kind::Input) return std::nullopt;
  if (chip.sense(pin) == chipmodel::Sense::Register) {
    // The array reads the register in the pin's column: with the register the opposite of
    // the level on the pin, a function that reads the pin shows it.
    std::string text = "the array reads the register of its cell instead of the pin";
    for (const auto& [key, g] : groups) {
      if (g.pins.count(pin) == 0) continue;
      Scope<Word (*)(const PinWords&)> scope = fullScope(g.pins);
      scope.invert[static_cast<size_t>(pin)] = kAll;
      const auto counter = compare(state, chip, g.target.function, g.target.pin, scope, Expected(graph, g));
      if (counter) return text + "; with the register the opposite of the pin, " + what(state, g) + " " + *counter;
    }
    return text;
  }
  Scope<Word (*)(const PinWords&)> scope = fullScope({});
  scope.sourceSide = "the source";
  const auto counter = compare(state, chip, Function::Enable, pin, scope, nowhere);
  if (counter) return "the fuse map enables its output: " + *counter;
  return std::nullopt;
}

}  // namespace

std::string fuseString(const core::CompileState& state) {
  const int count = std::min<int>(state.device.fuseCount, core::kFuseCells);
  std::string fuses(static_cast<size_t>(std::max(count, 0)), '0');
  for (int i = 0; i < count; ++i) fuses[static_cast<size_t>(i)] = state.fuses()[i] == '1' ? '1' : '0';
  return fuses;
}

std::optional<chipmodel::DeviceKind> chipKindOf(const core::DeviceRecord& device) {
  static constexpr std::pair<core::DeviceFamily, chipmodel::DeviceKind> kModels[] = {
      {core::DeviceFamily::EightCells20, chipmodel::DeviceKind::Gal16V8},
      {core::DeviceFamily::EightCells24, chipmodel::DeviceKind::Gal20V8},
      {core::DeviceFamily::PerCell, chipmodel::DeviceKind::Gal22V10},
      {core::DeviceFamily::AsyncCells, chipmodel::DeviceKind::Gal20Ra10},
  };
  const std::optional<core::DeviceFamily> family = core::deviceFamily(device);
  for (const auto& [f, kind] : kModels) {
    if (family == f && device.fuseCount == chipmodel::fuseCount(kind)) return kind;
  }
  return std::nullopt;
}

std::string knownChipsText() {
  std::string text = "the chip model knows ";
  for (const chipmodel::DeviceKind kind : chipmodel::kKnownKinds) {
    if (kind != chipmodel::kKnownKinds[0]) text += ", ";
    text += chipmodel::kindName(kind);
  }
  return text;
}

std::optional<chipmodel::Chip> compiledChip(const core::CompileState& state, std::string* error) {
  const auto kind = chipKindOf(state.device);
  if (!kind) {
    *error = knownChipsText() + ", not " + state.device.name;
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
  const auto kind = chipKindOf(state.device);
  if (!kind || *kind != chip.kind()) {
    proof.errors.push_back({0, std::string("the fuse map is for a ") + chipmodel::kindName(chip.kind()) +
                                   ", the source for a " + state.device.name});
    return proof;
  }
  SourceEquations source = readEquations(state, sourceText);
  proof.errors = std::move(source.errors);
  const std::vector<Equation>& equations = source.equations;

  Groups groups;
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
    g.roots.push_back(eq.root);
    g.complemented.push_back((polarity == 1 && eq.negative) || (polarity == 2 && !eq.negative));
    g.pins.insert(eq.pins.begin(), eq.pins.end());
  }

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
      const bool bypassed = chip.kind() == chipmodel::DeviceKind::Gal20Ra10 && !registered &&
                            bypassedBySource(source.graph, groups, g.target.pin);
      // A bypassed register's clock does nothing, and its reset and preset are the
      // bypass rows the combinational cell has; its D is compared as the cell's value,
      // and its enable as any cell's.
      if (bypassed && f != Function::Register && f != Function::Enable) continue;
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
      if (f == Function::Register && !registered && !bypassed) {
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
      // a reset or preset agrees between the two only when the fuse follows the sign. A
      // bypassed register has no such level: its D, compared below, is all it shows.
      if (f == Function::Register && chip.kind() == chipmodel::DeviceKind::Gal20Ra10 && !bypassed &&
          c->activeHigh == g.negative) {
        proof.differences.push_back({g.line, what(state, g) + " differs from the equation: its polarity fuse makes " +
                                                 "it active " + (c->activeHigh ? "high" : "low") +
                                                 ", the equation's sign active " + (g.negative ? "low" : "high")});
      }
    } else if (chip.kind() != chipmodel::DeviceKind::Gal22V10) {
      proof.errors.push_back({g.line, "the device has no asynchronous reset or synchronous preset"});
      continue;
    }
    const auto counter = compareTarget(state, chip, source.graph, groups, g);
    if (counter) proof.differences.push_back({g.line, what(state, g) + " differs from the equation: " + *counter});
  }

  // A pin the source reads and no equation drives is an input: the fuse map must never
  // drive it, and its column must carry the pin, not a register.
  std::set<int> driven, read;
  for (const auto& [key, g] : groups) {
    if (g.target.function == Function::Value || g.target.function == Function::Register) driven.insert(g.target.pin);
    read.insert(g.pins.begin(), g.pins.end());
  }
  for (const int pin : read) {
    if (driven.count(pin) != 0) continue;
    const std::optional<std::string> fault = inputFault(state, chip, source.graph, groups, pin);
    if (fault) proof.differences.push_back({lineReading(groups, pin), "pin " + std::to_string(pin) + " (" + pinName(state, pin) +
                                                                      ") is an input in the source, but " + *fault});
  }

  // Cells with a value equation and none for their enable: always enabled, unless the
  // chip's /OE pin enables them (the 16V8/20V8 registered mode).
  for (const auto& key : order) {
    const Group& g = groups.at(key);
    if (g.target.function != Function::Value && g.target.function != Function::Register) continue;
    if (groups.count({g.target.pin, Function::Enable}) != 0) continue;
    const chipmodel::Cell* c = chip.cell(g.target.pin);
    if (c == nullptr || c->kind == chipmodel::Cell::Kind::Input || c->enableFromOePin) continue;
    const auto counter = compare(state, chip, Function::Enable, g.target.pin, fullScope({}), everywhere);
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
      const auto counter = compare(state, chip, f, 0, fullScope({}), nowhere);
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
      const auto counter = compare(state, chip, f, g.target.pin, fullScope({}), nowhere);
      if (counter) {
        proof.differences.push_back({g.line, "pin " + std::to_string(g.target.pin) + " (" + pinName(state, g.target.pin) +
                                                 (f == Function::Reset ? ".RS" : ".PR") +
                                                 ") acts although the source has no equation for it: " + *counter});
      }
    }
  }

  // Cells the source neither drives nor reads that drive their pin.
  for (const chipmodel::Cell& c : chip.cells()) {
    if (c.kind == chipmodel::Cell::Kind::Input || outputs.count(c.pin) != 0 || read.count(c.pin) != 0) continue;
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
  // A source of the other dialect was compiled from its translation, which holds its equations.
  if (!state.translatedSource.empty()) return proveFuseMap(state, state.translatedSource);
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
