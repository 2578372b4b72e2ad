#pragma once
// Finding the device data base file and looking a device up in it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/compile_view.h"
#include "core/diagnostics.h"
#include "core/device_record.h"
#include "platform/files/file.h"

namespace devicedb {

/// Name of the data base file.
constexpr const char* kDataBaseName = "ARVBASE.DEV";

/// The paths openDeviceDataBase tries, in order: the explicit path alone, or the current
/// directory, each PATH element (':'-separated, an empty one is the root; one longer than
/// 500 characters ends the list), the data directory and the program's directory.
std::vector<std::string> dataBaseCandidates(const core::DataBaseSearch& search);

/// The places dataBaseCandidates searches, in that order, as words for a message:
/// "the current directory, the directories of PATH, /usr/share/ardgal, ...".
std::string describeDataBaseSearch(const core::DataBaseSearch& search);

/// Finds and opens the data base for reading: the explicit path when given, else the
/// current directory, the elements of PATH, the data directory and the program's directory.
[[nodiscard]] bool openDeviceDataBase(const core::DataBaseSearch& search, platform::File& file);

/// Looks the named device up. On success record holds its record and pinCount and
/// buriedCount are set; on failure record keeps what the reads left in it and the counts
/// keep their values. Messages about the file go to view and diagnostics.
[[nodiscard]] bool findDevice(const char* name, const core::DataBaseSearch& search, core::DeviceRecord& record, int16_t& pinCount,
                int16_t& buriedCount, core::CompileView& view, core::Diagnostics& diagnostics);
/// The same with the messages written to a message file alone.
[[nodiscard]] bool findDevice(const char* name, const core::DataBaseSearch& search, core::DeviceRecord& record, int16_t& pinCount,
                int16_t& buriedCount, core::CompileView& view, platform::File& messageStream);

/// Which value of a record a fault of checkDeviceRecord is about.
struct RecordFaultPlace {
  int entry = 0;      ///< the entry whose value is wrong, or 0 for a field of the record
  const char* field = nullptr;  ///< the record field ("entryCount", ...) when entry is 0
};

/// What makes a device record unusable (a layout of no known family, entryCount above 127, no columns, a fuse index
/// beyond the 10000-cell fuse map, a column outside the row), or "" for a sound record.
/// With place, also which value is wrong (so a description can name its line).
std::string checkDeviceRecord(const core::DeviceRecord& record, RecordFaultPlace* place = nullptr);

/// The search of the interactive program: the installed data directory and the directory
/// of the running program after the current directory and PATH.
core::DataBaseSearch programDataBaseSearch();

/// The names of every device record of the data base found (for listings).
std::vector<std::string> listDevices(const core::DataBaseSearch& search);
/// The records of the data base in file order (empty when there is none).
std::vector<core::DeviceRecord> listDeviceRecords(const core::DataBaseSearch& search);
/// For each chip (consecutive records alike but for the name) a line of its names and a
/// line of its pins, macrocells (highest pin first), rows per cell and buried nodes.
std::string describeDevices(const std::vector<core::DeviceRecord>& records);

}  // namespace devicedb
