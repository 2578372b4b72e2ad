// The Verilog model: its text, and, where Icarus Verilog is installed, a simulation
// of it that must give what the chip model gives.

#include "chipmodel/verilog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "chipmodel/test_fuses.h"
#include "support/files.h"
#include "support/scratch.h"

namespace chipmodel {
namespace {

using testing::Fuses;

// The counter of the vector tests: 22V10, Q0 (pin 23) toggles, Q1 (pin 22, active low)
// = Q1 ^ Q0, enabled by EN (pin 3), RST (pin 2) the asynchronous reset, SP = pin 4 & pin 5.
Chip counter() {
  Fuses f(DeviceKind::Gal22V10);
  f.s0(23, true).s1(23, false).s0(22, false).s1(22, false);
  f.row(0, {{4, false}}).row(131, {{8, false}, {12, false}});
  f.row(1, {}).row(2, {{2, false}});
  f.row(10, {{8, false}});
  f.row(11, {{6, false}, {3, false}}).row(12, {{6, true}, {2, false}});
  return f.chip();
}
const std::vector<PinName> kCounterPins = {{"CLK", 1}, {"RST", 2}, {"EN", 3}, {"Q0", 23}, {"Q1", 22}};

// A 16V8 in registered mode: Q (pin 19) = D (pin 2) registered, Y (pin 17, combinational,
// enabled by pin 3) = !Q & pin 4, /OE on pin 11.
Chip registered16() {
  Fuses f(DeviceKind::Gal16V8);
  f.registered16().xor16(19, true).xor16(17, false).ac1_16(17, true);
  for (int pin = 12; pin <= 18; ++pin) {
    if (pin != 17) f.ac1_16(pin, true);  // unused cells: combinational, never enabled
  }
  f.row(0, {{0, false}});
  f.row(16, {{4, false}}).row(17, {{2, false}}).row(18, {{8, true}});  // !Y = Q | !pin 4
  return f.chip();
}
const std::vector<PinName> kRegisteredPins = {{"CLK", 1}, {"D", 2}, {"EN", 3}, {"B", 4}, {"OE", 11},
                                              {"Q", 19}, {"Y", 17}, {"wire", 5}};

TEST(VerilogTest, ModelShowsWhatIsBurned) {
  const std::string text = verilogModel(counter(), "count2", kCounterPins);
  for (const char* line : {"module count2 (CLK, RST, EN, pin4, Q1, Q0);", "  input CLK;  // pin 1", "  inout Q1;  // pin 22",
                           "  output Q0;  // pin 23", "  wire #1 g_ar = RST;  // asynchronous reset, row 0",
                           "  wire g_sp = EN & pin4;", "  wire g_s23 = (~g_q23);",
                           "  wire g_s22 = (g_q23 & g_q22)\n      | (~g_q23 & ~g_q22);", "  wire g_v22 = ~g_s22;",
                           "  always @(posedge CLK or posedge g_ar)", "    if (g_ar) g_q22 <= 1'b1;",
                           "    else if (g_sp) g_q22 <= 1'b0;", "  assign Q1 = (EN) ? g_q22 : 1'bz;",
                           "  assign Q0 = g_q23;"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // An unnamed pin the fuses read becomes pinN; a keyword is escaped; the internal
  // prefix moves out of the way of a port that starts with it.
  const std::string r = verilogModel(registered16(), "module", {{"g_x", 2}, {"CLK", 1}, {"OE", 11}});
  for (const char* line : {"module \\module  (", "  input g_x;", "  reg gg_q19;", "  initial gg_q19 = 1'b1;",
                           "  always @(posedge CLK) gg_q19 <= gg_v19;", "  assign pin19 = (~OE) ? gg_q19 : 1'bz;",
                           "  inout pin17;"}) {
    EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
  }
  EXPECT_NE(verilogModel(registered16(), "m", kRegisteredPins).find("input \\wire ;"), std::string::npos);
}

// Simulates the model with its test bench and returns what the bench prints.
std::string simulate(const Chip& chip, const std::vector<PinName>& pins, const std::string& vectorText) {
  const VectorSet set = parseVectors(vectorText, "T.vec", pins);
  EXPECT_TRUE(set.ok());
  EXPECT_EQ(runVectors(chip, set, "T.vec"), std::vector<std::string>{});  // the chip model passes them
  const support::ScratchDirectory dir("chipmodel_verilog_");
  const std::string base = dir.path();
  {
    std::ofstream(base + "/model.v") << verilogModel(chip, "dut", pins)
                                     << verilogTestBench(chip, "dut", pins, set);
  }
  const std::string command = "iverilog -g2001 -o " + base + "/sim " + base + "/model.v >" + base +
                              "/log 2>&1 && vvp -n " + base + "/sim >" + base + "/out 2>>" + base + "/log";
  const int rc = std::system(command.c_str());
  std::string result = support::readFile(base + "/out");
  if (rc != 0) result = "failed: " + support::readFile(base + "/log");
  // Keep only the bench's lines.
  std::string lines;
  std::istringstream in(result);
  for (std::string line; std::getline(in, line);) {
    if (line.find(':') != std::string::npos && line.find("$finish") == std::string::npos) lines += line + "\n";
  }
  return rc != 0 ? result : lines;
}

// The bench prints, per vector line, the levels the line expects: when the chip model
// passes the vectors, the simulation must print exactly those.
std::string expected(const std::string& vectorText, const std::vector<PinName>& pins) {
  const VectorSet set = parseVectors(vectorText, "T.vec", pins);
  std::string text;
  for (const TestVector& v : set.vectors) {
    text += std::to_string(v.line) + ":";
    for (const char s : v.symbols) {
      if (s == 'H' || s == 'L' || s == 'Z') text += s;
    }
    text += "\n";
  }
  return text;
}

TEST(VerilogTest, IcarusSimulationMatchesTheChipModel) {
  if (std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Icarus Verilog is not installed";
  }
  const std::string counting =
      "ORDER CLK, RST, EN, Q0, Q1;\n0 1 1 L H\nC 0 1 H H\nC 0 1 L L\nC 0 0 H Z\nC 0 1 L H\n0 1 1 L H\n";
  EXPECT_EQ(simulate(counter(), kCounterPins, counting), expected(counting, kCounterPins));
  const std::vector<PinName> withSp = {{"CLK", 1}, {"RST", 2}, {"EN", 3}, {"S", 4}, {"Q0", 23}, {"Q1", 22}};
  const std::string preset = "ORDER CLK, RST, EN, S, Q0, Q1;\n0 1 1 0 L H\nC 0 1 1 H L\nC 0 1 0 L H\n";
  EXPECT_EQ(simulate(counter(), withSp, preset), expected(preset, withSp));
  const std::string registered =
      "ORDER CLK, D, EN, B, OE, Q, Y;\n0 0 0 0 0 H Z\nC 0 1 1 0 L H\nC 1 1 1 0 H L\nC 0 1 0 1 Z L\n";
  EXPECT_EQ(simulate(registered16(), kRegisteredPins, registered), expected(registered, kRegisteredPins));
}

// A 20RA10: Q (pin 23) takes B (pin 4) on the rising edge of CLK (pin 2), reset by RST
// (pin 3); Y (pin 21) is D = B with reset and preset both A (pin 5), so that it passes B
// straight to its pin while A is 1, and holds an unknown state once A falls.
TEST(VerilogTest, AsyncCellsSimulateLikeTheChipModel) {
  if (std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Icarus Verilog is not installed";
  }
  constexpr int kEnable = 0, kClock = 1, kReset = 2, kPreset = 3, kOr = 4;
  Fuses f(DeviceKind::Gal20Ra10);
  f.xorRa10(23, true).xorRa10(21, true);
  f.cellRow(23, kEnable, {}).cellRow(23, kClock, {{0, false}}).cellRow(23, kReset, {{4, false}});
  f.cellRow(23, kOr, {{8, false}});
  f.cellRow(21, kEnable, {}).cellRow(21, kReset, {{12, false}}).cellRow(21, kPreset, {{12, false}});
  f.cellRow(21, kOr, {{8, false}});
  const std::vector<PinName> pins = {{"CLK", 2}, {"RST", 3}, {"B", 4}, {"A", 5}, {"OEN", 13}, {"Q", 23}, {"Y", 21}};
  const std::string vectors =
      "ORDER CLK, RST, A, B, OEN, Q, Y;\n"
      "0 1 0 0 0 L *\n"
      "C 0 0 1 0 H *\n"
      "0 0 1 1 0 H H\n"
      "0 0 1 0 0 H L\n"
      "C 0 1 0 0 L L\n"
      "0 0 0 1 0 L *\n"
      "0 0 0 1 1 Z Z\n";
  EXPECT_EQ(simulate(f.chip(), pins, vectors), expected(vectors, pins));
}

// A 22V10 whose reset is R & !A (R pin 2, A pin 3): Q (pin 23) registers D (pin 4).
Chip resetOnEdge() {
  Fuses f(DeviceKind::Gal22V10);
  f.s0(23, true).s1(23, false);
  f.row(0, {{4, false}, {8, true}});
  f.row(1, {}).row(2, {{12, false}});
  for (int pin = 14; pin <= 22; ++pin) f.s1(pin, true);  // unused cells: inputs
  return f.chip();
}

// Inputs that change in the same step never pulse a reset that is off before and after:
// R and A rising together leave the register alone, in whichever order the bench drives
// them, as the chip model has it.
TEST(VerilogTest, InputsChangingTogetherDoNotPulseTheReset) {
  if (std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Icarus Verilog is not installed";
  }
  const std::vector<PinName> pins = {{"CLK", 1}, {"R", 2}, {"A", 3}, {"D", 4}, {"Q", 23}};
  for (const char* order : {"ORDER CLK, R, A, D, Q;\n", "ORDER CLK, A, R, D, Q;\n"}) {
    SCOPED_TRACE(order);
    const bool rFirst = std::string(order).find("R, A") != std::string::npos;
    auto line = [&](const char* clk, const char* r, const char* a, const char* rest) {
      return std::string(clk) + " " + (rFirst ? r : a) + " " + (rFirst ? a : r) + " " + rest + "\n";
    };
    const std::string vectors = order + line("0", "0", "0", "1 L") + line("C", "0", "0", "1 H") +
                                line("0", "1", "1", "1 H") + line("0", "0", "0", "1 H") + line("0", "1", "0", "1 L") +
                                line("C", "0", "1", "0 L") + line("C", "0", "1", "1 H") + line("0", "1", "1", "1 H");
    EXPECT_EQ(simulate(resetOnEdge(), pins, vectors), expected(vectors, pins));
  }
  EXPECT_NE(verilogModel(resetOnEdge(), "m", pins).find("The hazards of the real chip are not modelled."),
            std::string::npos);
}

}  // namespace
}  // namespace chipmodel
