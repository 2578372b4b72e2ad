// The chips' fuse maps, decoded into cells and terms, and their evaluation.

#include "chipmodel/chip.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace chipmodel {

namespace {

// Turns a string of '0' and '1' fuses into cells and product terms, then computes pin levels from
// them for 64 input combinations at once, one per bit of a Word. fromFuses reads the cell fuses
// first, then works out what each array column senses, and only then has makeTerm decode the rows,
// which depends on both. evaluateArray makes one pass over given array inputs, settle repeats it
// until feedback is stable, and clock loads the registers between two settles. The caller's State
// carries registers between calls, as pin levels rather than internal levels. The 20RA10 branches
// off to decodeAsyncCells and settleAsync.
constexpr Word kAll = ~Word{0};

// The 16V8 and 20V8: eight cells of eight rows, one global mode.
struct V8Layout {
  // The array has this many fuses per row, two per input: the true literal at an even column and
  // its complement right after it.
  int columns;
  int lastCell;  // highest macrocell pin, cell index 0
  // The bases are fuse numbers. XOR and AC1 hold one fuse per cell, counted from lastCell
  // downwards, and ptdBase starts one fuse per row. For the 16V8, 64 rows of 32 columns fill fuses
  // 0 to 2047, so the XOR fuses start at 2048.
  int xorBase, signatureBase, ac1Base, ptdBase, syn, ac0, oePin;
  // True-literal column per pin, per mode (simple, complex, registered); -1 none.
  std::array<std::array<int, kMaxPins + 1>, 3> column;
};

// Pins left out of the list get -1, because 0 is a real column and could not mean "none".
std::array<int, kMaxPins + 1> columns(std::initializer_list<std::pair<int, int>> list) {
  std::array<int, kMaxPins + 1> result;
  result.fill(-1);
  for (const auto& [pin, column] : list) result[static_cast<size_t>(pin)] = column;
  return result;
}

// The initializer follows the field order of V8Layout, and the three column tables must stay in
// the order simple, complex, registered, since fromFuses picks one by that index. In registered
// mode pins 1 and 11 have no column.
const V8Layout& gal16v8() {
  static const V8Layout layout{
      32, 19, 2048, 2056, 2120, 2128, 2192, 2193, 11,
      {columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
                {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10}, {19, 6}}),
       columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
                {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}}),
       columns({{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {12, 30}, {13, 26},
                {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}, {19, 2}})}};
  return layout;
}

// Same arrangement as the 16V8 table, with 40 columns. In registered mode pins 1 and 13 have no
// column, and the cells run from pin 22 down to pin 15.
const V8Layout& gal20v8() {
  static const V8Layout layout{
      40, 22, 2560, 2568, 2632, 2640, 2704, 2705, 13,
      {columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32},
                {11, 36}, {13, 38}, {14, 34}, {15, 30}, {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10},
                {23, 6}}),
       columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32},
                {11, 36}, {13, 38}, {14, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10},
                {23, 6}}),
       columns({{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
                {14, 38}, {15, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},
                {23, 2}})}};
  return layout;
}

// The 22V10: ten cells, pin 23 first, each an enable row then its OR rows.
constexpr int k22Columns = 44;
constexpr int k22Rows = 132;
// The mode fuses follow directly after the array: 132 rows of 44 columns end at fuse 5807. Each
// cell then has two fuses, polarity first, so pin 23 uses 5808 and 5809, and pin 14 uses 5826 and
// 5827.
constexpr int k22ModeBase = 5808;
constexpr int k22SignatureBase = 5828;
struct Cell22 {
  int pin, enableRow, firstRow, rows;
};
// The rows of one cell run on into the next: pin 23 has enable row 1 and OR rows 2 to 9, so pin 22
// starts at row 10. Rows 0 and 131 belong to no cell; they are the asynchronous reset and the
// synchronous preset.
constexpr Cell22 k22Cells[10] = {{23, 1, 2, 8},    {22, 10, 11, 10}, {21, 21, 22, 12}, {20, 34, 35, 14},
                                 {19, 49, 50, 16}, {18, 66, 67, 16}, {17, 83, 84, 14}, {16, 98, 99, 12},
                                 {15, 111, 112, 10}, {14, 122, 123, 8}};
const std::array<int, kMaxPins + 1>& columns22() {
  static const std::array<int, kMaxPins + 1> table =
      columns({{1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
               {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
               {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}});
  return table;
}

int columnCount(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Gal16V8:
      return 32;
    case DeviceKind::Gal20V8:
    case DeviceKind::Gal20Ra10:
      return 40;
    case DeviceKind::Gal22V10:
      return k22Columns;
  }
  return 0;
}

// The first fuse of each group of eight is the most significant bit, so "01000001" reads as 65.
// The caller must already have checked the map's length, since nothing here checks the range.
std::array<uint8_t, 8> readSignature(std::string_view fuses, int base) {
  std::array<uint8_t, 8> bytes{};
  for (size_t k = 0; k < 8; ++k) {
    unsigned byte = 0;
    for (size_t b = 0; b < 8; ++b) byte = byte * 2 + (fuses[static_cast<size_t>(base) + 8 * k + b] == '1' ? 1u : 0u);
    bytes[k] = static_cast<uint8_t>(byte);
  }
  return bytes;
}

}  // namespace

// Must stay the inverse of fuseCount, which fromFuses uses to check a map's length. A count that
// matches no kind gives nothing.
std::optional<DeviceKind> kindFromFuseCount(int count) {
  if (count == 2194) return DeviceKind::Gal16V8;
  if (count == 2706) return DeviceKind::Gal20V8;
  if (count == 5892) return DeviceKind::Gal22V10;
  if (count == 3274) return DeviceKind::Gal20Ra10;
  return std::nullopt;
}

// The whole name must match a listed one after upper-casing, so a name with a further suffix such
// as "GAL16V8D-15" gives nothing.
std::optional<DeviceKind> kindFromName(std::string_view name) {
  std::string upper;
  // The cast to unsigned char is needed because toupper has undefined behaviour for negative
  // values other than EOF, which a plain char can hold.
  for (const char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* n : {"GAL16V8", "GAL16V8A", "GAL16V8B", "GAL16V8D", "ATF16V8B", "ATF16V8C"}) {
    if (upper == n) return DeviceKind::Gal16V8;
  }
  for (const char* n : {"GAL20V8", "GAL20V8A", "GAL20V8B", "ATF20V8B"}) {
    if (upper == n) return DeviceKind::Gal20V8;
  }
  for (const char* n : {"GAL22V10", "GAL22V10B", "GAL22V10D", "ATF22V10B", "ATF22V10C"}) {
    if (upper == n) return DeviceKind::Gal22V10;
  }
  if (upper == "GAL20RA10") return DeviceKind::Gal20Ra10;
  return std::nullopt;
}

int fuseCount(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Gal16V8:
      return 2194;
    case DeviceKind::Gal20V8:
      return 2706;
    case DeviceKind::Gal22V10:
      return 5892;
    case DeviceKind::Gal20Ra10:
      return 3274;
  }
  return 0;
}

int packagePins(DeviceKind kind) { return kind == DeviceKind::Gal16V8 ? 20 : 24; }
int groundPin(DeviceKind kind) { return kind == DeviceKind::Gal16V8 ? 10 : 12; }
int supplyPin(DeviceKind kind) { return kind == DeviceKind::Gal16V8 ? 20 : 24; }

const char* kindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Gal16V8:
      return "GAL16V8";
    case DeviceKind::Gal20V8:
      return "GAL20V8";
    case DeviceKind::Gal22V10:
      return "GAL22V10";
    case DeviceKind::Gal20Ra10:
      return "GAL20RA10";
  }
  return "";
}

// Combination number index * 64 + lane is spread over its bits, one bit per variable. For index 2
// and lane 5 that is 133, binary 10000101, so variables 0, 2 and 7 are 1 in that lane and the
// others are 0.
Word enumerationWord(int variable, uint64_t index) {
  static constexpr Word kPatterns[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                        0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
  // A variable outside 0 to 69 reads as constant 0. The upper limit also keeps the shift below 64,
  // beyond which it would be undefined.
  if (variable < 0) return 0;
  if (variable < 6) return kPatterns[variable];
  if (variable - 6 >= 64) return 0;
  return ((index >> (variable - 6)) & 1u) != 0 ? kAll : 0;
}

// A fuse of '0' connects its literal and '1' leaves it out. A row of all '1' therefore has no
// literals and is always true, while a row of all '0' holds both literals of a column and is
// always false. The column map, senses and cell polarities must be set before this runs.
Term Chip::makeTerm(int row) const {
  const int width = columnCount(kind_);
  Term term;
  term.row = row;
  if (kind_ == DeviceKind::Gal16V8 || kind_ == DeviceKind::Gal20V8) {
    const V8Layout& layout = kind_ == DeviceKind::Gal16V8 ? gal16v8() : gal20v8();
    // A row whose row-enable fuse is blown off is a product that is never true.
    if (fuses_[static_cast<size_t>(layout.ptdBase + row)] != '1') term.alwaysFalse = true;
  }
  const size_t start = static_cast<size_t>(row) * static_cast<size_t>(width);
  for (int column = 0; column < width && !term.alwaysFalse; column += 2) {
    const bool trueLiteral = fuses_[start + static_cast<size_t>(column)] == '0';
    const bool complement = fuses_[start + static_cast<size_t>(column) + 1] == '0';
    if (!trueLiteral && !complement) continue;
    const int pin = columnPin_[static_cast<size_t>(column)];
    if ((trueLiteral && complement) || pin == 0) {
      // x & !x, or a column that nothing drives in this mode: never true.
      term.alwaysFalse = true;
      break;
    }
    // A 22V10 register feeds back its inverted output: for an active-high cell the
    // column's true literal is the complement of the level the register shows.
    bool inverted = false;
    // Registers are stored as the pin shows them, so the literal has to be turned round for
    // active-high cells. With such a cell on pin 23, a connected true literal in column 2 becomes
    // a negated literal of pin 23, and the complement in column 3 becomes a plain one. An
    // active-low cell needs no change.
    if (kind_ == DeviceKind::Gal22V10 && sense_[static_cast<size_t>(pin)] == Sense::Register) {
      const Cell* c = cell(pin);
      inverted = c != nullptr && c->activeHigh;
    }
    term.literals.push_back({pin, complement != inverted});
  }
  // Literals gathered before the row proved false are dropped, so pinsRead does not report inputs
  // that cannot affect the result.
  if (term.alwaysFalse) term.literals.clear();
  return term;
}

std::optional<Chip> Chip::fromFuses(DeviceKind kind, std::string_view fuses, std::string* error) {
  // The error pointer may be null, in which case the message is dropped and the caller sees just
  // the empty result.
  auto fail = [&](const std::string& text) -> std::optional<Chip> {
    if (error != nullptr) *error = text;
    return std::nullopt;
  };
  if (static_cast<int>(fuses.size()) != fuseCount(kind)) {
    return fail(std::string("a ") + kindName(kind) + " has " + std::to_string(fuseCount(kind)) +
                " fuses, the fuse map " + std::to_string(fuses.size()));
  }
  // Later code compares fuses with either '0' or '1', so a third character would count as
  // connected in one place and as not set in another.
  for (const char c : fuses) {
    if (c != '0' && c != '1') return fail("a fuse map holds only the characters 0 and 1");
  }
  Chip chip;
  chip.kind_ = kind;
  // makeTerm reads this copy, so it must be in place before the first row is decoded, and the chip
  // does not depend on the caller's buffer afterwards.
  chip.fuses_ = std::string(fuses);
  chip.columnPin_.fill(0);
  chip.column_.fill(-1);
  auto at = [&](int fuse) { return fuses[static_cast<size_t>(fuse)] == '1'; };

  if (kind == DeviceKind::Gal20Ra10) {
    chip.decodeAsyncCells();
    return chip;
  }
  if (kind == DeviceKind::Gal22V10) {
    chip.mode_ = Mode::None;
    chip.column_ = columns22();
    for (int k = 0; k < 10; ++k) {
      const Cell22& facts = k22Cells[k];
      Cell c;
      c.pin = facts.pin;
      c.activeHigh = at(k22ModeBase + 2 * k);
      c.kind = at(k22ModeBase + 2 * k + 1) ? Cell::Kind::Combinational : Cell::Kind::Registered;
      chip.cells_.push_back(c);
    }
    chip.signature_ = readSignature(fuses, k22SignatureBase);
  } else {
    const V8Layout& layout = kind == DeviceKind::Gal16V8 ? gal16v8() : gal20v8();
    const bool syn = at(layout.syn);
    const bool ac0 = at(layout.ac0);
    // SYN 1 with AC0 0 is simple, 1 with 1 is complex, and 0 with 1 is registered. This check lets
    // the next line choose registered mode from SYN alone.
    if (!syn && !ac0) return fail("the mode fuses SYN and AC0 are both 0, which selects no mode");
    chip.mode_ = !syn ? Mode::Registered : ac0 ? Mode::Complex : Mode::Simple;
    const size_t modeIndex = chip.mode_ == Mode::Simple ? 0 : chip.mode_ == Mode::Complex ? 1 : 2;
    chip.column_ = layout.column[modeIndex];
    for (int k = 0; k < 8; ++k) {
      Cell c;
      c.pin = layout.lastCell - k;
      c.activeHigh = at(layout.xorBase + k);
      const bool ac1 = at(layout.ac1Base + k);
      if (chip.mode_ == Mode::Simple) {
        // AC1 has a different effect per mode: in simple mode it turns the cell into an input, in
        // registered mode it makes the cell combinational, and in complex mode it is not used.
        c.kind = ac1 ? Cell::Kind::Input : Cell::Kind::Combinational;
      } else if (chip.mode_ == Mode::Registered && !ac1) {
        c.kind = Cell::Kind::Registered;
        c.enableFromOePin = true;
      } else {
        c.kind = Cell::Kind::Combinational;
      }
      chip.cells_.push_back(c);
    }
    chip.signature_ = readSignature(fuses, layout.signatureBase);
  }
  // Inverts the pin-to-column map and fixes what each column senses. The cells must exist by now,
  // because a registered cell feeds back its register even while its output is disabled. Pins
  // without a column keep Sense::None.
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    const int column = chip.column_[static_cast<size_t>(pin)];
    if (column < 0) continue;
    chip.columnPin_[static_cast<size_t>(column)] = pin;
    const Cell* c = chip.cell(pin);
    chip.sense_[static_cast<size_t>(pin)] =
        c != nullptr && c->kind == Cell::Kind::Registered ? Sense::Register : Sense::Pin;
  }
  // The terms, now that every pin's sense is known.
  for (size_t k = 0; k < chip.cells_.size(); ++k) {
    // Holding a reference is possible because no cell is added after this point, so the vector
    // does not move its elements while makeTerm looks cells up.
    Cell& c = chip.cells_[k];
    if (kind == DeviceKind::Gal22V10) {
      const Cell22& facts = k22Cells[k];
      c.enableTerm = chip.makeTerm(facts.enableRow);
      for (int r = 0; r < facts.rows; ++r) c.orTerms.push_back(chip.makeTerm(facts.firstRow + r));
      continue;
    }
    const int first = 8 * static_cast<int>(k);
    if (c.kind == Cell::Kind::Input) continue;
    // Outside simple mode a combinational cell gives its first row to the output enable, leaving
    // seven for the OR. Registered cells and simple-mode outputs use all eight. The cell at index
    // 2 in complex mode has row 16 as its enable and rows 17 to 23 as its sum.
    const bool enableRow = chip.mode_ != Mode::Simple && c.kind == Cell::Kind::Combinational;
    if (enableRow) c.enableTerm = chip.makeTerm(first);
    for (int r = enableRow ? 1 : 0; r < 8; ++r) c.orTerms.push_back(chip.makeTerm(first + r));
  }
  if (kind == DeviceKind::Gal22V10) {
    chip.asyncReset_ = chip.makeTerm(0);
    chip.syncPreset_ = chip.makeTerm(k22Rows - 1);
  }
  return chip;
}

// 0 means there is no such pin. Cells with enableFromOePin are made in registered mode only, so
// their lookups do not hit the unused slot 0.
int Chip::oePin() const {
  if (kind_ == DeviceKind::Gal20Ra10) return 13;
  if (mode_ != Mode::Registered) return 0;
  return kind_ == DeviceKind::Gal16V8 ? gal16v8().oePin : gal20v8().oePin;
}

// Returns null for a pin without a cell, such as a dedicated input. The pointer refers into the
// chip's own list and must not outlive it.
const Cell* Chip::cell(int pin) const {
  for (const Cell& c : cells_) {
    if (c.pin == pin) return &c;
  }
  return nullptr;
}

bool Chip::hasRegisters() const {
  return std::any_of(cells_.begin(), cells_.end(), [](const Cell& c) { return c.kind == Cell::Kind::Registered; });
}

bool Chip::resetLevel(const Cell& c) const {
  // The register's internal output goes low: a 16V8/20V8 shows that high on its pin
  // through the inverting output buffer; a 22V10 shows it as is when active high, as
  // does a 20RA10 (whose active-low cells have no level that both readings agree on).
  if (kind_ == DeviceKind::Gal20Ra10) return false;
  return kind_ == DeviceKind::Gal22V10 ? !c.activeHigh : true;
}

// Starts from all ones, so a term without literals is true in every lane. For pin 2 AND NOT pin 3,
// with low bits 1100 and 1010, the result is 1100 & 0101 = 0100.
Word Chip::evaluateTerm(const Term& term, const PinWords& arrayInputs) {
  if (term.alwaysFalse) return 0;
  Word product = kAll;
  for (const Literal& l : term.literals) {
    const Word v = arrayInputs[static_cast<size_t>(l.pin)];
    product &= l.negated ? ~v : v;
  }
  return product;
}

// Makes a single pass: feedback comes from the inputs given, not from values computed here, so the
// order of the cells does not matter. Input cells are skipped and keep value and enable at 0.
Chip::ArrayResult Chip::evaluateArray(const PinWords& arrayInputs) const {
  ArrayResult result;
  for (const Cell& c : cells_) {
    const size_t p = static_cast<size_t>(c.pin);
    if (c.kind == Cell::Kind::Input) continue;
    Word sum = 0;
    for (const Term& t : c.orTerms) sum |= evaluateTerm(t, arrayInputs);
    // An empty or false sum still gives a definite level: low when active high, high when active
    // low.
    result.value[p] = c.activeHigh ? sum : ~sum;
    if (c.enableTerm) {
      result.enable[p] = evaluateTerm(*c.enableTerm, arrayInputs);
      if (c.enableGatedByOePin) result.enable[p] &= ~arrayInputs[static_cast<size_t>(oePin())];
    } else if (c.enableFromOePin) {
      // The /OE pin is active low, so its level is inverted. It is read from arrayInputs although
      // it has no array column in registered mode, so callers must fill in that entry too.
      result.enable[p] = ~arrayInputs[static_cast<size_t>(oePin())];
    } else {
      result.enable[p] = kAll;
    }
    if (c.clockTerm) result.clock[p] = evaluateTerm(*c.clockTerm, arrayInputs);
    if (c.resetTerm) result.reset[p] = evaluateTerm(*c.resetTerm, arrayInputs);
    if (c.presetTerm) result.preset[p] = evaluateTerm(*c.presetTerm, arrayInputs);
  }
  if (asyncReset_) result.asyncReset = evaluateTerm(*asyncReset_, arrayInputs);
  if (syncPreset_) result.syncPreset = evaluateTerm(*syncPreset_, arrayInputs);
  return result;
}

std::vector<int> Chip::pinsRead(const Term& term) const {
  std::set<int> pins;
  for (const Literal& l : term.literals) pins.insert(l.pin);
  return {pins.begin(), pins.end()};
}

// cellPin is ignored for the asynchronous reset and synchronous preset, which belong to the whole
// chip. The set gives sorted pins without duplicates; a pin without a cell gives an empty list for
// the per-cell functions.
std::vector<int> Chip::pinsRead(int cellPin, Function function) const {
  std::set<int> pins;
  auto add = [&](const Term& t) {
    for (const Literal& l : t.literals) pins.insert(l.pin);
  };
  if (function == Function::AsyncReset || function == Function::SyncPreset) {
    const std::optional<Term>& t = function == Function::AsyncReset ? asyncReset_ : syncPreset_;
    if (t) add(*t);
    return {pins.begin(), pins.end()};
  }
  const Cell* c = cell(cellPin);
  if (c == nullptr) return {};
  if (function == Function::Clock || function == Function::Reset || function == Function::Preset) {
    const std::optional<Term>& t =
        function == Function::Clock ? c->clockTerm : function == Function::Reset ? c->resetTerm : c->presetTerm;
    if (t) add(*t);
    return {pins.begin(), pins.end()};
  }
  if (function == Function::Value) {
    for (const Term& t : c->orTerms) add(t);
  } else if (c->enableTerm) {
    add(*c->enableTerm);
  } else if (c->enableFromOePin) {
    pins.insert(oePin());
  }
  return {pins.begin(), pins.end()};
}

// Applied pin levels start at 0, so a caller must set the inputs in state.levels before
// evaluating.
State Chip::powerUp() const {
  State state;
  // The 20RA10's registers start unknown: nothing says what they hold at power-up.
  if (kind_ != DeviceKind::Gal20Ra10) state.known.fill(kAll);
  for (const Cell& c : cells_) {
    if (c.kind == Cell::Kind::Registered) state.registers[static_cast<size_t>(c.pin)] = resetLevel(c) ? kAll : 0;
  }
  return state;
}

// Works on a local copy of the pin levels and leaves state.levels alone, so a pin whose driver
// turns off falls back to the level applied. The registers in the state do change when a 22V10's
// asynchronous reset is true.
Evaluation Chip::settle(State& state) const {
  if (cellClocks()) return settleAsync(state);
  PinWords pin = state.levels;
  // Each pass lets one more level of feedback through; a chain of cells settles within
  // as many passes as there are cells (and the reset it may cause), a loop that
  // oscillates never does.
  const int passes = 2 * static_cast<int>(cells_.size()) + 4;
  Evaluation e;
  for (int pass = 0; pass < passes; ++pass) {
    PinWords inputs{};
    // A pin with Sense::None passes its level through as well, which is how the /OE pin reaches
    // evaluateArray in registered mode.
    for (int p = 1; p <= kMaxPins; ++p) {
      const size_t i = static_cast<size_t>(p);
      inputs[i] = sense_[i] == Sense::Register ? state.registers[i] : pin[i];
    }
    const ArrayResult r = evaluateArray(inputs);
    Word changed = 0;
    if (kind_ == DeviceKind::Gal22V10 && r.asyncReset != 0) {
      for (const Cell& c : cells_) {
        if (c.kind != Cell::Kind::Registered) continue;
        Word& reg = state.registers[static_cast<size_t>(c.pin)];
        // Works lane by lane: lanes in reset take the reset level and the rest keep theirs. A
        // register that changes counts as a change, since its feedback may alter other terms and
        // needs another pass.
        const Word next = (reg & ~r.asyncReset) | ((resetLevel(c) ? kAll : 0) & r.asyncReset);
        changed |= next ^ reg;
        reg = next;
      }
    }
    PinWords next = state.levels;
    e.driven = {};
    e.value = r.value;
    for (const Cell& c : cells_) {
      const size_t p = static_cast<size_t>(c.pin);
      if (c.kind == Cell::Kind::Input) continue;
      const Word level = c.kind == Cell::Kind::Registered ? state.registers[p] : r.value[p];
      e.driven[p] = r.enable[p];
      // Built from the applied levels rather than the last pass, so a lane that is no longer
      // enabled does not keep a level the chip drove earlier.
      next[p] = (level & r.enable[p]) | (state.levels[p] & ~r.enable[p]);
    }
    for (size_t p = 1; p <= kMaxPins; ++p) changed |= next[p] ^ pin[p];
    pin = next;
    e.asyncReset = r.asyncReset;
    e.syncPreset = r.syncPreset;
    // Overwritten in each pass. It ends as 0 after a stable pass, or holds just the lanes still
    // changing when the passes run out; the other lanes of the same word remain usable.
    e.unsettled = changed;
    if (changed == 0) break;
  }
  e.pin = pin;
  e.known.fill(kAll);
  return e;
}

// The edge is implied by the call: state.levels is not touched, so a term that reads pin 1 sees
// the level the caller applied both before and after.
Evaluation Chip::clock(State& state) const {
  // The 20RA10 has no clock pin: its cells are clocked by their products as they settle.
  if (cellClocks()) return settle(state);
  const Evaluation before = settle(state);
  for (const Cell& c : cells_) {
    if (c.kind != Cell::Kind::Registered) continue;
    const size_t p = static_cast<size_t>(c.pin);
    // Next levels come from the evaluation before the edge, never from registers already loaded in
    // this loop. Two cells that copy each other therefore swap 0 and 1 instead of both ending up
    // with the same value.
    Word next = before.value[p];
    if (kind_ == DeviceKind::Gal22V10) {
      const Word preset = before.syncPreset;
      // Preset gives the opposite of the reset level: high on an active-high pin, low on an
      // active-low one. If the asynchronous reset is also true, the settle that follows overrides
      // it.
      next = (next & ~preset) | ((resetLevel(c) ? 0 : kAll) & preset);
    }
    state.registers[p] = next;
  }
  Evaluation after = settle(state);
  // A lane that was unstable before the edge may have loaded arbitrary values, so it stays marked
  // even if the feedback is stable afterwards.
  after.unsettled |= before.unsettled;
  return after;
}

}  // namespace chipmodel
