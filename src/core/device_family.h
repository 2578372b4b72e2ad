#pragma once
// The device families: how the output cells of a device are configured. A record
// names its family by its `layout` word; every stage that treats families apart asks
// deviceFamily() and looks the family up in its own table (architecture selection:
// one selector per family).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/device_record.h"

namespace core {

/// How a device's output cells are configured.
enum class DeviceFamily : uint8_t {
  /// No architecture selection: the record's entries say everything.
  FixedCells,
  /// Eight cells sharing a global mode (simple, complex, registered), 20 pins: the GAL16V8.
  EightCells20,
  /// The same eight cells on 24 pins: the GAL20V8.
  EightCells24,
  /// Ten cells, each registered or combinational, the polarity fuse behind the register:
  /// the GAL22V10.
  PerCell,
  /// Ten cells with their own clock, reset and preset rows and no mode fuses: the GAL20RA10.
  AsyncCells,
};

/// What the stages share about a family with architecture selection.
struct FamilyFacts {
  DeviceFamily family;
  /// The record's `layout` word that names the family.
  uint16_t layout;
  /// True when a registered cell's polarity fuse stands behind the register, so that it
  /// also decides the level the pin shows after power-up, reset and preset.
  bool polarityBehindRegister;
};

/// Every family a record with architecture selection may name, in order of layout word.
std::span<const FamilyFacts> layoutFamilies();

/// The family whose layout word is layout; nullopt for a word no family has.
std::optional<DeviceFamily> familyOfLayout(uint16_t layout);

/// The family of a record: FixedCells without architecture selection, else the family
/// its layout word names; nullopt for a layout word no family has.
std::optional<DeviceFamily> deviceFamily(const DeviceRecord& record);

/// The facts of a family with architecture selection; nullptr for FixedCells.
const FamilyFacts* familyFacts(DeviceFamily family);
/// The facts of the record's family; nullptr without architecture selection or for a
/// layout word no family has.
const FamilyFacts* familyFacts(const DeviceRecord& record);

/// The known layout words for a message: "0, 32, 64 or 96".
std::string knownLayoutsText();

}  // namespace core
