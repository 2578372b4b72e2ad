// Proves fuse maps by reading the JEDEC file back: a decoder written from the
// chips' data (mode fuses, cell fuses, polarity fuses, output-enable rows,
// column-to-pin maps per mode) turns each output into its logic, which must
// equal the source's equations over every input value.

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/compile_fixture.h"
#include "devicedb/device_database.h"
#include "fitting/fitting.h"

namespace {

using support::compileText;
using support::readFile;

enum Mode { kSimple = 0, kComplex = 1, kRegistered = 2 };

// The chips, as their data sheets give them.
struct Chip {
  int pins;
  int fuseCount;
  int columns;
  int firstCell;  // lowest macrocell pin; cell index 0 is the highest pin
  int lastCell;
  int xorBase;
  int signatureBase;
  int ac1Base;
  int ptdBase;
  int syn;
  int ac0;
  // True-literal column of each pin per mode, -1 where the pin is no input.
  std::map<int, int> column[3];
};

const Chip& gal16v8() {
  static const Chip chip{
      20, 2194, 32, 12, 19, 2048, 2056, 2120, 2128, 2192, 2193,
      {{{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
        {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10}, {19, 6}},
       {{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
        {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}},
       {{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {12, 30}, {13, 26},
        {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}, {19, 2}}}};
  return chip;
}

const Chip& gal20v8() {
  static const Chip chip{
      24, 2706, 40, 15, 22, 2560, 2568, 2632, 2640, 2704, 2705,
      {{{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {13, 38}, {14, 34}, {15, 30}, {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10}, {23, 6}},
       {{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {13, 38}, {14, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {23, 6}},
       {{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
        {14, 38}, {15, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6}, {23, 2}}}};
  return chip;
}

// ---- the JEDEC file ----

struct Jedec {
  std::string fuses;  // '0' / '1' per fuse number
  std::string error;  // empty when the file is well formed and both checksums hold
};

Jedec parseJedec(const std::string& file) {
  Jedec j;
  const size_t etx = file.find('\x03');
  if (file.empty() || file[0] != '\x02' || etx == std::string::npos) return {"", "no STX / ETX"};
  unsigned transmission = 0;
  for (size_t i = 0; i <= etx; ++i) transmission += static_cast<unsigned char>(file[i]);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X\r\n", transmission & 0xFFFF);
  if (file.substr(etx + 1) != std::string(expected) + "\x1a") return {"", "bad transmission checksum or end"};
  const std::string body = file.substr(1, etx - 1);
  const size_t qf = body.find("*QF");
  const size_t l0 = body.find("*L0 ");
  const size_t c = body.find("*C");
  if (qf != 0 || l0 == std::string::npos || c == std::string::npos) return {"", "fields missing"};
  const int count = std::stoi(body.substr(3, l0 - 3));
  for (size_t i = l0 + 4; i < c; ++i) {
    if (body[i] == '0' || body[i] == '1') j.fuses += body[i];
  }
  if (static_cast<int>(j.fuses.size()) != count) return {"", "fuse count differs from QF"};
  unsigned sum = 0;
  for (int n = 0; n < count; n += 8) {
    unsigned byte = 0;
    for (int b = 0; b < 8 && n + b < count; ++b) byte |= (j.fuses[n + b] == '1' ? 1u : 0u) << b;
    sum += byte;
  }
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "*C%04X*", sum & 0xFFFF);
  if (body.substr(c) != checksum) return {"", "bad fuse checksum " + body.substr(c)};
  return j;
}

// ---- the decoded device ----

using Values = std::map<int, bool>;  // pin -> level

struct Row {
  std::string fuses;  // one per column
  bool enabled = false;
};

struct Cell {
  enum Kind { Input, Combinational, Registered } kind = Input;
  bool activeHigh = false;
  std::vector<Row> orRows;
  bool hasOeRow = false;  // else always enabled (simple mode) or the /OE pin (registered)
  Row oeRow;
};

struct Decoded {
  Mode mode = kSimple;
  bool ownEnableRows = false;  // 22V10: every cell has its enable row, in both modes
  std::map<int, Cell> cells;   // by pin
  std::map<int, int> columnPin;
  std::set<int> invertedColumns;  // true columns that carry the inverse of their pin
  std::map<int, Row> nodes;       // buried nodes with one row (22V10 reset, preset)
  std::string signature;
};

bool evalRow(const Row& row, const Decoded& d, const Values& v) {
  if (!row.enabled) return false;
  for (size_t c = 0; c < row.fuses.size(); ++c) {
    if (row.fuses[c] != '0') continue;
    const auto pin = d.columnPin.find(static_cast<int>(c / 2) * 2);
    if (pin == d.columnPin.end()) return false;  // a connected column that nothing drives
    const auto value = v.find(pin->second);
    const bool inverted = d.invertedColumns.count(static_cast<int>(c / 2) * 2) != 0;
    const bool level = (value != v.end() && value->second) != inverted;
    if ((c % 2 == 0) != level) return false;
  }
  return true;
}

bool evalSum(const Cell& cell, const Decoded& d, const Values& v) {
  bool any = false;
  for (const Row& row : cell.orRows) any = any || evalRow(row, d, v);
  return cell.activeHigh ? any : !any;
}

Decoded decode(const Chip& chip, const std::string& fuses) {
  Decoded d;
  const bool syn = fuses[chip.syn] == '1';
  const bool ac0 = fuses[chip.ac0] == '1';
  d.mode = !syn ? kRegistered : ac0 ? kComplex : kSimple;
  for (const auto& [pin, column] : chip.column[d.mode]) d.columnPin[column] = pin;
  for (int k = 0; k < 8; ++k) {
    int byte = 0;
    for (int b = 0; b < 8; ++b) byte = byte * 2 + (fuses[chip.signatureBase + 8 * k + b] == '1');
    if (byte != 0) d.signature += static_cast<char>(byte);
  }
  for (int index = 0; index < 8; ++index) {
    const int pin = chip.lastCell - index;
    Cell cell;
    const bool ac1 = fuses[chip.ac1Base + index] == '1';
    cell.activeHigh = fuses[chip.xorBase + index] == '1';
    std::vector<Row> rows(8);
    for (int r = 0; r < 8; ++r) {
      const int row = 8 * index + r;
      rows[r].fuses = fuses.substr(static_cast<size_t>(row * chip.columns), static_cast<size_t>(chip.columns));
      rows[r].enabled = fuses[chip.ptdBase + row] == '1';
    }
    if (d.mode == kSimple) {
      cell.kind = ac1 ? Cell::Input : Cell::Combinational;
      cell.orRows = rows;
    } else if (d.mode == kRegistered && !ac1) {
      cell.kind = Cell::Registered;
      cell.orRows = rows;
    } else {
      cell.kind = Cell::Combinational;
      cell.hasOeRow = true;
      cell.oeRow = rows[0];
      cell.orRows.assign(rows.begin() + 1, rows.end());
    }
    d.cells[pin] = cell;
  }
  return d;
}

// The GAL22V10: an AND array of 132 rows x 44 columns, row 0 the asynchronous reset,
// row 131 the synchronous preset; cell k = 23 - pin has an enable row, then its OR
// rows, S0 at 5808 + 2k ('1' active high) and S1 at 5809 + 2k ('0' registered).
// A registered cell feeds back the register's inverted output, so when it is
// active high its pin's value is in the complement column.
constexpr int k22V10Fuses = 5892;
constexpr int k22V10Columns = 44;

Decoded decode22V10(const std::string& fuses) {
  static const std::map<int, int> kColumns = {
      {1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
      {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
      {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}};
  // Enable row and number of OR rows, pin 23 first.
  static const int kEnableRow[10] = {1, 10, 21, 34, 49, 66, 83, 98, 111, 122};
  static const int kOrRows[10] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};
  auto row = [&](int r) {
    Row result;
    result.fuses = fuses.substr(static_cast<size_t>(r * k22V10Columns), k22V10Columns);
    result.enabled = true;
    return result;
  };
  Decoded d;
  d.mode = kComplex;
  d.ownEnableRows = true;
  for (const auto& [pin, column] : kColumns) d.columnPin[column] = pin;
  for (int k = 0; k < 8; ++k) {
    int byte = 0;
    for (int b = 0; b < 8; ++b) byte = byte * 2 + (fuses[static_cast<size_t>(5828 + 8 * k + b)] == '1');
    if (byte != 0) d.signature += static_cast<char>(byte);
  }
  for (int k = 0; k < 10; ++k) {
    const int pin = 23 - k;
    Cell cell;
    cell.activeHigh = fuses[static_cast<size_t>(5808 + 2 * k)] == '1';
    const bool registered = fuses[static_cast<size_t>(5809 + 2 * k)] == '0';
    cell.kind = registered ? Cell::Registered : Cell::Combinational;
    cell.hasOeRow = true;
    cell.oeRow = row(kEnableRow[k]);
    for (int r = 0; r < kOrRows[k]; ++r) cell.orRows.push_back(row(kEnableRow[k] + 1 + r));
    if (registered && cell.activeHigh) d.invertedColumns.insert(kColumns.at(pin));
    d.cells[pin] = cell;
  }
  d.nodes[25] = row(0);
  d.nodes[26] = row(131);
  return d;
}

// ---- the source's own equations, read independently of the compiler ----

struct Expr {
  enum Kind { Literal, Constant, Not, And, Or } kind = Literal;
  int pin = 0;
  bool value = false;
  std::unique_ptr<Expr> a, b;
};

struct Equation {
  std::string target;  // name
  std::string suffix;  // "", "D", "OE"
  bool negated = false;
  std::unique_ptr<Expr> rhs;
};

struct Source {
  std::string device;
  std::string signature;
  std::map<std::string, int> pins;
  std::vector<Equation> equations;
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

class ExprParser {
 public:
  ExprParser(const std::string& text, const Source& source) : text_(text), source_(source) {}
  std::unique_ptr<Expr> parse() {
    auto e = sum();
    skip();
    if (pos_ != text_.size()) ADD_FAILURE() << "trailing text in " << text_;
    return e;
  }

 private:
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
  std::unique_ptr<Expr> sum() {
    auto e = product();
    while (take('|')) e = node(Expr::Or, std::move(e), product());
    return e;
  }
  std::unique_ptr<Expr> product() {
    auto e = factor();
    while (take('&')) e = node(Expr::And, std::move(e), factor());
    return e;
  }
  std::unique_ptr<Expr> factor() {
    if (take('!')) return node(Expr::Not, factor());
    if (take('(')) {
      auto e = sum();
      if (!take(')')) ADD_FAILURE() << "missing ) in " << text_;
      return e;
    }
    skip();
    std::string name;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == '.')) {
      name += text_[pos_++];
    }
    name = upper(name);
    if (name.size() > 2 && name.substr(name.size() - 2) == ".Q") name.resize(name.size() - 2);
    auto e = std::make_unique<Expr>();
    const auto found = source_.pins.find(name);
    if (found != source_.pins.end()) {
      e->pin = found->second;
    } else if (name == "VCC" || name == "GND") {
      e->kind = Expr::Constant;
      e->value = name == "VCC";
    } else {
      ADD_FAILURE() << "unknown name " << name;
    }
    return e;
  }

  const std::string& text_;
  const Source& source_;
  size_t pos_ = 0;
};

Source readSource(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw.compare(i, 2, "/*") == 0) {
      const size_t end = raw.find("*/", i + 2);
      i = end == std::string::npos ? raw.size() : end + 1;
      text += ' ';
      continue;
    }
    text += raw[i];
  }
  Source source;
  std::vector<std::string> equations;
  size_t start = 0;
  for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1) {
    const std::string statement = trim(text.substr(start, semi - start));
    const std::string word = upper(statement.substr(0, statement.find_first_of(" \t\r\n")));
    if (word == "DEVICE") source.device = upper(trim(statement.substr(6)));
    if (word == "SIGNATURE") source.signature = upper(trim(statement.substr(9)));
    if (word == "PIN" || word == "NODE" || word == "BURIED") {
      const size_t eq = statement.find('=');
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
    e.rhs = ExprParser(statement.substr(eq + 1), source).parse();
    source.equations.push_back(std::move(e));
  }
  return source;
}

bool eval(const Expr& e, const Values& v) {
  switch (e.kind) {
    case Expr::Literal: {
      const auto found = v.find(e.pin);
      return found != v.end() && found->second;
    }
    case Expr::Constant:
      return e.value;
    case Expr::Not:
      return !eval(*e.a, v);
    case Expr::And:
      return eval(*e.a, v) && eval(*e.b, v);
    case Expr::Or:
      return eval(*e.a, v) || eval(*e.b, v);
  }
  return false;
}

void collectPins(const Expr& e, std::set<int>& pins) {
  if (e.kind == Expr::Literal) pins.insert(e.pin);
  if (e.a) collectPins(*e.a, pins);
  if (e.b) collectPins(*e.b, pins);
}

// Every assignment of the pins, or a fixed sample of them when there are many.
std::vector<Values> assignments(const std::set<int>& pins) {
  const std::vector<int> list(pins.begin(), pins.end());
  std::vector<Values> result;
  const bool exhaustive = list.size() <= 14;
  const size_t count = exhaustive ? (size_t{1} << list.size()) : 20000;
  std::mt19937 random(12345);
  for (size_t n = 0; n < count; ++n) {
    Values v;
    for (size_t i = 0; i < list.size(); ++i) v[list[i]] = exhaustive ? ((n >> i) & 1) != 0 : (random() & 1) != 0;
    result.push_back(std::move(v));
  }
  return result;
}

// ---- the comparison ----

void expectFuseMapProgramsSource(const std::string& text, const std::string& fileName, int expectedMode) {
  SCOPED_TRACE(fileName);
  const Source source = readSource(text);
  const bool is22V10 = source.device.find("22V10") != std::string::npos;
  const Chip& chip = source.device.find("20V8") != std::string::npos ? gal20v8() : gal16v8();
  const int fuseCount = is22V10 ? k22V10Fuses : chip.fuseCount;
  const int columns = is22V10 ? k22V10Columns : chip.columns;
  auto run = compileText(text, fileName);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(run->messages(), "");
  platform::File out;
  ASSERT_TRUE(out.open(run->path("DESIGN.JED"), platform::FileMode::WriteText));
  ASSERT_TRUE(fitting::writeJedec(*run->state, out));
  ASSERT_TRUE(out.close());
  const Jedec jedec = parseJedec(readFile(run->path("DESIGN.JED")));
  ASSERT_EQ(jedec.error, "");
  ASSERT_EQ(static_cast<int>(jedec.fuses.size()), fuseCount);
  const Decoded d = is22V10 ? decode22V10(jedec.fuses) : decode(chip, jedec.fuses);
  if (expectedMode >= 0) {
    EXPECT_EQ(d.mode, expectedMode);
  }
  EXPECT_EQ(d.signature, source.signature.substr(0, 8));

  std::set<int> outputs;    // cells with an output equation
  std::set<int> enables;    // cells with an X.OE equation
  for (const Equation& e : source.equations) {
    const auto found = source.pins.find(e.target);
    ASSERT_NE(found, source.pins.end()) << e.target;
    const int pin = found->second;
    std::set<int> pins;
    collectPins(*e.rhs, pins);
    if (d.nodes.count(pin)) {
      for (const Values& v : assignments(pins)) {
        ASSERT_EQ(evalRow(d.nodes.at(pin), d, v), eval(*e.rhs, v) != e.negated) << e.target;
      }
      outputs.insert(pin);
      continue;
    }
    ASSERT_TRUE(d.cells.count(pin)) << e.target << " is no macrocell";
    const Cell& cell = d.cells.at(pin);
    for (const Values& v : assignments(pins)) {
      const bool want = eval(*e.rhs, v) != e.negated;
      if (e.suffix == "OE") {
        ASSERT_TRUE(cell.hasOeRow) << e.target;
        ASSERT_EQ(evalRow(cell.oeRow, d, v), want) << e.target << ".OE";
      } else {
        ASSERT_EQ(cell.kind, e.suffix == "D" ? Cell::Registered : Cell::Combinational) << e.target;
        ASSERT_EQ(evalSum(cell, d, v), want) << e.target;
      }
    }
    (e.suffix == "OE" ? enables : outputs).insert(pin);
  }
  for (const auto& [node, row] : d.nodes) {
    // A reset or preset without an equation is never active.
    if (!outputs.count(node)) {
      EXPECT_EQ(row.fuses, std::string(static_cast<size_t>(columns), '0')) << node;
    }
  }
  for (const auto& [pin, cell] : d.cells) {
    SCOPED_TRACE("pin " + std::to_string(pin));
    if (!outputs.count(pin)) {
      // An unused cell drives nothing: an input in simple mode, disabled otherwise.
      if (d.ownEnableRows) {
        // Never enabled and combinational, so that its feedback is the pin.
        EXPECT_EQ(cell.kind, Cell::Combinational);
        if (!enables.count(pin)) {
          EXPECT_EQ(cell.oeRow.fuses, std::string(static_cast<size_t>(columns), '0'));
        }
      } else if (d.mode == kSimple) {
        EXPECT_EQ(cell.kind, Cell::Input);
      } else {
        EXPECT_FALSE(evalRow(cell.oeRow, d, {}));
      }
      continue;
    }
    if (cell.hasOeRow && !enables.count(pin)) {
      EXPECT_TRUE(evalRow(cell.oeRow, d, {})) << "always enabled";
      EXPECT_EQ(cell.oeRow.fuses, std::string(static_cast<size_t>(columns), '1'));
    }
  }
}

struct Design {
  const char* name;
  int mode;
  const char* text;
};

const Design kDesigns[] = {
    {"FULL16S.PLD", kSimple,  // all eight rows of a cell; the centre cells as outputs
     "DEVICE GAL16V8;\nPIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 19 = O19; PIN 12 = O12; PIN 16 = O16; PIN 15 = O15;\n"
     "O19 = I1 & I2 | I3 | I4 | !I5 | I6 | I7 | I8 | I9 & I11;\n"
     "!O12 = !(I1 | I2) & (I3 | !I4);\n O16 = I11; !O15 = I1 & I9;\n"},
    {"FULL16C.PLD", kComplex,  // seven OR rows after the enable row
     "DEVICE GAL16V8;\nPIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 11 = I11;\n"
     "PIN 12 = O12; PIN 13 = O13; PIN 18 = O18; PIN 19 = O19;\n"
     "O12 = I1 | I2 | I3 | I4 | I11 | O13 | O18; O12.OE = I1 & !O18;\n"
     "O13 = I1 & I2; O18 = !O13 | I3; O19.OE = O13 & O18; !O19 = I4;\n"},
    {"S16.PLD", kSimple,
     "DEVICE GAL16V8; SIGNATURE AB;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 17 = P17; PIN 12 = O12; PIN 13 = O13;\n"
     "PIN 14 = O14; PIN 18 = O18; PIN 19 = O19;\n"
     "O12 = I1 & I2 | !I3;\n"
     "!O13 = I4 & (I5 | I11);\n"
     "O19 = !(I6 & I7) & I8 | I9 & I1;\n"
     "O14 = I2 & !I2 | I3;\n"
     "O18 = P17 & !I9 | (I4 | I5) & (I6 | I7);\n"},
    {"C16.PLD", kComplex,
     "DEVICE GAL16V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7;\n"
     "PIN 8 = I8; PIN 9 = I9; PIN 11 = I11; PIN 12 = O12; PIN 13 = F13; PIN 14 = O14;\n"
     "PIN 15 = O15; PIN 16 = IN16; PIN 19 = O19;\n"
     "O12 = I2 & I3; O12.OE = I4;\n"
     "F13 = I5 | I6;\n"
     "O14 = F13 & I7 | !IN16;\n"
     "!O15.OE = I8;\n"
     "O15 = I1 & I11 | F13 & O14;\n"
     "!O19 = !O14 & I9 | O15;\n"},
    {"P16.PLD", kComplex,  // pin 15 read as an input asks for complex mode
     "DEVICE GAL16V8;\n"
     "PIN 2 = A; PIN 3 = B; PIN 15 = IN15; PIN 18 = Y;\n"
     "Y = A & IN15 | B;\n"},
    {"R16.PLD", kRegistered,
     "DEVICE GAL16V8; SIGNATURE CNT4;\n"
     "PIN 1 = CLK; PIN 11 = OE; PIN 2 = EN; PIN 3 = CLR; PIN 12 = Q0; PIN 13 = Q1; PIN 14 = Q2;\n"
     "PIN 15 = Q3; PIN 16 = C16; PIN 17 = C17; PIN 19 = C19;\n"
     "Q0.D = !CLR & (Q0 & !EN | !Q0 & EN);\n"
     "Q1.D = !CLR & (Q1 & !(EN & Q0) | !Q1 & EN & Q0);\n"
     "!Q2.D = CLR | Q2 & EN & Q0 & Q1 | !Q2 & !(EN & Q0 & Q1);\n"
     "Q3.D = Q2;\n"
     "C16 = Q0 & Q1 & Q2 & Q3;\n"
     "C17 = EN | CLR; C17.OE = Q2;\n"
     "!C19 = Q3.Q & C16;\n"},
    {"S20.PLD", kSimple,
     "DEVICE GAL20V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 10 = I10; PIN 11 = I11; PIN 13 = I13; PIN 14 = I14;\n"
     "PIN 23 = I23; PIN 15 = O15; PIN 16 = O16; PIN 21 = O21; PIN 22 = O22; PIN 20 = P20;\n"
     "PIN 17 = K17; PIN 18 = K18;\n"
     "K17 = VCC; K18 = GND;\n"
     "O15 = I1 & I13 | I14 & !I23;\n"
     "!O16 = I2 | I3 & I10;\n"
     "O21 = I11 & P20;\n"
     "O22 = !(I1 | I2 | I3);\n"},
    {"C20.PLD", kComplex,
     "DEVICE GAL20V8;\n"
     "PIN 1 = I1; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 13 = I13; PIN 14 = I14; PIN 23 = I23;\n"
     "PIN 15 = O15; PIN 16 = F16; PIN 18 = IN18; PIN 19 = O19; PIN 22 = O22;\n"
     "O15 = I1 & F16; O15.OE = I2;\n"
     "F16 = I3 | I13 & I14;\n"
     "O19 = F16 & IN18 | I23; O19.OE = !I4;\n"
     "!O22 = O19 & I1;\n"},
    {"R20.PLD", kRegistered,
     "DEVICE GAL20V8;\n"
     "PIN 1 = CLK; PIN 13 = OE; PIN 2 = D0; PIN 3 = D1; PIN 4 = LOAD; PIN 14 = I14; PIN 23 = I23;\n"
     "PIN 15 = Q0; PIN 16 = Q1; PIN 21 = C21; PIN 22 = C22;\n"
     "Q0.D = LOAD & D0 | !LOAD & Q1;\n"
     "!Q1.D = LOAD & D1 | !LOAD & I14;\n"
     "C21 = Q0 & Q1 | I23; C21.OE = LOAD;\n"
     "C22 = !Q0;\n"},
};

// The 22V10: registered cells of both polarities reading their own pins back (as X
// and X.Q), an enable on a registered cell, reset and preset, combinational cells,
// a cell read as an input; and the largest and smallest cells filled.
const Design k22V10Designs[] = {
    {"R22.PLD", -1,
     "DEVICE GAL22V10; SIGNATURE CNT22;\n"
     "PIN 1 = CLK; PIN 2 = EN; PIN 3 = CLR; PIN 4 = LD; PIN 5 = D0; PIN 13 = OEN;\n"
     "PIN 23 = Q0; PIN 22 = Q1; PIN 21 = Q2; PIN 20 = Q3; PIN 17 = CARRY; PIN 16 = IN16; PIN 15 = Z;\n"
     "NODE 25 = RST; NODE 26 = PRE;\n"
     "Q0.D = LD & D0 | !LD & (Q0 & !EN | !Q0 & EN);\n"
     "!Q1.D = Q1 & EN & Q0 | !Q1 & !(EN & Q0);\n"
     "Q2.D = Q2.Q & !(EN & Q0 & Q1) | !Q2 & EN & Q0 & Q1;\n"
     "Q2.OE = !OEN;\n"
     "!Q3.D = !Q3.Q & EN | Q3 & !EN | LD;\n"
     "CARRY = Q0 & Q1 & Q2 & !Q3 & EN;\n"
     "Z = IN16 & CARRY | !IN16 & CLK; Z.OE = EN;\n"
     "RST = CLR & !LD;\n"
     "!PRE = !LD | D0 | !CLR;\n"},
    {"FULL22.PLD", -1,
     "DEVICE GAL22V10;\n"
     "PIN 1 = CLK; PIN 2 = I2; PIN 3 = I3; PIN 4 = I4; PIN 5 = I5; PIN 6 = I6; PIN 7 = I7; PIN 8 = I8;\n"
     "PIN 9 = I9; PIN 10 = I10; PIN 11 = I11; PIN 13 = I13; PIN 19 = C19; PIN 18 = R18; PIN 23 = C23;\n"
     "PIN 14 = R14;\n"
     "C19 = I2 & !I3 | I2 & I4 | I2 & I5 | I2 & !I6 | I2 & I7 | I2 & I8 | I2 & !I9 | I2 & I10 | I2 & I11 | I2 & !I13 | I3 & I4 | I3 & I5 | I3 & !I6 | I3 & I7 | I3 & I8 | I3 & !I9;\n"
     "!R18.D = I4 & I6 | I4 & !I7 | I4 & I8 | I4 & I9 | I4 & !I10 | I4 & I11 | I4 & I13 | I5 & !I6 | I5 & I7 | I5 & I8 | I5 & !I9 | I5 & I10 | I5 & I11 | I5 & !I13 | I6 & I7 | I6 & I8;\n"
     "!C23 = I7 & I8 | I7 & I9 | I7 & !I10 | I7 & I11 | I7 & I13 | I8 & !I9 | I8 & I10 | I8 & I11;\n"
     "R14.D = I2 & I8 | I2 & !I9 | I2 & I10 | I2 & I11 | I2 & !I13 | I3 & I4 | I3 & I5 | I3 & !I6;\n"},
};

TEST(FuseMapTest, TestDesignsProgramTheirEquations) {
  for (const Design& design : k22V10Designs) expectFuseMapProgramsSource(design.text, design.name, design.mode);
  for (const Design& design : kDesigns) expectFuseMapProgramsSource(design.text, design.name, design.mode);
}

// A sum without a term is a constant: the output always low (or high when negated), the
// enable never on, the register loading 0 (or 1). Simple mode reads an output through X.Q.
const Design kConstantDesigns[] = {
    {"E16S.PLD", kSimple,
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 19 = X; PIN 18 = NX; PIN 12 = Z;\n"
     "X = A & !A;\n!NX = A & !A;\nZ = A;\n"},
    {"Q16S.PLD", kSimple, "DEVICE GAL16V8;\nPIN 2 = A; PIN 13 = X; PIN 14 = Y;\nX = A;\nY = X.Q;\n"},
    {"Q20S.PLD", kSimple,
     "DEVICE GAL20V8;\nPIN 2 = A; PIN 3 = B; PIN 16 = X; PIN 21 = Y;\nX = A;\n!Y = X.Q & B;\n"},
    {"E16C.PLD", kComplex,
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 13 = X; PIN 14 = Y; PIN 15 = W;\n"
     "X = B; X.OE = A & !A;\nY = A & !A; Y.OE = B;\n!W = B & !B;\n"},
    {"E16R.PLD", kRegistered,
     "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 11 = OE; PIN 2 = A; PIN 12 = Q; PIN 13 = NQ; PIN 18 = C;\n"
     "Q.D = A & !A;\n!NQ.D = A & !A;\nC = A & !A; C.OE = A & !A;\n"},
    {"E20R.PLD", kRegistered,
     "DEVICE GAL20V8;\nPIN 1 = CLK; PIN 13 = OE; PIN 2 = A; PIN 15 = Q; PIN 22 = C;\n"
     "Q.D = A & !A;\n!C = A & !A; C.OE = A;\n"},
};

TEST(FuseMapTest, SumsWithoutTermsAreConstants) {
  for (const Design& design : kConstantDesigns) expectFuseMapProgramsSource(design.text, design.name, design.mode);
}

TEST(FuseMapTest, ExamplesProgramTheirEquations) {
  const std::string directory = ARDGAL_EXAMPLES_DIR;
  const std::vector<std::string> names = support::filesWithExtension(directory, ".pld");
  EXPECT_GE(names.size(), 6u);
  for (const std::string& name : names) expectFuseMapProgramsSource(readFile(directory + "/" + name), name, -1);
}

}  // namespace

namespace {

// The bundled data base must describe the chips exactly as their data gives them.
TEST(FuseMapTest, BundledRecordsMatchTheChips) {
  for (const char* name : {"GAL16V8", "GAL20V8", "ATF16V8B", "GAL20V8B"}) {
    SCOPED_TRACE(name);
    core::DataBaseSearch search;
    search.explicitPath = ARDGAL_DEVICE_DB;
    core::DeviceRecord record;
    int16_t pins = 0, buried = 0;
    core::NullView view;
    platform::File messages;
    messages.openMemory();
    ASSERT_TRUE(devicedb::findDevice(name, search, record, pins, buried, view, messages));
    const int packagePins = std::string(name).find("20V8") != std::string::npos ? 24 : 20;
    const core::DeviceRecord chip = support::galRecord(packagePins);
    EXPECT_EQ(pins, packagePins);
    EXPECT_EQ(buried, 0);
    EXPECT_EQ(record.flags, chip.flags);
    for (const auto field : {&core::DeviceRecord::layout, &core::DeviceRecord::rowStride,
                             &core::DeviceRecord::columnStride, &core::DeviceRecord::columnCount,
                             &core::DeviceRecord::poolRows, &core::DeviceRecord::fuseCount,
                             &core::DeviceRecord::entryCount}) {
      EXPECT_EQ(record.*field, chip.*field);
    }
    for (int k = 1; k <= chip.entryCount; ++k) {
      const core::SignalEntry& a = record.entries[k];
      const core::SignalEntry& b = chip.entries[k];
      EXPECT_EQ(a.signal, b.signal) << k;
      EXPECT_EQ(a.column, b.column) << k;
      EXPECT_EQ(a.rowInfo, b.rowInfo) << k;
      EXPECT_EQ(a.rowsLeft, b.rowsLeft) << k;
      EXPECT_EQ(a.polarity, b.polarity) << k;
      EXPECT_EQ(a.polarityFuse, b.polarityFuse) << k;
    }
  }
}

}  // namespace
