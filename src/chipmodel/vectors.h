#pragma once
// Test vectors: the vector file (an ORDER statement naming pins, then one vector a
// line), running the vectors on the chip model, and the JEDEC V fields.
//
//   /* 4-bit counter: reset, then count */
//   ORDER CLK, RST, Q0, Q1, Q2, Q3;
//   0 1 L L L L
//   C 0 H L L L
//
// Symbols, in either case: 0 / 1 drive a pin, C a clock pulse low-high-low, K a
// pulse high-low-high, X neither driven nor tested, H / L / Z the level expected
// (Z: high impedance), * an output not checked.

#include <string>
#include <string_view>
#include <vector>

#include "chipmodel/chip.h"

namespace chipmodel {

/// A declared pin: its name as declared and its number.
struct PinName {
  std::string name;
  int pin = 0;
};

struct TestVector {
  int line = 0;
  std::string symbols;  // one per ORDER entry, upper case
};

struct VectorSet {
  std::vector<int> pins;            // the ORDER, as pin numbers
  std::vector<std::string> names;   // the ORDER, as declared
  std::vector<TestVector> vectors;
  std::vector<std::string> errors;  // "FILE.vec:LINE: error: ..."
  bool ok() const { return errors.empty(); }
};

/// Reads a vector file; names are looked up case-insensitively in `pins`.
VectorSet parseVectors(std::string_view text, std::string_view fileName, const std::vector<PinName>& pins);

/// Runs the vectors on the chip from power-up: each line sets its inputs, applies its
/// pulses (a rising edge on pin 1 clocks the registers), settles and compares.
/// Returns one "FILE.vec:LINE: error: ..." per failure; empty when all pass.
std::vector<std::string> runVectors(const Chip& chip, const VectorSet& set, std::string_view fileName);

/// The JEDEC count field for the vectors, "QV<n>*".
std::string jedecVectorCount(const VectorSet& set);
/// The JEDEC V fields, one a line ("V0001 C01...N*\n"): a symbol per pin, pin 1 first,
/// N for the power pins, X for pins the ORDER does not name or does not check.
std::string jedecVectorFields(DeviceKind kind, const VectorSet& set);

}  // namespace chipmodel
