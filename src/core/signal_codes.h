#pragma once
// The encodings the stages share about signals: the pin-function codes of a signal
// word, the columns that are no AND-array column, and the usage bits of the pin table.
// Named once here; the device descriptions, the syntax check, architecture selection,
// assembly, reduction and the proof use the names.

#include <cstdint>

namespace core {

/// Pin-function codes: the high byte of the signal word of a pin function (X.Q, X.D,
/// X.OE, ...); the low byte is the package pin.
constexpr uint8_t kFunctionQ = 0x81;
constexpr uint8_t kFunctionD = 0x91;
constexpr uint8_t kFunctionE = 0x92;
constexpr uint8_t kFunctionS = 0x93;
constexpr uint8_t kFunctionR = 0x94;
constexpr uint8_t kFunctionJ = 0x95;
constexpr uint8_t kFunctionK = 0x96;
constexpr uint8_t kFunctionOe = 0xA1;
constexpr uint8_t kFunctionPr = 0xA2;
constexpr uint8_t kFunctionRs = 0xA3;
constexpr uint8_t kFunctionCk = 0xA4;

/// The signal word of pin function code of pin.
constexpr uint16_t functionSignal(uint8_t code, int pin) { return static_cast<uint16_t>(code << 8 | (pin & 0xFF)); }

/// Signal word of buried node k: kNodeSignal | k.
constexpr uint16_t kNodeSignal = 0x4000;
/// Signal word of a node named by its own number k: kOwnNodeSignal | k.
constexpr uint16_t kOwnNodeSignal = 0xB000;
/// High nibble of kOwnNodeSignal (signal >> 12).
constexpr int kOwnNodeNibble = 0xB;
/// Set in the signal word of a pin function (and of a node named by its own number).
constexpr uint16_t kFunctionSignalBit = 0x8000;

/// Values of SignalEntry::column that are no AND-array column.
constexpr int8_t kColumnNone = -1;  ///< not an input
constexpr int8_t kColumnGnd = -2;   ///< the GND pin: its true literal is constant 0
constexpr int8_t kColumnVcc = -3;   ///< the VCC pin: its true literal is constant 1

/// True for the column of the GND or the VCC pin.
constexpr bool isConstantColumn(int column) { return column == kColumnGnd || column == kColumnVcc; }

/// Usage bits of a pin-table entry, set by the equation pass: one per pin function
/// written, and whether the pin is written (an output) or read (an input).
constexpr uint16_t kUsageOe = 0x0001;
constexpr uint16_t kUsagePr = 0x0002;
constexpr uint16_t kUsageRs = 0x0004;
constexpr uint16_t kUsageCk = 0x0008;
constexpr uint16_t kUsageLq = 0x0010;
constexpr uint16_t kUsageDq = 0x0020;
constexpr uint16_t kUsageD = 0x0040;
constexpr uint16_t kUsageE = 0x0080;
constexpr uint16_t kUsageS = 0x0100;
constexpr uint16_t kUsageR = 0x0200;
constexpr uint16_t kUsageJ = 0x0400;
constexpr uint16_t kUsageK = 0x0800;
constexpr uint16_t kUsageQ = 0x2000;
constexpr uint16_t kUsedAsOutput = 0x4000;
constexpr uint16_t kUsedAsInput = 0x8000;

}  // namespace core
