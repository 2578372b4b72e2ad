#pragma once
// A model of a programmed GAL16V8, GAL20V8, GAL22V10 or GAL20RA10, built from nothing but the
// fuse map and the chips' own data (mode fuses, cell fuses, polarity fuses, the
// rows of each cell, the column of each pin per mode). It evaluates what the
// burned chip does, so that a fuse map can be checked against a design without
// trusting the code that assembled it.
//
// Evaluation is bit-parallel: every value is a 64-bit word, one input
// combination per bit ("lane"), so one call evaluates 64 combinations.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chipmodel {

using Word = uint64_t;
constexpr int kMaxPins = 24;
using PinWords = std::array<Word, kMaxPins + 1>;  // indexed by pin number, [0] unused

enum class DeviceKind { Gal16V8, Gal20V8, Gal22V10, Gal20Ra10 };
/// Every kind the model knows, in the order messages list them.
inline constexpr DeviceKind kKnownKinds[] = {DeviceKind::Gal16V8, DeviceKind::Gal20V8, DeviceKind::Gal22V10,
                                             DeviceKind::Gal20Ra10};

/// The kind from a JEDEC fuse count: 2194, 2706, 5892 or 3274.
std::optional<DeviceKind> kindFromFuseCount(int fuseCount);
/// The kind from a name users write (GAL16V8, ATF16V8B, GAL22V10D, ...), any case.
std::optional<DeviceKind> kindFromName(std::string_view name);
int fuseCount(DeviceKind kind);
int packagePins(DeviceKind kind);
int groundPin(DeviceKind kind);
int supplyPin(DeviceKind kind);
const char* kindName(DeviceKind kind);

/// Operating mode of the 16V8/20V8 (SYN, AC0); the 22V10 (per cell S1) and the 20RA10
/// (per cell bypass) have none.
enum class Mode { Simple, Complex, Registered, None };

/// What the AND array sees of a pin in its column: the level on the pin, or the
/// register of the pin's cell (a registered cell's feedback, whatever the pin does).
enum class Sense { None, Pin, Register };

/// One literal of a product term: the array input of `pin` (see Sense), complemented or not.
struct Literal {
  int pin = 0;
  bool negated = false;
  bool operator==(const Literal&) const = default;
};

/// A product-term row as burned: always false (a disabled row, or one holding both
/// literals of a column), else the AND of its literals (none: always true).
struct Term {
  int row = -1;  // AND-array row number
  bool alwaysFalse = false;
  std::vector<Literal> literals;
};

struct Cell {
  enum class Kind { Input, Combinational, Registered };
  int pin = 0;
  Kind kind = Kind::Input;
  bool activeHigh = false;          // polarity (XOR / S0) fuse
  std::vector<Term> orTerms;        // the OR of these, then the polarity
  std::optional<Term> enableTerm;   // none: always enabled (simple mode) or the /OE pin
  bool enableFromOePin = false;     // 16V8/20V8 registered cell: enabled while the /OE pin is low
  // 20RA10: every cell's enable term is ANDed with the /OE pin (pin 13) low, and a
  // registered cell has its own clock (rising edge of the product), reset and preset.
  // A cell whose reset and preset are both always true is combinational (the bypass).
  bool enableGatedByOePin = false;
  std::optional<Term> clockTerm, resetTerm, presetTerm;
};

/// The values one evaluation gives, per lane.
struct Evaluation {
  PinWords pin{};      // the settled level of every pin (driven, else the level applied)
  PinWords driven{};   // lanes where the chip drives the pin (else the pin is Z)
  PinWords value{};    // per cell pin: the cell's output level (combinational) or next
                       // register level (registered), whether or not it is enabled
  Word asyncReset = 0;  // 22V10 row 0
  Word syncPreset = 0;  // 22V10 row 131
  Word unsettled = 0;   // lanes whose combinational feedback did not settle
  // Lanes where pin[p] and driven[p] are known. Always all lanes but on the 20RA10, whose
  // registers start in a state nobody knows and whose level after a reset or preset
  // depends on where the polarity stands (before or after the register) on an active-low cell.
  PinWords known{};
};

/// Register state: per registered cell pin, the level the register shows on its
/// pin when enabled.
struct State {
  PinWords levels{};     // applied pin levels (used where the chip does not drive)
  PinWords registers{};  // per registered cell pin
  PinWords known{};      // lanes where registers[p] is known (20RA10; all lanes elsewhere)
  // 20RA10: each cell's clock product and D input (value, known lanes) as last seen, so
  // that a rising clock product takes the D from before its edge.
  PinWords clockOne{}, clockZero{}, valueOne{}, valueZero{};
  // 20RA10: each cell pin as the last settle left it (level, known lanes, driven lanes), so
  // that the next settle starts from the levels the cells drive.
  PinWords pinOne{}, pinZero{}, pinDriven{};
  bool primed = false;   // false until the first settle has seen the clocks
};

class Chip {
 public:
  /// Builds the model from '0'/'1' fuse characters; the count must be the kind's.
  /// On failure returns nothing and sets *error to a message.
  static std::optional<Chip> fromFuses(DeviceKind kind, std::string_view fuses, std::string* error);

  DeviceKind kind() const { return kind_; }
  Mode mode() const { return mode_; }
  int pins() const { return packagePins(kind_); }
  int clockPin() const { return 1; }
  /// The /OE pin of the 16V8/20V8 in registered mode, else 0.
  int oePin() const;
  const std::vector<Cell>& cells() const { return cells_; }
  const Cell* cell(int pin) const;
  /// What the array reads in the column of the pin in this chip's mode.
  Sense sense(int pin) const { return pin >= 1 && pin <= kMaxPins ? sense_[static_cast<size_t>(pin)] : Sense::None; }
  const std::optional<Term>& asyncResetTerm() const { return asyncReset_; }
  const std::optional<Term>& syncPresetTerm() const { return syncPreset_; }
  bool hasRegisters() const;
  /// The eight signature bytes.
  std::array<uint8_t, 8> signature() const { return signature_; }

  // ---- the array alone: every array input given directly ----

  /// Evaluates the cells with the array inputs given per pin: for a pin of Sense::Pin
  /// its level, for Sense::Register its register level, and for the /OE pin of the
  /// registered mode its level. This is what a prover needs: each function over its
  /// own inputs, feedback as free variables.
  struct ArrayResult {
    PinWords value{};   // per cell pin: output level, or next register level (before SP)
    PinWords enable{};  // per cell pin: its enable term (the /OE pin for 16V8/20V8 registered)
    Word asyncReset = 0;
    Word syncPreset = 0;
    PinWords clock{}, reset{}, preset{};  // 20RA10: per registered cell pin
  };
  ArrayResult evaluateArray(const PinWords& arrayInputs) const;
  static Word evaluateTerm(const Term& term, const PinWords& arrayInputs);

  /// The pins whose array inputs a function reads (sorted, each once).
  enum class Function { Value, Enable, AsyncReset, SyncPreset, Clock, Reset, Preset };
  std::vector<int> pinsRead(int cellPin, Function function) const;
  std::vector<int> pinsRead(const Term& term) const;

  // ---- the chip with its feedback ----

  /// Registers as they are at power-up: every internal register low, which shows
  /// high on a 16V8/20V8 pin, and on a 22V10 pin low when active high, high when active low.
  State powerUp() const;
  /// Settles combinational feedback for the given state (the 22V10 asynchronous
  /// reset acts on the registers of the lanes where it is true; the 20RA10's cells are
  /// clocked, reset and preset as their products rise and hold, until nothing changes).
  Evaluation settle(State& state) const;
  /// True for the 20RA10: no clock pin, each cell clocked by its own product in settle().
  bool cellClocks() const { return kind_ == DeviceKind::Gal20Ra10; }
  /// A rising clock edge: registers take their next value (SP, then AR, on the 22V10);
  /// returns the evaluation after the edge, settled.
  Evaluation clock(State& state) const;

  /// The register level AR gives a cell, and SP (22V10).
  bool resetLevel(const Cell& c) const;

 private:
  Term makeTerm(int row) const;
  void decodeAsyncCells();
  Evaluation settleAsync(State& state) const;

  DeviceKind kind_ = DeviceKind::Gal16V8;
  Mode mode_ = Mode::None;
  std::string fuses_;
  std::vector<Cell> cells_;
  std::array<Sense, kMaxPins + 1> sense_{};
  std::array<int, kMaxPins + 1> column_{};   // true-literal column per pin, -1 none
  std::array<int, 64> columnPin_{};          // pin per true-literal column, 0 none
  std::optional<Term> asyncReset_, syncPreset_;
  std::array<uint8_t, 8> signature_{};
};

/// The word of enumeration variable `variable` in the `index`-th word of an
/// enumeration of all its values: variables 0-5 vary inside a word, the others
/// from word to word.
Word enumerationWord(int variable, uint64_t index);

}  // namespace chipmodel
