#pragma once
// The line-oriented dialect of the other open GAL assemblers (chip name on line 1,
// signature on line 2, the pins as lines of names, equations with "*", "+" and
// "/", a closing DESCRIPTION), read as the equivalent source of ardgal's own
// language. The reader is a pure function from text to text: the existing stages
// compile what it writes, so every fuse map is made by the same fitting code.
//
// The translation keeps every line on its own line number, so a message of a
// later stage names the user's line as it is; columns go back through
// Translation::original. Active-low pins ("/NAME" in the pin lines) are written
// as plain pins whose every use is inverted, as the dialect defines them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dialect {

/// How a suffix of the dialect is built in ardgal's language.
struct SuffixRule {
  const char* suffix;  ///< as written after the ".", upper case ("" for the plain name)
  const char* target;  ///< ardgal's suffix for it ("", ".D", ".OE", ...)
  /// A value equation drives the pin (plain, tristate, registered); at most one per
  /// pin. The others (enable, clock, reset, preset) control a value equation's cell.
  bool value;
  bool registered;  ///< the value goes through the cell's register
  bool tristate;    ///< the value has an enable equation of its own
  int maxTerms;     ///< products allowed on the right side; 0: any number
  bool negatable;   ///< the left side may be written "/NAME.SUFFIX"
  /// For a control: what the pin's value equation must be (registered and/or tristate:
  /// either one will do); both false: anything.
  bool needsRegistered;
  bool needsTristate;
  /// A control every registered value equation of the pin needs (the 20RA10's clock).
  bool neededByRegistered = false;
};

/// An equation of the whole chip (the 22V10's AR and SP): its name is reserved.
struct ChipEquation {
  const char* name;  ///< as written, upper case
  int node;          ///< the node ardgal's language declares for it
  int maxTerms;      ///< products allowed; 0: any number
};

/// A pin with a fixed function of its own that no equation may read.
struct FixedPin {
  int pin;
  const char* role;  ///< what the pin does, for messages ("its preload input /PL")
};

/// What the dialect knows of one chip. A chip is added by one more entry of the table.
struct ChipRule {
  const char* name;            ///< as line 1 writes it ("GAL16V8")
  int pins;                    ///< package pins; GND is at pins / 2, VCC at pins
  int firstOutput;             ///< the pins with an output cell
  int lastOutput;
  std::vector<SuffixRule> suffixes;
  std::vector<ChipEquation> chipEquations;
  std::vector<FixedPin> fixedPins = {};
};

/// The chips the dialect reads, in the order they are tried.
const std::vector<ChipRule>& chipRules();
/// The chip of that name (upper case), or nullptr.
const ChipRule* findChip(std::string_view name);

/// True when the text reads as the dialect: line 1 begins with a chip name of the table,
/// followed by a blank, ";" or the end of the line, and there is no DEVICE statement.
bool isDialectSource(std::string_view text);

/// The first word of line 1 when it looks like a chip of the dialect misspelt: it begins
/// with "GAL" (any case), yet the text is no dialect source and has no DEVICE statement.
/// Empty otherwise. Such a source is read as ardgal's language; a note may say why.
std::string misnamedChip(std::string_view text);

/// A place in a text: line and column counted from 1 (one column per byte); column 0:
/// the line is known, the column is not.
struct Place {
  int line = 0;
  int column = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

/// One error of the dialect, at the place of the original source it concerns.
struct Error {
  Place at;
  std::string text;
};

/// The source of ardgal's language that a dialect source stands for.
struct Translation {
  std::string text;           ///< the equivalent source (line feeds; line N is the source's line N)
  std::vector<Error> errors;  ///< the dialect's own errors; text is incomplete when there are any
  std::string chip;           ///< the chip named on line 1
  /// The signature as written (at most 8 bytes, case kept): what the chip reads back.
  std::string signature;
  /// The pin names as the pin lines write them ("/OE" for an active-low pin), by pin
  /// number; empty for NC, GND and VCC and at index 0.
  std::vector<std::string> pinNames;
  /// The chip's suffixes as the dialect writes them, by the suffix of ardgal's language
  /// each is written as ({".D", ".R"}, {".OE", ".E"}, ...).
  std::vector<std::pair<std::string, std::string>> suffixes;
  bool ok() const { return errors.empty(); }

  /// The place in the original source that a place in text came from. Lines are the same;
  /// a column inside (or right after) a word the reader wrote maps into the word it was
  /// made from; elsewhere the column is 0.
  Place original(Place translated) const;

  /// Where one written word came from (for original()).
  struct Span {
    Place at;          ///< first byte in text
    int length = 0;    ///< bytes in text
    Place from;        ///< first byte in the original
    int fromLength = 0;
  };
  std::vector<Span> spans;  ///< in the order written: by line, then column
};

/// Reads a dialect source (text with line feeds, as a text-mode read gives it).
Translation translate(std::string_view source);

}  // namespace dialect
