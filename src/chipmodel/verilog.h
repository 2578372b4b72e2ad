#pragma once
// A Verilog-2001 model of the programmed chip, written from its fuse map: what is
// burned, not what the source meant, so that the board around the chip can be
// simulated with the chip as it will be.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chipmodel/chip.h"
#include "chipmodel/vectors.h"

namespace chipmodel {

/// The module text. Every named pin becomes a port of that name, and so does every
/// other pin the fuses read or drive (as pinN); the power pins never do.
std::string verilogModel(const Chip& chip, std::string_view moduleName, const std::vector<PinName>& pins);

/// The model's ports in their order: pin number and Verilog name.
std::vector<std::pair<int, std::string>> verilogPorts(const Chip& chip, const std::vector<PinName>& pins);

/// A test bench module `<moduleName>_bench` that runs the vectors on the model: each line
/// sets its inputs, pulses its clocks, and prints "LINE:" and H, L, Z or X for each ORDER
/// pin the line expects a level of (H, L or Z). Pins it does not drive are pulled low,
/// as the chip model takes them.
std::string verilogTestBench(const Chip& chip, std::string_view moduleName, const std::vector<PinName>& pins,
                             const VectorSet& vectors);

}  // namespace chipmodel
