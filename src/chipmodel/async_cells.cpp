// The GAL20RA10: ten cells, each with its own enable, clock, reset and preset product
// and 4 OR terms; decoding its fuse map and settling it with its registers.
//
// What the chip's data leaves open, the model does not decide:
// - a register's state before its first clock, reset or preset is unknown;
// - the polarity fuse may stand before the register (on D) or after it (on Q). Both
//   give the same pin level after a clock. After a reset or preset they agree only on
//   an active-high cell (low after reset, high after preset); on an active-low cell
//   the level is unknown.
// - the clock is taken to be the rising edge of the cell's clock product; any 0 to 1 of
//   that product clocks the cell, also one caused by another register's change.
// Unknown values are carried as two words per signal: the lanes known to be 1 and the
// lanes known to be 0.

#include "chipmodel/chip.h"

namespace chipmodel {

namespace {

constexpr Word kAll = ~Word{0};
constexpr int kCells = 10;
constexpr int kRowsPerCell = 8;
constexpr int kPolarityBase = 3200;
constexpr int kSignatureBase = 3210;
constexpr int kOePin = 13;

// A three-valued word: lanes known 1, lanes known 0; the others unknown.
struct Tri {
  Word one = 0;
  Word zero = 0;
  Word known() const { return one | zero; }
  static Tri of(Word value) { return {value, ~value}; }
  Tri operator~() const { return {zero, one}; }
};

Tri operator&(Tri a, Tri b) { return {a.one & b.one, a.zero | b.zero}; }
Tri operator|(Tri a, Tri b) { return {a.one | b.one, a.zero & b.zero}; }
// Lanes of mask from a, the others from b.
Tri choose(Word mask, Tri a, Tri b) { return {(a.one & mask) | (b.one & ~mask), (a.zero & mask) | (b.zero & ~mask)}; }
Tri unknownWhere(Word mask, Tri a) { return {a.one & ~mask, a.zero & ~mask}; }

Tri termOf(const Term& term, const std::array<Tri, kMaxPins + 1>& inputs) {
  if (term.alwaysFalse) return Tri::of(0);
  Tri product = Tri::of(kAll);
  for (const Literal& l : term.literals) {
    const Tri v = inputs[static_cast<size_t>(l.pin)];
    product = product & (l.negated ? ~v : v);
  }
  return product;
}

bool alwaysTrue(const Term& t) { return !t.alwaysFalse && t.literals.empty(); }

}  // namespace

void Chip::decodeAsyncCells() {
  mode_ = Mode::None;
  // The 20 array inputs: pins 2-11 and the ten cell pins, the 20V8's registered columns.
  static constexpr std::pair<int, int> kColumns[] = {
      {2, 0},   {3, 4},   {4, 8},   {5, 12},  {6, 16},  {7, 20},  {8, 24},  {9, 28},  {10, 32}, {11, 36},
      {14, 38}, {15, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}};
  for (const auto& [pin, column] : kColumns) {
    column_[static_cast<size_t>(pin)] = column;
    columnPin_[static_cast<size_t>(column)] = pin;
    // A cell pin's column carries the pin, registered or not.
    sense_[static_cast<size_t>(pin)] = Sense::Pin;
  }
  for (int k = 0; k < kCells; ++k) {
    const int first = kRowsPerCell * k;
    Cell c;
    c.pin = 23 - k;
    c.activeHigh = fuses_[static_cast<size_t>(kPolarityBase + k)] == '1';
    c.enableTerm = makeTerm(first);
    c.enableGatedByOePin = true;
    for (int r = 4; r < kRowsPerCell; ++r) c.orTerms.push_back(makeTerm(first + r));
    const Term reset = makeTerm(first + 2);
    const Term preset = makeTerm(first + 3);
    if (alwaysTrue(reset) && alwaysTrue(preset)) {
      c.kind = Cell::Kind::Combinational;
    } else {
      c.kind = Cell::Kind::Registered;
      c.clockTerm = makeTerm(first + 1);
      c.resetTerm = reset;
      c.presetTerm = preset;
    }
    cells_.push_back(c);
  }
  std::array<uint8_t, 8> bytes{};
  for (size_t i = 0; i < 8; ++i) {
    unsigned byte = 0;
    for (size_t b = 0; b < 8; ++b) byte = byte * 2 + (fuses_[kSignatureBase + 8 * i + b] == '1' ? 1u : 0u);
    bytes[i] = static_cast<uint8_t>(byte);
  }
  signature_ = bytes;
}

Evaluation Chip::settleAsync(State& state) const {
  // The pins start where the last settle left them: a cell that drove its pin still
  // does, the others show what is applied now.
  std::array<Tri, kMaxPins + 1> pin{};
  for (size_t p = 1; p <= kMaxPins; ++p) pin[p] = Tri::of(state.levels[p]);
  if (state.primed) {
    for (const Cell& c : cells_) {
      const size_t p = static_cast<size_t>(c.pin);
      pin[p] = choose(state.pinDriven[p], Tri{state.pinOne[p], state.pinZero[p]}, pin[p]);
    }
  }
  auto registerOf = [&](size_t p) {
    return Tri{state.registers[p] & state.known[p], ~state.registers[p] & state.known[p]};
  };
  auto setRegister = [&](size_t p, Tri v) {
    state.registers[p] = v.one;
    state.known[p] = v.known();
  };
  // Every pass lets one more level of feedback or one more clock edge through; a ripple
  // through all ten cells takes two passes a cell.
  const int passes = 4 * kCells + 8;
  Evaluation e;
  Word changed = 0;
  for (int pass = 0; pass < passes; ++pass) {
    changed = 0;
    std::array<Tri, kMaxPins + 1> next{};
    for (size_t p = 1; p <= kMaxPins; ++p) next[p] = Tri::of(state.levels[p]);
    const Tri oeLow = ~pin[kOePin];
    e.driven = {};
    e.value = {};
    PinWords unknownDrive{};
    for (const Cell& c : cells_) {
      const size_t p = static_cast<size_t>(c.pin);
      Tri sum = Tri::of(0);
      for (const Term& t : c.orTerms) sum = sum | termOf(t, pin);
      const Tri value = c.activeHigh ? sum : ~sum;
      const Tri enable = termOf(*c.enableTerm, pin) & oeLow;
      Tri level = value;
      if (c.kind == Cell::Kind::Registered) {
        const Tri clock = termOf(*c.clockTerm, pin);
        const Tri reset = termOf(*c.resetTerm, pin);
        const Tri preset = termOf(*c.presetTerm, pin);
        if (!state.primed) {
          state.clockOne[p] = clock.one;
          state.clockZero[p] = clock.zero;
          state.valueOne[p] = value.one;
          state.valueZero[p] = value.zero;
        }
        const Tri before{state.clockOne[p], state.clockZero[p]};
        const Tri seenValue{state.valueOne[p], state.valueZero[p]};
        Tri reg = registerOf(p);
        // A rising edge takes the D from before it; where the edge is not certain either
        // way, the register's state is no longer known.
        const Word rise = clock.one & before.zero;
        const Word noRise = clock.zero | before.one;
        reg = choose(rise, seenValue, reg);
        reg = unknownWhere(~rise & ~noRise, reg);
        // Reset alone gives a low pin, preset alone a high one, on an active-high cell;
        // both together bypass the register (D goes to the pin), and what it holds when
        // they let go is not known. Where either is not known, neither is the register.
        const Word resetOnly = reset.one & preset.zero;
        const Word presetOnly = preset.one & reset.zero;
        const Word bypass = reset.one & preset.one;
        const Word quiet = reset.zero & preset.zero;
        const Tri resetLevel = c.activeHigh ? Tri::of(0) : Tri{};
        const Tri presetLevel = c.activeHigh ? Tri::of(kAll) : Tri{};
        reg = choose(resetOnly, resetLevel, reg);
        reg = choose(presetOnly, presetLevel, reg);
        reg = unknownWhere(~(resetOnly | presetOnly | quiet), reg);
        const Tri old = registerOf(p);
        changed |= (reg.one ^ old.one) | (reg.zero ^ old.zero);
        setRegister(p, reg);
        level = choose(bypass, value, reg);
        level = unknownWhere(~(bypass | quiet | resetOnly | presetOnly), level);
        changed |= (clock.one ^ before.one) | (clock.zero ^ before.zero);
        state.clockOne[p] = clock.one;
        state.clockZero[p] = clock.zero;
        state.valueOne[p] = value.one;
        state.valueZero[p] = value.zero;
      }
      e.value[p] = value.one;
      e.driven[p] = enable.one;
      unknownDrive[p] = ~enable.known();
      // Driven lanes show the cell's level, the others what is applied; where the drive
      // is not known, the pin is not either.
      next[p] = choose(enable.one, level, next[p]);
      next[p] = unknownWhere(unknownDrive[p], next[p]);
    }
    state.primed = true;
    for (size_t p = 1; p <= kMaxPins; ++p) changed |= (next[p].one ^ pin[p].one) | (next[p].zero ^ pin[p].zero);
    pin = next;
    for (size_t p = 1; p <= kMaxPins; ++p) {
      e.pin[p] = pin[p].one;
      e.known[p] = pin[p].known() & ~unknownDrive[p];
    }
    if (changed == 0) break;
  }
  for (const Cell& c : cells_) {
    const size_t p = static_cast<size_t>(c.pin);
    state.pinOne[p] = pin[p].one;
    state.pinZero[p] = pin[p].zero;
    // A pin whose drive is not known is taken as driven with an unknown level.
    state.pinDriven[p] = e.driven[p] | ~(e.known[p] | pin[p].known());
  }
  e.unsettled = changed;
  return e;
}

}  // namespace chipmodel
