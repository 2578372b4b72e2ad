#pragma once
// Hand-made fuse maps for the tests, from the chips' fuse numbers.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "chipmodel/chip.h"

namespace chipmodel::testing {

struct Fuses {
  DeviceKind kind;
  std::string map;

  explicit Fuses(DeviceKind k) : kind(k), map(static_cast<size_t>(fuseCount(k)), '0') {}

  int columns() const { return kind == DeviceKind::Gal16V8 ? 32 : kind == DeviceKind::Gal22V10 ? 44 : 40; }
  Fuses& set(int fuse, char value) {
    map[static_cast<size_t>(fuse)] = value;
    return *this;
  }
  /// A product of true (column) or complemented (column + 1) literals; no literals: always true.
  /// On the 16V8/20V8 the row's enable fuse is set too.
  Fuses& row(int row, std::initializer_list<std::pair<int, bool>> literals) {
    const size_t start = static_cast<size_t>(row * columns());
    map.replace(start, static_cast<size_t>(columns()), static_cast<size_t>(columns()), '1');
    for (const auto& [column, negated] : literals) map[start + static_cast<size_t>(column + (negated ? 1 : 0))] = '0';
    if (kind == DeviceKind::Gal16V8) set(2128 + row, '1');
    if (kind == DeviceKind::Gal20V8) set(2640 + row, '1');
    return *this;
  }
  // 16V8 fuses by cell pin (cell index 19 - pin).
  Fuses& simple16() { return set(2192, '1').set(2193, '0'); }
  Fuses& complex16() { return set(2192, '1').set(2193, '1'); }
  Fuses& registered16() { return set(2192, '0').set(2193, '1'); }
  Fuses& xor16(int pin, bool activeHigh) { return set(2048 + 19 - pin, activeHigh ? '1' : '0'); }
  Fuses& ac1_16(int pin, bool value) { return set(2120 + 19 - pin, value ? '1' : '0'); }
  // 22V10 cell fuses by pin (cell k = 23 - pin).
  Fuses& s0(int pin, bool activeHigh) { return set(5808 + 2 * (23 - pin), activeHigh ? '1' : '0'); }
  Fuses& s1(int pin, bool combinational) { return set(5809 + 2 * (23 - pin), combinational ? '1' : '0'); }
  // 20RA10 cells by pin (cell k = 23 - pin, rows 8k: enable, clock, reset, preset, 4 OR rows).
  Fuses& xorRa10(int pin, bool activeHigh) { return set(3200 + 23 - pin, activeHigh ? '1' : '0'); }
  Fuses& cellRow(int pin, int rowInCell, std::initializer_list<std::pair<int, bool>> literals) {
    return row(8 * (23 - pin) + rowInCell, literals);
  }

  Chip chip() const {
    std::string error;
    auto c = Chip::fromFuses(kind, map, &error);
    if (!c) throw std::runtime_error(error);
    return *c;
  }
};

}  // namespace chipmodel::testing
