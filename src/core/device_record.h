#pragma once
// The record of one device as the device data base file holds it: its signal
// entries (pins, buried nodes, pin functions), its fuse geometry and counts.

#include <cstdint>
#include <string>

#include "core/signal_codes.h"

namespace core {

/// Size of one record of the data base file, the header record included.
constexpr int kRecordSize = 4128;
/// The header record that begins a data base file: this name, and the file's revision
/// level in its layout word.
constexpr const char* kDataBaseMagic = "KORLIX";
constexpr uint16_t kDataBaseRevision = 0x0100;
/// Highest signal number the system handles (product terms have 128 positions).
constexpr int kMaxEntryCount = 127;
/// Signal slots a record has room for (slot 0 unused).
constexpr int kEntrySlots = 256;
/// Fuse cells of the fuse map; every fuse index of a device lies below it.
constexpr int kFuseCells = 10000;

/// Output kinds in bits 15..14 of rowInfo.
constexpr int kKindRows = 0;        // own product-term rows (0 or 1)
constexpr int kKindPool = 2;        // fed from the shared product-term pool
constexpr int kKindSingleFuse = 3;  // one fuse set to VCC or GND

/// How the active level of an output is set (bits 1..0 of an entry's sixth byte).
enum class Polarity : uint8_t {
  Programmable = 0,  ///< by the entry's polarity fuse
  FixedHigh = 1,     ///< always active high
  FixedLow = 2,      ///< always active low
  None = 3,          ///< not an output with a polarity
};

/// One signal of a device: a package pin, a buried node or a pin function.
struct SignalEntry {
  uint16_t signal = 0;         ///< class, function and pin number (see signalClass etc.)
  uint16_t rowInfo = 0;        ///< output kind (bits 15..14) and a fuse index (bits 13..0)
  int8_t column = kColumnNone;  ///< AND-array column of the true literal, or kColumnNone / kColumnGnd / kColumnVcc
  Polarity polarity = Polarity::None;
  uint8_t rowsLeft = 0;        ///< product-term rows still free (kinds 0 and 1), 0..63
  uint16_t polarityFuse = 0;   ///< fuse index (bits 13..0) and sense (bits 15..14)
  uint16_t orColumnReady = 0;  ///< set by fuse-map assembly once the OR fuses are prepared
  /// Not in the file: set by architecture selection when the signal's value is in the
  /// column after `column` and its inverse in `column` (the feedback of a registered
  /// 22V10 cell that is active high). Fuse-map assembly then swaps the two.
  bool invertedFeedback = false;

  /// Bits 15..14 of signal: the kind of signal (pin, node, pin function).
  int signalClass() const { return signal >> 14; }
  /// Bits 15..8 of signal: the pin-function code of a pin function (kFunctionD, ... in
  /// core/signal_codes.h).
  uint8_t functionCode() const { return static_cast<uint8_t>(signal >> 8); }
  /// Bits 7..0 of signal: the package pin.
  int pinNumber() const { return signal & 0xFF; }
  /// The output kind: 0 or 1 own rows, kKindPool or kKindSingleFuse.
  int kind() const { return rowInfo >> 14; }
  /// The first fuse of the output's rows (or its single fuse).
  int rowFuse() const { return rowInfo & 0x3FFF; }
  /// The fuse number of the polarity fuse.
  int polarityFuseIndex() const { return polarityFuse & 0x3FFF; }
  /// The polarity fuse's sense: 1 sets it for an active-high output, 0 for an active-low one.
  int polaritySense() const { return polarityFuse >> 14; }
};

/// A device record: the working copy that a compile reads and (during fitting) changes.
struct DeviceRecord {
  char name[12] = {};        ///< NUL-terminated, upper case
  uint8_t flags = 0;         ///< bit 1: hasArchitecture
  uint16_t layout = 0;       ///< the device family (see device_family.h); header: revision
  SignalEntry entries[kEntrySlots];  ///< index = signal number; entry 0 unused
  uint16_t poolBase = 0;
  uint16_t rowStride = 0;
  uint16_t columnStride = 0;
  uint16_t columnCount = 0;
  uint16_t orStride = 0;
  uint16_t poolRows = 0;
  uint16_t fuseCount = 0;
  uint16_t entryCount = 0;

  /// True for a device whose macrocell mode the architecture selection chooses.
  bool hasArchitecture() const { return (flags & 2) != 0; }
  /// The entry of |signal|; a number outside 1..entryCount gives an entry that is
  /// neither an input nor an output (column -1, no rows, no polarity).
  const SignalEntry& entry(int signal) const;
  /// Same, writable; outside 1..entryCount a scratch entry reset to the neutral values.
  SignalEntry& entryForUpdate(int signal);

  /// Decodes the 4128 bytes of a record (little-endian words).
  static DeviceRecord decode(const uint8_t* bytes);
  /// Encodes the record into 4128 bytes (device description tool).
  void encode(uint8_t* bytes) const;

 private:
  SignalEntry scratch_;
};

/// Where findDevice looks for the data base file.
struct DataBaseSearch {
  std::string explicitPath;      ///< when not empty, only this file is used (batch --device-db)
  std::string dataDirectory;     ///< directory of the installed data base; empty: none
  std::string programDirectory;  ///< directory that holds the running program; empty: none
};

/// The header record of a data base file of this revision.
DeviceRecord dataBaseHeader();

}  // namespace core
