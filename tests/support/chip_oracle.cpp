// The oracle: the chips' facts, the decoder, the source reader and the comparison.

#include "support/chip_oracle.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <tuple>

namespace support::oracle {

namespace {

// The 16V8 and 20V8, as their data sheets give them.
struct V8 {
  // The chip tables fill these fields by position, so a field moved here must move in both tables
  // as well.
  int pins;
  int fuses;
  int columns;
  int firstCell;  // lowest macrocell pin; cell index 0 is the highest pin
  int lastCell;
  int xorBase;
  int signatureBase;
  // One fuse per cell from here, cell index 0 first, as at xorBase; decode reads it together with
  // the mode to settle what the cell is.
  int ac1Base;
  // One fuse per array row, 64 in all: row r of cell index k has its fuse at ptdBase + 8k + r.
  int ptdBase;
  // syn and ac0 are fuse numbers, not fuse values; decode looks the values up and derives the mode
  // from them.
  int syn;
  int ac0;
  int oePin;
  // True-literal column of each pin per mode (simple, complex, registered).
  std::map<int, int> column[3];
};

// The fuse numbers follow from one another: 64 rows of 32 columns end at 2048, then come 8
// polarity fuses, 64 of signature, 8 AC1, 64 row fuses, SYN and AC0, which makes 2194. Each mode
// leaves out two pins: 15 and 16 in simple, 12 and 19 in complex, 1 and 11 in registered mode.
const V8& gal16v8() {
  static const V8 chip{
      20, 2194, 32, 12, 19, 2048, 2056, 2120, 2128, 2192, 2193, 11,
      {{{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
        {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10}, {19, 6}},
       {{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
        {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}},
       {{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {12, 30}, {13, 26},
        {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}, {19, 2}}}};
  return chip;
}

// The same layout as the 16V8 with 40 columns, so the array ends at 64 x 40 = 2560. The pins
// without a column are 18 and 19 in simple, 15 and 22 in complex, 1 and 13 in registered mode.
const V8& gal20v8() {
  static const V8 chip{
      24, 2706, 40, 15, 22, 2560, 2568, 2632, 2640, 2704, 2705, 13,
      {{{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {13, 38}, {14, 34}, {15, 30}, {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10}, {23, 6}},
       {{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {13, 38}, {14, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {23, 6}},
       {{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {14, 38}, {15, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6}, {23, 2}}}};
  return chip;
}

// Any device but the 20V8 gets the 16V8 facts, so callers must deal with the 22V10 and the 20RA10
// first.
const V8& v8(Device device) { return device == Device::Gal20V8 ? gal20v8() : gal16v8(); }
const std::map<int, int>& columnsRa10() { return gal20v8().column[static_cast<int>(Mode::Registered)]; }

// The GAL22V10: an AND array of 132 rows x 44 columns, row 0 the asynchronous reset,
// row 131 the synchronous preset; cell k = 23 - pin has an enable row, then its OR
// rows, S0 at 5808 + 2k ('1' active high) and S1 at 5809 + 2k ('0' registered).
constexpr int k22Fuses = 5892;
// 132 rows x 44 columns = 5808 fuses, which is where the S0/S1 pairs begin.
constexpr int k22Columns = 44;
constexpr int k22Rows = 132;
const std::map<int, int>& columns22() {
  static const std::map<int, int> table = {
      {1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
      {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
      {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}};
  return table;
}
// Enable row and number of OR rows, pin 23 first.
constexpr int kEnableRow22[10] = {1, 10, 21, 34, 49, 66, 83, 98, 111, 122};
// The two tables depend on each other: each enable row is the previous one plus its OR rows plus
// 1, as in 1 + 8 + 1 = 10 and 10 + 10 + 1 = 21. The last cell ends at 122 + 8 = 130, just before
// the preset row 131.
constexpr int kOrRows22[10] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};

// The GAL20RA10: an AND array of 80 rows x 40 columns; cell k = 23 - pin owns rows 8k to
// 8k + 7: its enable (ANDed with the /OE pin 13 low), clock, reset and preset rows, then
// 4 OR rows. Polarity fuse 3200 + k ('1' active high), signature at 3210. The columns are
// the 20V8's registered-mode columns; a cell pin's column carries the pin, registered or
// not. No fuse chooses registered or combinational: the register is bypassed while its
// reset and preset products are both true, so a cell whose two rows are all '1' is
// combinational.
constexpr int kRa10Fuses = 3274;
constexpr int kRa10Columns = 40;
constexpr int kRa10RowsPerCell = 8;
constexpr int kRa10Polarity = 3200;
constexpr int kRa10Signature = 3210;
constexpr int kRa10OePin = 13;

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // Text of nothing but white space has to leave here, since the length below is computed from a
  // valid start.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A pin outside 1 to 31 gives the empty mask, so an oePin of 0 stands for no pin and the shift
// stays in range.
Levels bit(int pin) { return pin >= 1 && pin < 32 ? Levels{1} << pin : 0; }

// One row of the array: its fuses, columns wide from fuse `first`; the pin of each true
// column; the columns that carry the inverse of their pin.
Row decodeRow(const std::string& fuses, size_t first, int width, const std::map<int, int>& columnPin,
              Levels inverted) {
  Row row;
  for (int c = 0; c < width; c += 2) {
    // A '0' fuse connects the literal to the product; a '1' leaves it out. A row of all '1'
    // therefore ends with no literal and is true at any levels.
    const bool trueLiteral = fuses[first + static_cast<size_t>(c)] == '0';
    const bool complement = fuses[first + static_cast<size_t>(c) + 1] == '0';
    if (!trueLiteral && !complement) continue;
    const auto pin = columnPin.find(c);
    // A pin ANDed with its own complement can't be true, and no later literal can change that, so
    // the whole row is given up at once. A column without a pin is treated the same way.
    if ((trueLiteral && complement) || pin == columnPin.end()) return Row{true, 0, 0};
    // An inverted column swaps the two literals. With pin 23 of a 22V10 inverted, a '0' at column
    // 2 asks for the pin low and a '0' at column 3 asks for it high.
    const bool wantsHigh = trueLiteral != ((inverted & bit(pin->second)) != 0);
    (wantsHigh ? row.high : row.low) |= bit(pin->second);
  }
  return row;
}

// Each of the 8 bytes is stored most significant bit first, so 01000001 reads as 65, 'A'. Zero
// bytes are dropped wherever they stand, which removes padding from the text.
std::string readSignature(const std::string& fuses, int base) {
  std::string text;
  for (int k = 0; k < 8; ++k) {
    int byte = 0;
    for (int b = 0; b < 8; ++b) byte = byte * 2 + (fuses[static_cast<size_t>(base + 8 * k + b)] == '1');
    if (byte != 0) text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

// The match is exact after trimming and upper-casing, so " gal16v8d " is found but an unlisted
// suffix gives nullopt. The listed variants share one fuse map per device.
std::optional<Device> deviceNamed(const std::string& name) {
  const std::string n = upper(trim(name));
  for (const char* v : {"GAL16V8", "GAL16V8A", "GAL16V8B", "GAL16V8D", "ATF16V8B", "ATF16V8C"})
    if (n == v) return Device::Gal16V8;
  for (const char* v : {"GAL20V8", "GAL20V8A", "GAL20V8B", "ATF20V8B"})
    if (n == v) return Device::Gal20V8;
  for (const char* v : {"GAL22V10", "GAL22V10B", "GAL22V10D", "ATF22V10B", "ATF22V10C"})
    if (n == v) return Device::Gal22V10;
  if (n == "GAL20RA10") return Device::Gal20Ra10;
  return std::nullopt;
}

// The 22V10 and 20RA10 are answered before v8() is asked, because v8() would hand back the 16V8
// for them.
int fuseCount(Device device) {
  if (device == Device::Gal22V10) return k22Fuses;
  if (device == Device::Gal20Ra10) return kRa10Fuses;
  return v8(device).fuses;
}
int packagePins(Device device) { return device == Device::Gal16V8 ? 20 : 24; }
const char* deviceName(Device device) {
  switch (device) {
    case Device::Gal16V8: return "GAL16V8";
    case Device::Gal20V8: return "GAL20V8";
    case Device::Gal22V10: return "GAL22V10";
    case Device::Gal20Ra10: return "GAL20RA10";
  }
  return "";
}

// Returns -1 when the pin has no column. The mode matters only for the V8 chips: on a 16V8, pin 15
// gives -1 in simple mode but 18 in complex mode.
int columnOf(Device device, Mode mode, int pin) {
  const std::map<int, int>* table = nullptr;
  if (device == Device::Gal22V10) {
    table = &columns22();
  } else if (device == Device::Gal20Ra10) {
    table = &columnsRa10();
  } else if (mode != Mode::None) {
    // The mode's integer value is the table index, so the enumerators must keep the order simple,
    // complex, registered; None is kept out above.
    table = &v8(device).column[static_cast<int>(mode)];
  }
  if (table == nullptr) return -1;
  const auto found = table->find(pin);
  return found == table->end() ? -1 : found->second;
}

int firstCellPin(Device device) {
  return device == Device::Gal22V10 || device == Device::Gal20Ra10 ? 14 : v8(device).firstCell;
}
int lastCellPin(Device device) {
  return device == Device::Gal22V10 || device == Device::Gal20Ra10 ? 23 : v8(device).lastCell;
}

// The result holds the first OR fuse, the number of OR rows, the enable row's first fuse and the
// polarity fuse. The pin must lie between firstCellPin and lastCellPin, since it is turned into a
// table index unchecked.
CellFacts cellFacts(Device device, int pin) {
  if (device == Device::Gal20Ra10) {
    const int k = 23 - pin;
    const int first = kRa10RowsPerCell * k * kRa10Columns;
    // Four control rows come before the OR rows. For pin 22, k = 1: the cell starts at fuse 320,
    // its OR rows at 480, and its polarity is fuse 3201.
    return {first + 4 * kRa10Columns, 4, first, kRa10Polarity + k};
  }
  if (device == Device::Gal22V10) {
    const int k = 23 - pin;
    // For pin 21, k = 2: the enable row 21 starts at fuse 924, 12 OR rows start at 968, and the
    // polarity is fuse 5812.
    return {(kEnableRow22[k] + 1) * k22Columns, kOrRows22[k], kEnableRow22[k] * k22Columns, 5808 + 2 * k};
  }
  const V8& chip = v8(device);
  const int k = chip.lastCell - pin;
  // The -1 says that no row is always the enable. Whether the first of the 8 rows is an enable row
  // depends on the mode and AC1, as decode shows, so a caller has to allow for it.
  return {8 * k * chip.columns, 8, -1, chip.xorBase + k};
}

// ---- JEDEC ----

Jedec parseJedec(const std::string& file) {
  Jedec j;
  const size_t etx = file.find('\x03');
  if (file.empty() || file[0] != '\x02' || etx == std::string::npos) return {"", "no STX / ETX"};
  unsigned transmission = 0;
  // The transmission checksum covers every character from STX to ETX, both included, and keeps the
  // low 16 bits.
  for (size_t i = 0; i <= etx; ++i) transmission += static_cast<unsigned char>(file[i]);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X\r\n", transmission & 0xFFFF);
  // The comparison is exact: four upper-case hex digits, CR, LF and the closing 0x1A, with nothing
  // after them.
  if (file.substr(etx + 1) != std::string(expected) + "\x1a") return {"", "bad transmission checksum or end"};
  const std::string body = file.substr(1, etx - 1);
  const size_t qf = body.find("*QF");
  const size_t l0 = body.find("*L0 ");
  const size_t c = body.find("*C");
  // The QF field must open the body, directly after STX, which is why its position is compared
  // with 0 and not just with npos.
  if (qf != 0 || l0 == std::string::npos || c == std::string::npos) return {"", "fields missing"};
  const int count = std::stoi(body.substr(3, l0 - 3));
  for (size_t i = l0 + 4; i < c; ++i) {
    // Characters other than '0' and '1' are passed over, so line breaks or spaces between fuses do
    // no harm.
    if (body[i] == '0' || body[i] == '1') j.fuses += body[i];
  }
  if (static_cast<int>(j.fuses.size()) != count) return {"", "fuse count differs from QF"};
  unsigned sum = 0;
  for (int n = 0; n < count; n += 8) {
    unsigned byte = 0;
    // The fuse checksum packs fuses least significant bit first, the opposite of the signature,
    // and a short last byte is filled with zeros. Fuses "1000000011" give 1 + 3 = 4, hence
    // *C0004*.
    for (int b = 0; b < 8 && n + b < count; ++b) byte |= (j.fuses[static_cast<size_t>(n + b)] == '1' ? 1u : 0u) << b;
    sum += byte;
  }
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "*C%04X*", sum & 0xFFFF);
  // Comparing the whole rest of the body also requires the checksum to be the last field before
  // ETX.
  if (body.substr(c) != checksum) return {"", "bad fuse checksum " + body.substr(c)};
  return j;
}

// Writes just the layout parseJedec accepts, with the same field order, both checksums and the
// same ending, so a change to either function must be made in the other.
std::string jedecFile(const std::string& fuses) {
  unsigned sum = 0;
  for (size_t n = 0; n < fuses.size(); n += 8) {
    unsigned byte = 0;
    for (size_t b = 0; b < 8 && n + b < fuses.size(); ++b) byte |= (fuses[n + b] == '1' ? 1u : 0u) << b;
    sum += byte;
  }
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "*C%04X*", sum & 0xFFFF);
  std::string file = "\x02*QF" + std::to_string(fuses.size()) + "*L0 " + fuses + checksum + "\x03";
  unsigned transmission = 0;
  // STX and ETX are already in the text at this point, so they are counted, as parseJedec expects;
  // the tail is added afterwards and is not.
  for (const char c : file) transmission += static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "%04X\r\n", transmission & 0xFFFF);
  return file + tail + "\x1a";
}

// ---- the decoded chip ----

bool Decoded::value(int pin, Levels x) const {
  const auto found = cells.find(pin);
  if (found == cells.end() || found->second.kind == Cell::Kind::Input) return false;
  bool any = false;
  for (const Row& row : found->second.orRows) any = any || row.eval(x);
  return found->second.activeHigh ? any : !any;
}

bool Decoded::enabled(int pin, Levels x) const {
  const auto found = cells.find(pin);
  if (found == cells.end() || found->second.kind == Cell::Kind::Input) return false;
  switch (found->second.enable) {
    case Cell::Enable::Always: return true;
    case Cell::Enable::Row: return found->second.oeRow.eval(x);
    // The output enable pin is active low: the cell drives while that pin is 0.
    case Cell::Enable::OePin: return (x & bit(oePin)) == 0;
    case Cell::Enable::RowWithOePin: return found->second.oeRow.eval(x) && (x & bit(oePin)) == 0;
  }
  return false;
}

// The pins value() depends on, so that a comparison can run through their levels; a pin left out
// here would be a difference never tried.
Levels Decoded::valueReads(int pin) const {
  const auto found = cells.find(pin);
  Levels reads = 0;
  if (found != cells.end())
    for (const Row& row : found->second.orRows) reads |= row.reads();
  return reads;
}

// Must name every pin enabled() looks at for the same kind of enable, so the two functions have to
// be changed together.
Levels Decoded::enableReads(int pin) const {
  const auto found = cells.find(pin);
  if (found == cells.end()) return 0;
  if (found->second.enable == Cell::Enable::Row) return found->second.oeRow.reads();
  if (found->second.enable == Cell::Enable::OePin) return bit(oePin);
  if (found->second.enable == Cell::Enable::RowWithOePin) return found->second.oeRow.reads() | bit(oePin);
  return 0;
}

namespace {

// Relies on decode having checked the fuse count, since it indexes fuses by fixed numbers.
Decoded decodeRa10(const std::string& fuses) {
  Decoded d;
  d.device = Device::Gal20Ra10;
  d.oePin = kRa10OePin;
  std::map<int, int> columnPin;
  for (const auto& [pin, column] : columnsRa10()) {
    // The tables go from pin to column, but decoding a row needs the pin of a column, so the map
    // is turned round.
    columnPin[column] = pin;
    d.columns |= bit(pin);
  }
  auto row = [&](int r) { return decodeRow(fuses, static_cast<size_t>(r * kRa10Columns), kRa10Columns, columnPin, 0); };
  // Compares the raw fuses, since a row counts as unused for bypassing the register only when
  // every one of its 40 fuses is '1'.
  auto allOnes = [&](int r) {
    return fuses.compare(static_cast<size_t>(r * kRa10Columns), kRa10Columns, std::string(kRa10Columns, '1')) == 0;
  };
  for (int k = 0; k < 10; ++k) {
    const int first = kRa10RowsPerCell * k;
    Cell cell;
    cell.activeHigh = fuses[static_cast<size_t>(kRa10Polarity + k)] == '1';
    cell.enable = Cell::Enable::RowWithOePin;
    cell.oeRow = row(first);
    for (int r = 4; r < kRa10RowsPerCell; ++r) cell.orRows.push_back(row(first + r));
    // Clock, reset and preset are filled in for registered cells only, so they may be dereferenced
    // only after the kind has been checked, as asyncDifference does.
    if (allOnes(first + 2) && allOnes(first + 3)) {
      cell.kind = Cell::Kind::Combinational;
    } else {
      cell.kind = Cell::Kind::Registered;
      cell.clock = row(first + 1);
      cell.reset = row(first + 2);
      cell.preset = row(first + 3);
    }
    d.cells[23 - k] = cell;
  }
  d.signature = readSignature(fuses, kRa10Signature);
  return d;
}

}  // namespace

std::optional<Decoded> decode(Device device, const std::string& fuses) {
  // Every fuse number used below is valid only for a map of exactly this size.
  if (static_cast<int>(fuses.size()) != fuseCount(device)) return std::nullopt;
  if (device == Device::Gal20Ra10) return decodeRa10(fuses);
  Decoded d;
  d.device = device;
  if (device == Device::Gal22V10) {
    std::map<int, int> columnPin;
    for (const auto& [pin, column] : columns22()) {
      columnPin[column] = pin;
      d.columns |= bit(pin);
    }
    // A registered cell feeds back the register's inverted output, so when it is active
    // high its pin's value is in the complement column.
    Levels inverted = 0;
    for (int k = 0; k < 10; ++k) {
      const bool activeHigh = fuses[static_cast<size_t>(5808 + 2 * k)] == '1';
      const bool registered = fuses[static_cast<size_t>(5809 + 2 * k)] == '0';
      if (registered && activeHigh) inverted |= bit(23 - k);
    }
    auto row = [&](int r) {
      return decodeRow(fuses, static_cast<size_t>(r * k22Columns), k22Columns, columnPin, inverted);
    };
    for (int k = 0; k < 10; ++k) {
      Cell cell;
      cell.activeHigh = fuses[static_cast<size_t>(5808 + 2 * k)] == '1';
      cell.kind = fuses[static_cast<size_t>(5809 + 2 * k)] == '0' ? Cell::Kind::Registered : Cell::Kind::Combinational;
      cell.enable = Cell::Enable::Row;
      cell.oeRow = row(kEnableRow22[k]);
      for (int r = 0; r < kOrRows22[k]; ++r) cell.orRows.push_back(row(kEnableRow22[k] + 1 + r));
      d.cells[23 - k] = cell;
    }
    d.reset = row(0);
    d.preset = row(k22Rows - 1);
    // The signature follows the ten S0/S1 pairs: 5808 + 2 x 10 = 5828, and its 64 fuses end the
    // map at 5892.
    d.signature = readSignature(fuses, 5828);
    return d;
  }
  const V8& chip = v8(device);
  const bool syn = fuses[static_cast<size_t>(chip.syn)] == '1';
  const bool ac0 = fuses[static_cast<size_t>(chip.ac0)] == '1';
  // SYN and AC0 both '0' choose no mode this decoder knows. SYN '0' with AC0 '1' is registered,
  // both '1' is complex, and SYN '1' with AC0 '0' is simple.
  if (!syn && !ac0) return std::nullopt;
  d.mode = !syn ? Mode::Registered : ac0 ? Mode::Complex : Mode::Simple;
  d.oePin = d.mode == Mode::Registered ? chip.oePin : 0;
  std::map<int, int> columnPin;
  // The mode has to be known first, because the same column belongs to different pins in different
  // modes: column 2 of a 16V8 is pin 1 in simple mode and pin 19 in registered mode.
  for (const auto& [pin, column] : chip.column[static_cast<int>(d.mode)]) {
    columnPin[column] = pin;
    d.columns |= bit(pin);
  }
  d.signature = readSignature(fuses, chip.signatureBase);
  for (int index = 0; index < 8; ++index) {
    Cell cell;
    const bool ac1 = fuses[static_cast<size_t>(chip.ac1Base + index)] == '1';
    cell.activeHigh = fuses[static_cast<size_t>(chip.xorBase + index)] == '1';
    std::vector<Row> rows(8);
    for (int r = 0; r < 8; ++r) {
      const int n = 8 * index + r;
      // A '0' in the row's own fuse switches the row off whatever its array fuses say. On a 16V8,
      // row 3 of index 2 is n = 19, with its switch at 2128 + 19 = 2147 and its columns from 19 x
      // 32 = 608.
      rows[static_cast<size_t>(r)] = fuses[static_cast<size_t>(chip.ptdBase + n)] == '1'
                                         ? decodeRow(fuses, static_cast<size_t>(n * chip.columns), chip.columns,
                                                     columnPin, 0)
                                         : Row{true, 0, 0};
    }
    // In simple mode all 8 rows feed the OR and none is an enable. An input cell keeps its rows
    // too, but value() and enabled() answer false for it.
    if (d.mode == Mode::Simple) {
      cell.kind = ac1 ? Cell::Kind::Input : Cell::Kind::Combinational;
      cell.orRows = rows;
    } else if (d.mode == Mode::Registered && !ac1) {
      cell.kind = Cell::Kind::Registered;
      cell.enable = Cell::Enable::OePin;
      cell.orRows = rows;
    } else {
      cell.kind = Cell::Kind::Combinational;
      cell.enable = Cell::Enable::Row;
      // The first row is spent on the enable, which leaves 7 for the OR.
      cell.oeRow = rows[0];
      cell.orRows.assign(rows.begin() + 1, rows.end());
    }
    d.cells[chip.lastCell - index] = cell;
  }
  return d;
}

// ---- the source ----

namespace {

// A recursive descent parser: sum() splits at '|', product() at '&' and factor() takes '!',
// parentheses and names. So "A | B & !C" becomes Or(A, And(B, Not(C))). It holds references only,
// so the text and the source must outlive the parse.
class ExprParser {
 public:
  ExprParser(const std::string& text, const Source& source, std::string& error)
      : text_(text), source_(source), error_(error) {}
  // A tree comes back even after a failure; whether it may be used is told by the error string
  // alone.
  std::unique_ptr<Expr> parse() {
    auto e = sum();
    skip();
    if (pos_ != text_.size()) fail("trailing text in " + text_);
    return e;
  }

 private:
  void fail(const std::string& what) {
    // Only the first failure is kept, since later ones are often just its consequences.
    if (error_.empty()) error_ = what;
  }
  void skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool take(char c) {
    skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  static std::unique_ptr<Expr> node(Expr::Kind kind, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b = nullptr) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }
  // Chains group to the left: "A | B | C" becomes Or(Or(A, B), C).
  std::unique_ptr<Expr> sum() {
    auto e = product();
    while (take('|')) e = node(Expr::Kind::Or, std::move(e), product());
    return e;
  }
  std::unique_ptr<Expr> product() {
    auto e = factor();
    while (take('&')) e = node(Expr::Kind::And, std::move(e), factor());
    return e;
  }
  std::unique_ptr<Expr> factor() {
    if (take('!')) return node(Expr::Kind::Not, factor());
    if (take('(')) {
      auto e = sum();
      if (!take(')')) fail("missing ) in " + text_);
      return e;
    }
    skip();
    std::string name;
    // The dot is taken as part of the name so that a suffix such as ".Q" arrives with it and can
    // be cut off below.
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == '.')) {
      name += text_[pos_++];
    }
    name = upper(name);
    // A register's output is read through its pin, so "OUT.Q" and "OUT" become the same literal.
    if (name.size() > 2 && name.substr(name.size() - 2) == ".Q") name.resize(name.size() - 2);
    auto e = std::make_unique<Expr>();
    // Declared names are looked up first, so a pin named VCC or GND wins over the constant.
    const auto found = source_.pins.find(name);
    if (found != source_.pins.end()) {
      e->pin = found->second;
    } else if (name == "VCC" || name == "GND") {
      e->kind = Expr::Kind::Constant;
      e->value = name == "VCC";
    } else {
      // A missing operand also ends here: "A &" leaves an empty name, which is reported as
      // unknown.
      fail("unknown name '" + name + "'");
    }
    return e;
  }

  const std::string& text_;
  const Source& source_;
  std::string& error_;
  size_t pos_ = 0;
};

}  // namespace

Source readSource(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Comments go before anything is split, because a ';' or '=' inside one would otherwise cut a
    // statement or look like an equation.
    if (raw.compare(i, 2, "/*") == 0) {
      const size_t end = raw.find("*/", i + 2);
      // The index is left on the closing '/', and the loop's own increment steps past it. An
      // unclosed comment swallows the rest of the text.
      i = end == std::string::npos ? raw.size() : end + 1;
      // The space keeps words apart that only a comment separated.
      text += ' ';
      continue;
    }
    text += raw[i];
  }
  Source source;
  // Equations are set aside and parsed after all statements have been read, so they may use pins
  // declared further down.
  std::vector<std::string> equations;
  size_t start = 0;
  // A statement counts only when a ';' ends it; text after the last one is ignored.
  for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1) {
    const std::string statement = trim(text.substr(start, semi - start));
    const std::string word = upper(statement.substr(0, statement.find_first_of(" \t\r\n")));
    // 6 is the length of "DEVICE", and 9 below that of "SIGNATURE"; both values are stored
    // upper-cased.
    if (word == "DEVICE") source.device = upper(trim(statement.substr(6)));
    if (word == "SIGNATURE") source.signature = upper(trim(statement.substr(9)));
    if (word == "PIN" || word == "NODE" || word == "BURIED") {
      const size_t eq = statement.find('=');
      if (eq == std::string::npos) {
        source.error = "no = in " + statement;
        continue;
      }
      // stoi stops at the first character that is no digit, so "PIN 19 = OUT" yields 19 and stores
      // it under OUT. Names are kept in upper case, which makes all lookups ignore case, and a
      // name declared twice keeps its last pin.
      source.pins[upper(trim(statement.substr(eq + 1)))] = std::stoi(statement.substr(word.size(), eq));
    } else if (word != "DEVICE" && word != "NAME" && word != "TITLE" && word != "SIGNATURE" && word != "REDUCE" &&
               statement.find('=') != std::string::npos) {
      equations.push_back(statement);
    }
  }
  for (const std::string& statement : equations) {
    const size_t eq = statement.find('=');
    Equation e;
    std::string target = upper(trim(statement.substr(0, eq)));
    // The sign is stored beside the right-hand side and not folded into it, because the comparison
    // treats it differently for values and for controls. "!OUT.OE" gives negated, target OUT and
    // suffix OE.
    if (!target.empty() && target[0] == '!') {
      e.negated = true;
      target = trim(target.substr(1));
    }
    const size_t dot = target.find('.');
    if (dot != std::string::npos) {
      e.suffix = target.substr(dot + 1);
      target.resize(dot);
    }
    e.target = target;
    const auto pin = source.pins.find(target);
    if (pin == source.pins.end()) {
      // The equation is dropped, but the error stays set, and difference() then refuses the whole
      // source.
      if (source.error.empty()) source.error = "unknown target '" + target + "'";
      continue;
    }
    e.pin = pin->second;
    e.rhs = ExprParser(statement.substr(eq + 1), source, source.error).parse();
    source.equations.push_back(std::move(e));
  }
  return source;
}

bool eval(const Expr& e, Levels x) {
  switch (e.kind) {
    case Expr::Kind::Literal: return (x & bit(e.pin)) != 0;
    case Expr::Kind::Constant: return e.value;
    case Expr::Kind::Not: return !eval(*e.a, x);
    case Expr::Kind::And: return eval(*e.a, x) && eval(*e.b, x);
    case Expr::Kind::Or: return eval(*e.a, x) || eval(*e.b, x);
  }
  return false;
}

// Collects every pin named in the tree, even one that can't affect the result, such as B in "A | A
// & B"; this costs extra levels to try but misses none.
Levels pinsOf(const Expr& e) {
  Levels pins = e.kind == Expr::Kind::Literal ? bit(e.pin) : 0;
  if (e.a) pins |= pinsOf(*e.a);
  if (e.b) pins |= pinsOf(*e.b);
  return pins;
}

// ---- the comparison ----

namespace {

// The equations of one target: the OR of their right-hand sides. A cell's value takes
// the first equation's sign for the whole sum (the later ones go into its column as
// written); the enable, reset and preset have a fixed polarity and take each sign into
// its own terms.
struct Target {
  std::vector<const Equation*> equations;
  bool fixedPolarity = false;
  bool present() const { return !equations.empty(); }
  bool negated() const { return !equations.empty() && equations.front()->negated; }
  bool eval(Levels x) const {
    bool any = false;
    // The call is qualified because the member eval would otherwise hide the function for
    // expressions.
    for (const Equation* e : equations) any = any || (oracle::eval(*e->rhs, x) != (fixedPolarity && e->negated));
    // For a value, "!Y = A; Y = B" means !(A | B); with fixed polarity the same two lines would
    // mean !A | B. Without equations the result is false.
    return fixedPolarity || equations.empty() ? any : any != equations.front()->negated;
  }
  Levels reads() const {
    Levels pins = 0;
    for (const Equation* e : equations) pins |= pinsOf(*e->rhs);
    return pins;
  }
};

// Two rows share a key only when they behave alike, which is what lets results be remembered by
// it. Rows that are never true all become "n".
std::string key(const Row& row) {
  return row.never ? "n" : std::to_string(row.high) + "/" + std::to_string(row.low);
}

// The key must hold everything about the cell that a remembered comparison depends on. A new field
// in Cell that affects its value or enable has to be added here, or a stale result would be
// returned.
std::string key(const Cell& cell) {
  std::string text = std::to_string(static_cast<int>(cell.kind)) + (cell.activeHigh ? "h" : "l") +
                     std::to_string(static_cast<int>(cell.enable)) + key(cell.oeRow) + ":";
  for (const Row& row : cell.orRows) text += key(row) + ",";
  for (const std::optional<Row>& row : {cell.clock, cell.reset, cell.preset})
    if (row) text += "|" + key(*row);
  return text;
}

// The target's equations of pin, nullptr when it has none.
const Target* targetOf(const std::map<int, Target>& targets, int pin) {
  const auto found = targets.find(pin);
  return found == targets.end() ? nullptr : &found->second;
}

// The pins the source reads and no equation drives must be inputs: their column carries
// the pin, and no cell drives the pin or (a 16V8/20V8/22V10 register) feeds its register
// back in the pin's place. A 20RA10 cell drives its pin when its enable row can be true.
std::string inputDifference(const Decoded& chip, Levels read, const std::map<int, Target>& values) {
  for (int pin = 1; pin < 32; ++pin) {
    if ((read & bit(pin)) == 0 || values.count(pin) != 0) continue;
    const std::string name = "pin " + std::to_string(pin);
    if ((chip.columns & bit(pin)) == 0) return name + " has no column";
    const auto found = chip.cells.find(pin);
    // A pin without a cell is an input by construction, so having a column is enough.
    if (found == chip.cells.end()) continue;
    const Cell& cell = found->second;
    // This test stands before the one for registers because a 20RA10 column carries the pin even
    // when the cell is registered.
    if (cell.enable == Cell::Enable::RowWithOePin) {
      if (!cell.oeRow.never) return name + " is driven by the chip";
      continue;
    }
    if (cell.kind == Cell::Kind::Registered) return name + ": the array reads the register";
    // Enabling by the common pin needs no case here, as decode gives it to registered cells only,
    // and those were reported above.
    if (cell.kind == Cell::Kind::Combinational &&
        (cell.enable == Cell::Enable::Always || (cell.enable == Cell::Enable::Row && !cell.oeRow.never)))
      return name + " is driven by the chip";
  }
  return "";
}

// Decided by trying the levels of the pins the target reads. No target means the signal is absent
// and never acts, so the answer is false.
bool alwaysTrue(const Target* target) {
  if (target == nullptr) return false;
  bool all = true;
  forEachLevels(target->reads(), [&](Levels x) { all = all && target->eval(x); });
  return all;
}

// Names the levels at which a difference shows, as in "with pin2=1 pin3=0: ", and gives nothing
// when no pin is read.
std::string levelsText(Levels reads, Levels x) {
  std::string text;
  for (int pin = 1; pin < 32; ++pin) {
    if ((reads & bit(pin)) == 0) continue;
    text += " pin" + std::to_string(pin) + "=" + ((x & bit(pin)) != 0 ? "1" : "0");
  }
  return text.empty() ? "" : "with" + text + ": ";
}

}  // namespace

// Remembered results are keyed by the chip's side alone, so they hold only for the one source
// given here; another source needs its own Comparison.
Comparison::Comparison(const Source& source) : source_(source) {}

// Calls at() over the levels of the pins in reads and keeps the first complaint. The key must
// cover every part of the chip that at() looks at, and reads must hold every pin it depends on,
// from the chip and the source alike.
std::string Comparison::compareFunction(const std::string& memoKey, Levels reads,
                                        const std::function<std::string(Levels)>& at) {
  const auto found = memo_.find(memoKey);
  if (found != memo_.end()) return found->second;
  std::string result;
  forEachLevels(reads, [&](Levels x) {
    // The enumeration isn't stopped from in here, so the remaining levels are merely skipped.
    if (!result.empty()) return;
    const std::string why = at(x);
    if (!why.empty()) result = levelsText(reads, x) + why;
  });
  // An empty result is remembered as well, which spares repeating the full run for cells that
  // match.
  memo_[memoKey] = result;
  return result;
}

std::string Comparison::asyncDifference(const Decoded& chip) {
  std::map<int, Target> values, enables, clocks, resets, presets;
  Levels read = 0;
  for (const Equation& e : source_.equations) {
    read |= pinsOf(*e.rhs);
    // Any other suffix, "D" and none included, makes the equation a value of the cell.
    std::map<int, Target>& targets = e.suffix == "OE"   ? enables
                                     : e.suffix == "CK" ? clocks
                                     : e.suffix == "RS" ? resets
                                     : e.suffix == "PR" ? presets
                                                        : values;
    targets[e.pin].fixedPolarity = &targets != &values;
    targets[e.pin].equations.push_back(&e);
  }
  // A row against its equation everywhere; without one the row must be absent's value.
  auto row = [&](const std::string& name, const char* what, const Row& r, const Target* target, bool absent) {
    // Reading the pins of both sides matters: a pin only one of them uses is just where they may
    // differ.
    return compareFunction(name + what + key(r), r.reads() | (target ? target->reads() : 0),
                           [&](Levels x) -> std::string {
                             const bool wanted = target ? target->eval(x) : absent;
                             return r.eval(x) != wanted ? name + " " + what + " differs" : "";
                           });
  };
  for (const auto& entry : values) {
    const int pin = entry.first;
    const Target& target = entry.second;
    const std::string name = "pin " + std::to_string(pin);
    const auto found = chip.cells.find(pin);
    if (found == chip.cells.end()) return name + " is no macrocell";
    const Cell& cell = found->second;
    const Target* enable = targetOf(enables, pin);
    const Target* reset = targetOf(resets, pin);
    const Target* preset = targetOf(presets, pin);
    // A register whose reset and preset always act together is bypassed for good.
    const bool registered =
        target.equations.front()->suffix == "D" && !(alwaysTrue(reset) && alwaysTrue(preset));
    // Past this check a registered target has a registered cell, so clock, reset and preset are
    // present and can be dereferenced below.
    if (registered != (cell.kind == Cell::Kind::Registered)) return name + ": registered and combinational differ";
    // Without an enable equation the output must always be on, hence true; an absent clock, reset
    // or preset must never act, hence false. Pin 13's share in the enable is not part of the row
    // and is not compared.
    std::string why = row(name, "enable", cell.oeRow, enable, true);
    if (why.empty() && registered) why = row(name, "clock", *cell.clock, targetOf(clocks, pin), false);
    if (why.empty() && registered) why = row(name, "reset", *cell.reset, reset, false);
    if (why.empty() && registered) why = row(name, "preset", *cell.preset, preset, false);
    if (!why.empty()) return why;
    auto wantEnabled = [&](Levels x) { return enable == nullptr || enable->eval(x); };
    Levels reads = chip.valueReads(pin) | target.reads();
    // Adds the pins that the two conditions in the comparison below look at. The source's reset
    // and preset need not be added, as their rows were just found equal.
    reads |= registered ? cell.reset->reads() | cell.preset->reads() : cell.oeRow.reads() | (enable ? enable->reads() : 0);
    why = compareFunction("V" + std::to_string(pin) + key(cell), reads, [&](Levels x) -> std::string {
      // When only one of reset and preset acts, the register is forced and its data doesn't
      // matter. With neither it loads the data, and with both it is bypassed and passes the data
      // on, so both of those cases are compared.
      if (registered && cell.reset->eval(x) != cell.preset->eval(x)) return "";
      // A combinational value shows only while the output is on, so levels that turn it off on
      // either side are left out.
      if (!registered && !(cell.oeRow.eval(x) && wantEnabled(x))) return "";
      return chip.value(pin, x) != target.eval(x) ? name + " value differs" : "";
    });
    if (!why.empty()) return why;
  }
  return inputDifference(chip, read, values);
}

// Returns an empty text when the chip does what the source says, otherwise the first difference
// found. Each pin is checked for its kind, then its enable, then its value; the shared reset and
// preset and the pure inputs come last.
std::string Comparison::difference(const Decoded& chip) {
  if (!source_.error.empty()) return "the source cannot be read: " + source_.error;
  if (chip.device == Device::Gal20Ra10) return asyncDifference(chip);
  const bool per22 = chip.device == Device::Gal22V10;
  std::map<int, Target> values, enables;
  Target reset, preset;
  reset.fixedPolarity = preset.fixedPolarity = true;
  Levels read = 0;
  for (const Equation& e : source_.equations) {
    read |= pinsOf(*e.rhs);
    // The 22V10 has 24 pins, so the numbers 25 and 26 are free to stand for its common reset and
    // preset.
    if (per22 && (e.pin == 25 || e.pin == 26)) {
      (e.pin == 25 ? reset : preset).equations.push_back(&e);
    } else if (e.suffix == "OE") {
      enables[e.pin].fixedPolarity = true;
      enables[e.pin].equations.push_back(&e);
    } else {
      values[e.pin].equations.push_back(&e);
    }
  }
  // decode sets reset and preset together, and for the 22V10 only, so testing one of them covers
  // both.
  const std::string resetKey = chip.reset ? key(*chip.reset) + "|" + key(*chip.preset) : "";
  auto held = [&](Levels x) {  // a reset or preset acts, in the chip or by the source
    return (chip.reset && (chip.reset->eval(x) || chip.preset->eval(x))) || reset.eval(x) || preset.eval(x);
  };
  const Levels resetReads =
      (chip.reset ? chip.reset->reads() | chip.preset->reads() : 0) | reset.reads() | preset.reads();

  for (const auto& entry : values) {
    // Named copies, not structured bindings: lambdas below capture them (C++20 compilers
    // differ on capturing a binding).
    const int pin = entry.first;
    const Target& target = entry.second;
    const std::string name = "pin " + std::to_string(pin);
    const auto found = chip.cells.find(pin);
    if (found == chip.cells.end()) return name + " is no macrocell";
    const Cell& cell = found->second;
    const bool registered = target.equations.front()->suffix == "D";
    if (cell.kind == Cell::Kind::Input) return name + " is an input in the fuse map";
    if (registered != (cell.kind == Cell::Kind::Registered)) return name + ": registered and combinational differ";
    // Reset clears the register, so the pin level that follows depends on polarity alone. An
    // active-high cell whose rows compute !A would match "!Y.D = A" on every load and still come
    // out of reset at the wrong level; the value comparison can't see that.
    if (per22 && registered && cell.activeHigh == target.negated()) return name + ": the level after reset differs";
    const auto oe = enables.find(pin);
    // Stands in when the source has no enable equation, and must be a named object because the
    // reference below is bound to it.
    const Target noEnable;
    const Target& enable = oe == enables.end() ? noEnable : oe->second;
    auto wantEnabled = [&](Levels x) { return !enable.present() || enable.eval(x); };
    // A register enabled by the common pin has no enable row of its own to compare.
    if (cell.enable != Cell::Enable::OePin) {
      const std::string why = compareFunction(
          "E" + std::to_string(pin) + key(cell), chip.enableReads(pin) | enable.reads(), [&](Levels x) {
            return chip.enabled(pin, x) != wantEnabled(x) ? name + " enable differs" : "";
          });
      if (!why.empty()) return why;
    }
    Levels reads = chip.valueReads(pin) | target.reads();
    std::string memoKey = "V" + std::to_string(pin) + key(cell);
    if (!registered) reads |= chip.enableReads(pin) | enable.reads();
    if (registered && per22) {
      reads |= resetReads;
      // The cell's key says nothing of the common rows, but held() depends on them, so they must
      // be part of this key.
      memoKey += resetKey;
    }
    const std::string why = compareFunction(memoKey, reads, [&](Levels x) -> std::string {
      if (!registered && !(chip.enabled(pin, x) && wantEnabled(x))) return "";
      // While reset or preset acts the data is not what decides the register, so those levels are
      // skipped; the two rows themselves are compared after the loop.
      if (registered && per22 && held(x)) return "";
      return chip.value(pin, x) != target.eval(x) ? name + " value differs" : "";
    });
    if (!why.empty()) return why;
  }
  // Both rows are present here because decode sets them for every 22V10. A control without an
  // equation evaluates to false, so its row must then never be true.
  if (per22) {
    for (const auto& control :
         {std::tuple{&reset, &*chip.reset, "reset"}, std::tuple{&preset, &*chip.preset, "preset"}}) {
      const auto target = std::get<0>(control);
      const auto row = std::get<1>(control);
      const char* const what = std::get<2>(control);
      const std::string why = compareFunction(std::string(what) + key(*row), row->reads() | target->reads(),
                                              [&](Levels x) -> std::string {
                                                return row->eval(x) != target->eval(x) ? std::string(what) + " differs"
                                                                                       : "";
                                              });
      if (!why.empty()) return why;
    }
  }
  return inputDifference(chip, read, values);
}

}  // namespace support::oracle
