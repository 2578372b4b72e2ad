#pragma once
// An oracle for the tests: the GAL16V8, GAL20V8, GAL22V10 and GAL20RA10 decoded from
// their fuse maps by the chips' facts alone (mode fuses, cell fuses, polarity fuses,
// enable, clock, reset and preset rows, the column of each pin per mode), a reader of a source's equations of its own, and
// the comparison of the two by what the chip's pins can show. It shares no code with
// the compiler, the chip model or the proof, so that the tests of each can hold it up
// against an independent reading of the same facts. Slow and plain on purpose: the
// inputs are bit masks of pin levels, every function is enumerated.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace support::oracle {

enum class Device { Gal16V8, Gal20V8, Gal22V10, Gal20Ra10 };

/// The chip a source's DEVICE name stands for (GAL16V8, ATF22V10C, ...), any case.
std::optional<Device> deviceNamed(const std::string& name);
int fuseCount(Device device);
int packagePins(Device device);
const char* deviceName(Device device);

/// The 16V8/20V8 mode; the 22V10 and the 20RA10 have none.
enum class Mode { Simple, Complex, Registered, None };

/// The true-literal column of a pin in a mode, -1 where the pin is no input (the 22V10
/// and the 20RA10 take Mode::None).
int columnOf(Device device, Mode mode, int pin);
/// Lowest and highest macrocell pin.
int firstCellPin(Device device);
int lastCellPin(Device device);
/// The first fuse of a macrocell pin's OR rows (on the 16V8/20V8 its first row), their
/// number, the first fuse of its enable row (-1: the 16V8/20V8's first row, by mode),
/// and its polarity fuse.
struct CellFacts {
  int firstFuse = 0;
  int rows = 0;
  int enableFuse = -1;
  int polarityFuse = 0;
};
CellFacts cellFacts(Device device, int pin);

// ---- JEDEC files ----

struct Jedec {
  std::string fuses;  ///< '0' / '1' per fuse number
  std::string error;  ///< empty when the file is well formed and both checksums hold
};
/// Reads a file in the strict form this program writes (STX, QF, one L0 list, C, ETX,
/// the transmission checksum).
Jedec parseJedec(const std::string& file);
/// A minimal file of the fuses in that form, LF line ends.
std::string jedecFile(const std::string& fuses);

// ---- the decoded chip ----

/// Pin levels: bit p is the level of pin p (bit 0 unused).
using Levels = uint32_t;

/// One AND-array row: never true, or true when the pins of `high` are high and those of
/// `low` are low.
struct Row {
  bool never = false;
  Levels high = 0;
  Levels low = 0;
  bool operator==(const Row&) const = default;
  bool eval(Levels x) const { return !never && (x & high) == high && (x & low) == 0; }
  Levels reads() const { return never ? 0 : high | low; }
};

struct Cell {
  enum class Kind { Input, Combinational, Registered };
  /// RowWithOePin: the row while the /OE pin is low (every 20RA10 cell).
  enum class Enable { Always, Row, OePin, RowWithOePin };
  Kind kind = Kind::Input;
  bool activeHigh = false;
  std::vector<Row> orRows;
  Enable enable = Enable::Always;
  Row oeRow;  ///< Enable::Row and RowWithOePin
  /// A registered 20RA10 cell's own clock, reset and preset rows.
  std::optional<Row> clock, reset, preset;
  bool operator==(const Cell&) const = default;
};

struct Decoded {
  Device device = Device::Gal16V8;
  Mode mode = Mode::None;
  std::map<int, Cell> cells;  ///< by pin
  Levels columns = 0;         ///< pins that have a column in this mode
  std::optional<Row> reset;   ///< 22V10 row 0
  std::optional<Row> preset;  ///< 22V10 row 131
  std::string signature;      ///< the signature bytes up to the first 0
  int oePin = 0;              ///< the /OE pin of the 16V8/20V8 registered mode and of the 20RA10, else 0

  /// The cell's output level (combinational) or the level its pin shows after the next
  /// clock (registered), at the levels x; whether the cell drives its pin.
  bool value(int pin, Levels x) const;
  bool enabled(int pin, Levels x) const;
  /// Pins the cell's value or its enable reads.
  Levels valueReads(int pin) const;
  Levels enableReads(int pin) const;
};

/// The chip of a fuse map of the device's fuse count; the 16V8/20V8 mode fuses
/// SYN = AC0 = 0 select no mode (nothing returned). A 20RA10 cell is registered unless
/// its reset and preset rows are both all '1' (the register's bypass).
std::optional<Decoded> decode(Device device, const std::string& fuses);

// ---- the source's equations, read independently of the compiler ----

struct Expr {
  enum class Kind { Literal, Constant, Not, And, Or };
  Kind kind = Kind::Literal;
  int pin = 0;
  bool value = false;
  std::unique_ptr<Expr> a, b;
};

struct Equation {
  std::string target;  ///< the pin's name, upper case
  std::string suffix;  ///< "", "D", "OE"
  int pin = 0;
  bool negated = false;
  std::unique_ptr<Expr> rhs;
};

struct Source {
  std::string device;
  std::string signature;
  std::map<std::string, int> pins;
  std::vector<Equation> equations;
  std::string error;  ///< what the reader could not read; empty when all went well
};

/// Reads DEVICE, SIGNATURE, PIN / NODE declarations and equations with & | ! ( ),
/// VCC and GND, X.Q for X.
Source readSource(const std::string& text);
bool eval(const Expr& e, Levels x);
Levels pinsOf(const Expr& e);

/// Calls visit for every value of the pins of mask (the other pins low).
template <typename Visit>
void forEachLevels(Levels mask, Visit&& visit) {
  Levels x = 0;
  do {
    visit(x);
    x = (x - mask) & mask;
  } while (x != 0);
}

/// Compares a decoded chip with a source by what its pins can show, every pin of a
/// function's inputs taken as free: an output's enable everywhere and its value where
/// it is enabled; a register's next level where neither the reset nor the preset acts
/// (22V10), and its level after reset by the equation's sign; the reset and preset
/// everywhere; a pin the source reads and no equation drives must be an input (never
/// driven, its column carrying the pin). Cells the source neither drives nor reads may
/// do anything. Returns why a pin can tell them apart, empty when none can.
///
/// On the 20RA10 a cell's enable, clock, reset and preset rows are compared with its
/// .OE, .CK, .RS and .PR equations everywhere (no .OE: always enabled; no .CK, .RS or
/// .PR: never active), the /OE pin being the chip's own; a register's next level where
/// its reset and preset do not act alone (clocked in, or passed through while both act);
/// a register whose .RS and .PR are both always true as the combinational cell the chip
/// makes of it. Its level after a reset or preset is not compared: which side of the
/// register the polarity fuse stands on is not known.
///
/// An object remembers the results for the functions it has seen, so that many
/// single-fuse changes of one design compare only what each changes.
class Comparison {
 public:
  explicit Comparison(const Source& source);
  std::string difference(const Decoded& chip);

 private:
  std::string compareFunction(const std::string& key, Levels reads, const std::function<std::string(Levels)>& at);
  std::string asyncDifference(const Decoded& chip);
  const Source& source_;
  std::map<std::string, std::string> memo_;
};

}  // namespace support::oracle
