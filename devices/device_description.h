#pragma once
// The readable text form of device records: parsed into records for the data base
// file and printed back from the records of any data base file.

#include <string>
#include <vector>

#include "core/device_record.h"

namespace devices {

/// Parses one description text; appends one record per device name. On error returns
/// false and sets error to "origin:line: what is wrong".
bool parseDescription(const std::string& text, const std::string& origin, std::vector<core::DeviceRecord>& records,
                      std::string& error);

/// The bytes of a data base file: the header record, then the records in order.
std::string buildDataBase(const std::vector<core::DeviceRecord>& records);

/// Prints every record of data base bytes in the description form (header as comments).
/// False when the bytes are no data base (then text says why).
bool dumpDataBase(const std::string& bytes, std::string& text);

/// Prints one record in the description form.
std::string printRecord(const core::DeviceRecord& record);

}  // namespace devices
