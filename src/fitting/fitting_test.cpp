// Architecture selection, fuse-map assembly and the JEDEC file on small designs
// whose fuses are checked one by one.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "support/compile_fixture.h"
#include "fitting/fitting.h"

namespace {

using support::compileText;
using support::CompileRun;
using support::readFile;

char fuse(const CompileRun& run, int n) { return static_cast<char>(run.state->fuses()[n]); }

std::string fuses(const CompileRun& run, int first, int count) {
  std::string text;
  for (int n = first; n < first + count; ++n) text += fuse(run, n);
  return text;
}

// ---- architecture selection on the GAL16V8 ----

TEST(ArchitectureTest, RegisterWithOutputOrEnableOfTheSamePinConflicts) {
  auto run = compileText(
      "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 12 = X;\n"
      "X.D = A;\n"
      "X = B;\n"
      "X.OE = A;\n");
  EXPECT_TRUE(run->outcome.syntaxOk);
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_EQ(run->messages(),
            "\nConflicting use of pin\nIn equation beginning on line number 4"
            "\nConflicting use of pin\nIn equation beginning on line number 5");
  EXPECT_EQ(run->state->equationList, nullptr);
}

TEST(ArchitectureTest, InputsTheModeTookAwayAreReported) {
  struct Case {
    const char* source;
    const char* messages;
  };
  const Case cases[] = {
      // registered mode: pin 1 is the clock
      {"DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 12 = X; PIN 13 = Y;\nX.D = A;\nY = CLK & A;\n",
       "\n CLK is not an input in the selected mode\nIn equation beginning on line number 4"},
      // complex mode: pin 19 has no feedback
      {"DEVICE GAL16V8;\nPIN 2 = A; PIN 19 = Z; PIN 13 = Y; PIN 14 = W;\nZ = A;\nY = Z & Y;\nW = !Z | Y;\n",
       "\n Z is not an input in the selected mode\nIn equation beginning on line number 4"
       "\n Z is not an input in the selected mode\nIn equation beginning on line number 5"},
      // conflict first, then the taken-away inputs in signal order
      {"DEVICE GAL20V8;\nPIN 1 = CLK; PIN 13 = OE; PIN 2 = A; PIN 15 = X;\nX.D = A;\nX = OE & CLK;\n",
       "\nConflicting use of pin\nIn equation beginning on line number 4"
       "\n CLK is not an input in the selected mode\nIn equation beginning on line number 4"
       "\n OE is not an input in the selected mode\nIn equation beginning on line number 4"},
      // simple mode: pin 15 has no feedback, so neither has its X.Q
      {"DEVICE GAL16V8;\nPIN 2 = A; PIN 15 = X; PIN 14 = Y;\nX = A;\nY = X.Q;\n",
       "\n X.Q is not an input in the selected mode\nIn equation beginning on line number 4"},
  };
  for (const Case& c : cases) {
    auto run = compileText(c.source);
    EXPECT_TRUE(run->outcome.syntaxOk) << c.source;
    EXPECT_FALSE(run->outcome.listAvailable) << c.source;
    EXPECT_EQ(run->messages(), c.messages) << c.source;
  }
}

TEST(ArchitectureTest, SimpleModeFusesAndSignature) {
  auto run = compileText("DEVICE GAL16V8; SIGNATURE AB;\nPIN 2 = A; PIN 19 = X; PIN 13 = Y;\nX = A;\n!Y = A;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuse(*run, 2192), '1');
  EXPECT_EQ(fuse(*run, 2193), '0');
  EXPECT_EQ(fuses(*run, 2120, 8), "01111101");  // AC1: pins 19 and 13 are outputs
  EXPECT_EQ(fuses(*run, 2048, 8), "10000000");  // X active high, Y active low
  std::string signature(64, '0');
  for (const int n : {2057, 2063, 2065, 2070}) signature[n - 2056] = '1';
  EXPECT_EQ(fuses(*run, 2056, 64), signature);
  EXPECT_EQ(fuses(*run, 2128, 64), std::string(64, '1'));
  EXPECT_EQ(run->state->device.entry(19).column, -1);
}

// Simple mode feeds an output cell's pin back to its column: X.Q reads it there.
TEST(ArchitectureTest, SimpleModeReadsAnOutputThroughItsQ) {
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = A; PIN 13 = X; PIN 14 = Y;\nX = A;\nY = X.Q;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuse(*run, 2193), '0');  // simple mode
  std::string x(32, '1');
  x[22] = '0';  // pin 13's column in simple mode
  EXPECT_EQ(fuses(*run, 5 * 8 * 32, 32), x);  // Y's first row
}

// The enable row of a combinational cell starts always on without an X.OE equation and
// never on with one, so an enable whose sum has no term keeps the output off.
TEST(ArchitectureTest, EnableRowStartsOffWhenAnEnableEquationWritesIt) {
  struct Case {
    const char* enable;
    const char* row;
  };
  const Case cases[] = {
      {"", "11111111111111111111111111111111"},
      {"X.OE = A & !A;\n", "00000000000000000000000000000000"},
      {"X.OE = !A;\n", "10111111111111111111111111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enable);
    auto run = compileText(std::string("DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 13 = X; PIN 14 = Y;\n"
                                       "X = B;\nY = X;\n") +
                           c.enable);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    EXPECT_EQ(fuse(*run, 2193), '1');                 // complex mode
    EXPECT_EQ(fuses(*run, 6 * 8 * 32, 32), c.row);   // X's first row
  }
}

TEST(ArchitectureTest, RegisteredCellsAndCombinationalCells) {
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = A; PIN 12 = Q; PIN 19 = C;\nQ.D = A;\nC = A;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuse(*run, 2192), '0');
  EXPECT_EQ(fuse(*run, 2193), '1');
  EXPECT_EQ(fuses(*run, 2120, 8), "11111110");   // pin 12 registered
  EXPECT_EQ(fuses(*run, 0, 32), std::string(32, '1'));  // C's enable row: always on
  std::string a(32, '1');
  a[0] = '0';
  EXPECT_EQ(fuses(*run, 32, 32), a);                    // C's first OR row
  EXPECT_EQ(fuses(*run, 64, 32), std::string(32, '0'));  // unused rows stay cleared
  EXPECT_EQ(fuses(*run, 56 * 32, 32), a);                // Q's first D row
}

// ---- fuse-map assembly on a device with a shared pool and single fuses ----

// Pins 1-4 inputs (columns 0, 2, 4, 6), 5 GND, 10 VCC; pins 6 and 7 are fed from a pool
// of three rows at fuse 100 (OR fuses 300.. and 310..); pin 8 is a single fuse (420);
// pin 9 has two rows of its own at fuse 0. Polarity fuses 400 (6), 401 (7), 402 (9).
core::DeviceRecord poolDevice() {
  core::DeviceRecord r;
  std::snprintf(r.name, sizeof r.name, "POOLDEV");
  for (int k = 1; k <= 10; ++k) {
    core::SignalEntry& e = r.entries[k];
    e.signal = static_cast<uint16_t>(k);
    e.column = static_cast<int8_t>(k <= 4 ? 2 * (k - 1) : -1);
    e.polarity = core::Polarity::None;
  }
  r.entries[5].column = -2;
  r.entries[10].column = -3;
  r.entries[6].rowInfo = (2 << 14) | 300;
  r.entries[7].rowInfo = (2 << 14) | 310;
  r.entries[6].rowsLeft = r.entries[7].rowsLeft = 1;
  r.entries[6].polarity = r.entries[7].polarity = core::Polarity::Programmable;
  r.entries[6].polarityFuse = 400;
  r.entries[7].polarityFuse = (1 << 14) | 401;
  r.entries[8].rowInfo = (3 << 14) | 420;
  r.entries[9].rowInfo = 0;
  r.entries[9].rowsLeft = 2;
  r.entries[9].polarity = core::Polarity::Programmable;
  r.entries[9].polarityFuse = 402;
  r.poolBase = 100;
  r.rowStride = 8;
  r.columnStride = 1;
  r.columnCount = 8;
  r.orStride = 1;
  r.poolRows = 3;
  r.fuseCount = 430;
  r.entryCount = 10;
  return r;
}

// singleFusePolarity: the polarity of the single-fuse signal F (3: none; 0: programmable,
// with its polarity fuse at 403, sense 1; 1 / 2: fixed active high / low).
std::unique_ptr<CompileRun> compilePool(const std::string& equations, int singleFusePolarity = 3) {
  const std::string directory = support::scratchDirectory();
  core::DeviceRecord device = poolDevice();
  device.entries[8].polarity = static_cast<core::Polarity>(singleFusePolarity);
  device.entries[8].polarityFuse = (1 << 14) | 403;
  const std::string dataBase = support::writeDataBase(directory, {device});
  return compileText(
      "DEVICE POOLDEV;\nPIN 1 = A; PIN 2 = B; PIN 3 = C; PIN 4 = D; PIN 6 = P; PIN 7 = R; PIN 8 = F;"
      " PIN 9 = T;\n" +
          equations,
      "POOL.PLD", dataBase);
}

// ---- the GAL22V10 (layout 64) ----

constexpr const char* k22V10Pins =
    "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 6 = E; PIN 7 = F;\n"
    "PIN 8 = G; PIN 9 = H; PIN 10 = I; PIN 23 = Y; PIN 18 = W; PIN 14 = Z;\nNODE 25 = AR; NODE 26 = SP;\n";

// Cell k = 23 - pin: S0 at 5808 + 2k, S1 beside it; enable rows of pins 23, 18 and 14.
constexpr int kS0Y = 5808, kS0W = 5818, kS0Z = 5826;
constexpr int kEnableY = 44, kEnableW = 66 * 44, kEnableZ = 122 * 44;

TEST(Layout64Test, CellFusesFollowTheEquations) {
  auto run = compileText(std::string(k22V10Pins) +
                         "Y.D = A & Y;\n"        // registered, active high, always enabled
                         "!W = B;\n"             // combinational, active low
                         "Z.D = C; Z.OE = D;\n"  // registered with its own enable
                         "SIGNATURE AB;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, kS0Y, 2), "10");
  EXPECT_EQ(fuses(*run, kS0W, 2), "01");
  EXPECT_EQ(fuses(*run, kS0Z, 2), "10");
  EXPECT_EQ(fuses(*run, kEnableY, 44), std::string(44, '1'));
  EXPECT_EQ(fuses(*run, kEnableW, 44), std::string(44, '1'));
  EXPECT_EQ(fuses(*run, kEnableZ, 44), std::string(16, '1') + "0" + std::string(27, '1'));  // D: column 16
  // Unused cells (pin 22, k = 1): combinational so that the pin is an input, never enabled.
  EXPECT_EQ(fuses(*run, 5810, 2), "01");
  EXPECT_EQ(fuses(*run, 10 * 44, 44), std::string(44, '0'));
  // No reset or preset equation: rows 0 and 131 never active.
  EXPECT_EQ(fuses(*run, 0, 44), std::string(44, '0'));
  EXPECT_EQ(fuses(*run, 131 * 44, 44), std::string(44, '0'));
  // Y's own pin (column 2) is read inverted: its value is in the complement column.
  EXPECT_EQ(fuses(*run, 88, 8), "11100111");  // Y: column 3, A: column 4
  EXPECT_EQ(fuses(*run, 5828, 16), "01000001" "01000010");
}

TEST(Layout64Test, RegisteredFeedbackFollowsThePolarity) {
  // Active low: the register's inverted output is the pin itself, in the true column.
  auto lowTrue = compileText(std::string(k22V10Pins) + "!Y.D = Y.Q;\nW = Y;\n");
  ASSERT_TRUE(lowTrue->outcome.jedecAvailable) << lowTrue->messages();
  EXPECT_EQ(fuses(*lowTrue, kS0Y, 2), "00");
  EXPECT_EQ(fuses(*lowTrue, 88, 4), "1101");
  EXPECT_EQ(fuses(*lowTrue, 67 * 44, 4), "1101");  // another cell reads the same column
  auto high = compileText(std::string(k22V10Pins) + "Y.D = Y.Q;\nW = !Y;\n");
  ASSERT_TRUE(high->outcome.jedecAvailable) << high->messages();
  EXPECT_EQ(fuses(*high, 88, 4), "1110");
  EXPECT_EQ(fuses(*high, 67 * 44, 4), "1101");
}

TEST(Layout64Test, AnEmptySumStillGetsItsPolarity) {
  auto run = compileText(std::string(k22V10Pins) + "!Z = A & !A;\nY = A & !A;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, kS0Z, 2), "01");
  EXPECT_EQ(fuses(*run, kS0Y, 2), "11");
}

TEST(Layout64Test, ResetAndPresetTakeOneTermEach) {
  auto run = compileText(std::string(k22V10Pins) + "Y.D = A;\nAR = A & !B;\n!SP = C;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, 0, 10), "1111011110");
  EXPECT_EQ(fuses(*run, 131 * 44, 14), "11111111111110");  // !C
}

TEST(Layout64Test, MisfitsAreReportedAndWriteNoFuseMap) {
  const struct {
    const char* equations;
    const char* messages;
  } cases[] = {
      {"Y = A & B | B & C | C & D | D & E | E & F | F & G | G & H | H & I | I & A;\n", "\n Too many product terms in equation for output  Y"},
      {"!W.D = A & B | B & C | C & D | D & E | E & F | F & G | G & H | H & I | I & A | A & !B | B & !C | C & !D | D & !E | E & !F | F & !G | G & !H | H & !I;\n", "\n Too many product terms in equation for output !W.D"},
      {"Y.D = A;\nAR = A | B;\n", "\n Too many product terms in equation for output  AR"},
      {"Y.D = A;\nSP = !A | B;\n", "\n Too many product terms in equation for output  SP"},
      {"Y = A;\nY.OE = A | B;\n", "\n Too many product terms in equation for output  Y.OE"},
      {"Y.D = A;\nY = B;\n", "\nConflicting use of pin\nIn equation beginning on line number 6"},
      {"W = A;\nY = W.Q;\n", "\n W.Q is not an input in the selected mode\nIn equation beginning on line number 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.equations);
    auto run = compileText(std::string(k22V10Pins) + c.equations);
    EXPECT_TRUE(run->outcome.syntaxOk);
    EXPECT_FALSE(run->outcome.jedecAvailable);
    EXPECT_EQ(run->messages(), c.messages);
  }
  // Full cells are fine: 8 terms on pin 23, 16 on pin 18.
  auto full = compileText(std::string(k22V10Pins) + "Y = A & B | B & C | C & D | D & E | E & F | F & G | G & H | H & I;\n!W.D = A & B | B & C | C & D | D & E | E & F | F & G | G & H | H & I | I & A | A & !B | B & !C | C & !D | D & !E | E & !F | F & !G | G & !H;\n");
  EXPECT_TRUE(full->outcome.jedecAvailable) << full->messages();
}

TEST(AssemblyTest, RowsGetLiteralColumnsAndPolarity) {
  auto run = compilePool("!T = A & !B;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, 0, 8), "0110" "1111");  // A: column 0, !B: column 2 + 1
  EXPECT_EQ(fuses(*run, 8, 8), "00000000");
  EXPECT_EQ(fuse(*run, 402), '1');  // active low with sense 0
  auto high = compilePool("T = A;\n");
  EXPECT_EQ(fuse(*high, 402), '0');
}

TEST(AssemblyTest, OwnRowsRunOutButTheOtherOutputsAreStillAssembled) {
  auto run = compilePool("T = A | B | C;\nP = D;\n");
  EXPECT_TRUE(run->outcome.listAvailable);
  EXPECT_FALSE(run->outcome.jedecAvailable);
  EXPECT_EQ(run->messages(), "\n Too many product terms in equation for output  T");
  EXPECT_EQ(fuses(*run, 100, 8), "1111110" "1");  // P's pool row was still written
}

TEST(AssemblyTest, PoolSharesIdenticalRowsAndStopsWhenFull) {
  auto run = compilePool("P = A & B | C;\n!R = A & B;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, 100, 24), "01011111" "11110111" "00000000");
  EXPECT_EQ(fuses(*run, 300, 3), "001");
  EXPECT_EQ(fuses(*run, 310, 3), "011");  // R uses P's row 0
  EXPECT_EQ(fuse(*run, 400), '0');
  EXPECT_EQ(fuse(*run, 401), '0');  // active low, sense 1

  auto full = compilePool("P = A | B | C;\nR = D;\n");
  EXPECT_FALSE(full->outcome.jedecAvailable);
  EXPECT_EQ(full->messages(), "\n Too many product terms in equation for output  R");
}

// Only the constant and its complement decide the fuse; the output's own sign plays no
// part. A polarity fuse (0) takes the sign; a fixed polarity (1, 2) makes the translation
// turn the constant over.
TEST(AssemblyTest, SingleFuseTakesTheConstant) {
  struct Case {
    const char* equation;
    int polarity;
    char fuse;
    char polarityFuse;
  };
  const Case cases[] = {
      {"F = VCC;\n", 3, '1', '0'},  {"F = GND;\n", 3, '0', '0'},  {"F = !VCC;\n", 3, '0', '0'},
      {"!F = VCC;\n", 3, '1', '0'}, {"!F = GND;\n", 3, '0', '0'}, {"!F = !GND;\n", 3, '1', '0'},
      {"!F = GND;\n", 0, '0', '0'}, {"F = GND;\n", 0, '0', '1'},  {"!F = VCC;\n", 0, '1', '0'},
      {"!F = GND;\n", 1, '1', '0'}, {"F = GND;\n", 2, '1', '0'},  {"!F = GND;\n", 2, '0', '0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.equation) + " polarity " + std::to_string(c.polarity));
    auto run = compilePool(c.equation, c.polarity);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    EXPECT_EQ(fuse(*run, 420), c.fuse);
    EXPECT_EQ(fuse(*run, 403), c.polarityFuse);
  }
}

// An output whose sum has no term gets its polarity fuse as if a term had come through
// its signal's first column, and a pool output is connected to no pool row.
TEST(AssemblyTest, OutputsWithoutTermsGetTheirPolarityAndOrFuses) {
  struct Case {
    const char* equations;
    char tPolarity;  // fuse 402, sense 0: '1' = active low
    char rPolarity;  // fuse 401, sense 1: '1' = active high
    const char* rOr;  // R's OR fuses 310..312
  };
  const Case cases[] = {
      {"!T = A & !A;\n", '1', '0', "000"},
      {"T = A & !A;\n", '0', '0', "000"},
      {"R = A & !A;\n", '0', '1', "111"},
      {"!R = A & !A;\n", '0', '0', "111"},
      // the signal's terms came through its first column: its fuse stays
      {"T = A;\n!T = B & !B;\n", '0', '0', "000"},
      {"!T = A;\nT = B & !B;\n", '1', '0', "000"},
      // no term in either column: the first column's sign
      {"!T = A & !A;\nT = B & !B;\n", '1', '0', "000"},
      {"R = A & !A;\nP = B;\n", '0', '1', "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equations);
    auto run = compilePool(c.equations);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    EXPECT_EQ(fuse(*run, 402), c.tPolarity);
    EXPECT_EQ(fuse(*run, 401), c.rPolarity);
    EXPECT_EQ(fuses(*run, 310, 3), c.rOr);
  }
  auto shared = compilePool("R = A & !A;\nP = B;\n");
  EXPECT_EQ(fuses(*shared, 300, 3), "011");  // P alone takes pool row 0
}

TEST(AssemblyTest, ConstantsMakeRowsAlwaysTrueOrFalse) {
  auto run = compilePool("T = VCC;\nP = GND;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fuses(*run, 0, 8), "11111111");
  EXPECT_EQ(fuses(*run, 100, 8), "00000000");
}

// ---- the product-term file read back ----

// Assembly takes only the file this compile wrote: another compile of the same name may
// have cut or rewritten it in between, and its terms would give a wrong fuse map.
TEST(AssemblyTest, RefusesAProductTermFileThatIsNotThisCompiles) {
  const std::string source = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 19 = X; PIN 18 = Y;\nX = A & B | !A;\nY = B;\n";
  const auto replace = [](const std::string& from, const std::string& to) {
    return [from, to](std::string& file) {
      const size_t at = file.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      file.replace(at, from.size(), to);
    };
  };
  const auto lastLine = [](std::string& file) { return file.rfind('\n', file.size() - 2) + 1; };
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"another input width", replace(".i 45\r\n", ".i 41\r\n")},
      {"more outputs", replace(".o 2\r\n", ".o 3\r\n")},
      {"fewer terms", replace(".p 3\r\n", ".p 2\r\n")},
      {"more terms than follow", replace(".p 3\r\n", ".p 4\r\n")},
      {"no header", [](std::string& file) { file.erase(0, file.find(".p")); }},
      {"empty", [](std::string& file) { file.clear(); }},
      {"last term missing", [&](std::string& file) { file.resize(lastLine(file)); }},
      {"cut in a term", [&](std::string& file) { file.resize(lastLine(file) + 20); }},
      {"line break missing at the end", [](std::string& file) { file.resize(file.size() - 2); }},
      {"a bad input character", [&](std::string& file) { file[lastLine(file) + 1] = 'x'; }},
      {"a short output part", [](std::string& file) { file.erase(file.size() - 3, 1); }},
      {"a long output part", [](std::string& file) { file.insert(file.size() - 2, "0"); }},
      {"a bad output character", [](std::string& file) { file[file.size() - 3] = '2'; }},
      {"a term more", [&](std::string& file) { file += file.substr(lastLine(file)); }},
  };
  const auto whole = compileText(source);
  ASSERT_TRUE(whole->outcome.jedecAvailable) << whole->messages();
  {
    auto run = support::compileUpToAssembly(source);
    ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
    ASSERT_EQ(readFile(run->path("DESIGN.OUT")).substr(0, 19), ".i 45\r\n.o 2\r\n.p 3\r\n");
    EXPECT_TRUE(fitting::assembleFuseMap(*run->state));
    EXPECT_EQ(run->messages(), "");
    EXPECT_EQ(fitting::jedecText(*run->state), fitting::jedecText(*whole->state));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = support::compileUpToAssembly(source);
    ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
    const std::string path = run->path("DESIGN.OUT");
    std::string file = readFile(path);
    c.change(file);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    EXPECT_FALSE(fitting::assembleFuseMap(*run->state));
    EXPECT_EQ(run->messages(), "\n Product-term file " + path + " does not hold the terms of this compile");
  }
}

// ---- the JEDEC file ----

TEST(JedecTest, SmallMapByteForByte) {
  auto state = std::make_unique<core::CompileState>();
  state->device.fuseCount = 4;
  state->device.columnCount = 2;
  const char map[] = "0101";
  for (int n = 0; n < 4; ++n) state->fuses()[n] = map[n];
  platform::File out;
  out.openMemory(platform::FileMode::WriteText);
  ASSERT_TRUE(fitting::writeJedec(*state, out));
  EXPECT_EQ(out.contents(), std::string("\x02*QF4*L0 \r\n01\r\n01\r\n*C000A*\x03" "042F\r\n\x1a"));
}

// The file of X = A on the GAL16V8, built here from the chip's fuse layout, with the
// checksums worked out by hand; both writes of one compile must give it.
TEST(JedecTest, ChipFileHoldsTheExpectedFusesAndIsWrittenAlikeTwice) {
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = A; PIN 19 = X;\nX = A;\n");
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  std::string map(2194, '0');
  map.replace(1, 31, std::string(31, '1'));      // row 0 (pin 19): A connected at column 0
  map[2048] = '1';                               // pin 19 active high
  map.replace(2121, 7, std::string(7, '1'));     // AC1: pins 18 down to 12 are not outputs
  map.replace(2128, 64, std::string(64, '1'));   // every row enabled
  map[2192] = '1';                               // SYN 1, AC0 0: simple mode
  std::string expected = "\x02*QF2194*L0 ";  // 69 lines of fuses, the last of 18
  for (size_t line = 0; line < map.size(); line += 32) expected += "\r\n" + map.substr(line, 32);
  expected += "\r\n*C0CF3*\x03" "A5F1\r\n\x1a";
  for (int write = 0; write < 2; ++write) {
    SCOPED_TRACE(write);
    platform::File out;
    out.openMemory(platform::FileMode::WriteText);
    ASSERT_TRUE(fitting::writeJedec(*run->state, out));
    EXPECT_EQ(out.contents(), expected);
  }
}

}  // namespace
