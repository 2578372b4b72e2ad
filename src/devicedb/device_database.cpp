// Finding the device data base file, checking its header and records, and reading a device.

#include "devicedb/device_database.h"

#include <cstdlib>
#include <cstring>

#include "core/device_family.h"
#include "platform/files/file_system.h"

namespace devicedb {
namespace {

/// A PATH element longer than this ends the search.
constexpr size_t kMaxPathElement = 500;

// A false result means just that this candidate did not open; the caller goes on to the next path,
// so a failed try reports nothing.
bool tryOpen(const std::string& path, platform::File& file) { return file.open(path, platform::FileMode::ReadBinary); }

// Joins without looking at the directory, so an empty PATH element gives "/ARVBASE.DEV", a file in
// the root.
std::string inDirectory(const std::string& directory) { return directory + "/" + kDataBaseName; }

/// Reads one record; the number of bytes read (kRecordSize unless the file ends).
int readRecord(platform::File& file, uint8_t* bytes) {
  int n = 0;
  while (n < core::kRecordSize) {
    const int c = file.getc();
    // A negative value marks the end of the file. Stopping here leaves the rest of the buffer as
    // it was before the call, so a caller may use the first n bytes and no more.
    if (c < 0) break;
    bytes[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

// Words are stored low byte first: the bytes 0x20 0x01 give 0x0120. Putting them together by
// shifts keeps the result independent of the host's byte order.
uint16_t wordAt(const uint8_t* bytes, int offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

/// True when the raw record is the header of a data base file of this revision.
bool isHeader(const uint8_t* bytes) {
  // The comparison takes in the terminating zero, so a longer name that merely begins with the
  // magic is no match.
  return wordAt(bytes, 14) == core::kDataBaseRevision &&
         std::memcmp(bytes, core::kDataBaseMagic, std::strlen(core::kDataBaseMagic) + 1) == 0;
}

/// True when the raw name field of a record is exactly the wanted name.
bool nameMatches(const uint8_t* bytes, int length, const char* wanted) {
  const size_t n = std::strlen(wanted);
  // Byte n has to be the terminator, so it must lie inside the bytes read: "GAL16V8A" (8
  // characters) needs a length of at least 9. A name of 12 or more characters cannot fit the
  // 12-byte field together with its zero.
  if (n >= 12 || static_cast<int>(n) >= length) return false;
  return std::memcmp(bytes, wanted, n) == 0 && bytes[n] == 0;
}

/// A fault of the data base file that the work window shows and the message file has
/// never had: the caller's sink gets it as an error.
void fileFault(const char* text, core::CompileView& view, core::Diagnostics& diagnostics) {
  view.printAtCursor(std::string("\r ") + text + " ");
  core::Diagnostic d{core::Severity::Error, std::nullopt, text};
  // Keeps this text out of the message file while the sink still receives it; findDevice reports
  // the message file's own wording separately.
  d.inMessageFile = false;
  diagnostics.report(std::move(d));
}

/// Header checks; false after showing what is wrong.
bool checkHeader(const core::DeviceRecord& header, core::CompileView& view, core::Diagnostics& diagnostics) {
  // The revision is compared before the name, so a file wrong in both is reported as an
  // incompatible revision.
  if (header.layout != core::kDataBaseRevision) {
    fileFault("Incompatible revision level in device data base", view, diagnostics);
    return false;
  }
  if (std::strcmp(header.name, core::kDataBaseMagic) != 0) {
    fileFault("Invalid device data base", view, diagnostics);
    return false;
  }
  return true;
}

// Valid indices run from 0 to kFuseCells - 1. Negative ones are refused too, as the sums passed in
// are signed.
bool fuseBeyond(long fuse) { return fuse < 0 || fuse >= core::kFuseCells; }

/// The highest fuse of count rows of a row-fed output starting at first.
long lastRowFuse(const core::DeviceRecord& r, long first, long count) {
  // The last row starts count - 1 row strides after first, and its last column lies columnCount -
  // 1 column strides further. First 256, 8 rows, strides 32 and 1 and 32 columns give 256 + 224 +
  // 31 = 511.
  return first + (count - 1) * r.rowStride + (static_cast<long>(r.columnCount) - 1) * r.columnStride;
}

}  // namespace

// Returns at the first fault found, so the order of the checks decides which message a record with
// several faults gets. Later checks lean on earlier ones: entryCount is bounded before the loop
// indexes entries, and columnCount is known to be nonzero before lastRowFuse subtracts one from
// it.
std::string checkDeviceRecord(const core::DeviceRecord& r, RecordFaultPlace* place) {
  RecordFaultPlace ignored;
  RecordFaultPlace& at = place != nullptr ? *place : ignored;
  // Clears what an earlier call left, so a sound record ends with entry 0 and no field.
  at = RecordFaultPlace{};
  const auto field = [&at](const char* name, std::string what) {
    at.field = name;
    return what;
  };
  if (!core::deviceFamily(r))
    return field("layout", "layout " + std::to_string(r.layout) + " is none of the known layouts (" +
                               core::knownLayoutsText() + ")");
  if (r.entryCount > core::kMaxEntryCount)
    return field("entryCount",
                 "entryCount " + std::to_string(r.entryCount) + " is above " + std::to_string(core::kMaxEntryCount));
  if (r.columnCount == 0) return field("columnCount", "columnCount is 0");
  if (r.fuseCount > core::kFuseCells)
    return field("fuseCount", "fuseCount " + std::to_string(r.fuseCount) + " is above 10000");
  bool pool = r.poolRows > 0;
  for (int k = 1; k <= r.entryCount; ++k) {
    const core::SignalEntry& e = r.entries[k];
    const std::string where = "entry " + std::to_string(k) + ": ";
    // Set before the entry's checks, so that a return from inside the loop already names the
    // entry.
    at.entry = k;
    // Both column and column + 1 must exist: with 16 columns, 14 passes and 15 is refused. A
    // negative column skips the check.
    if (e.column >= 0 && e.column + 1 >= r.columnCount)
      return where + "column " + std::to_string(e.column) + " lies outside the " + std::to_string(r.columnCount) +
             " columns";
    switch (e.kind()) {
      case 0:
      case 1:
        // An entry without rows reaches no fuse; the guard also keeps count - 1 from going
        // negative in lastRowFuse.
        if (e.rowsLeft > 0 && fuseBeyond(lastRowFuse(r, e.rowFuse(), e.rowsLeft)))
          return where + "product-term rows beyond fuse 9999";
        break;
      case core::kKindPool:
        pool = true;
        // The OR fuses of a pool output lie orStride apart, one per shared row, so the last one
        // belongs to row poolRows - 1.
        if (r.poolRows > 0 && fuseBeyond(e.rowFuse() + static_cast<long>(r.poolRows - 1) * r.orStride))
          return where + "OR-array fuses beyond fuse 9999";
        break;
      default:
        if (fuseBeyond(e.rowFuse())) return where + "single fuse beyond fuse 9999";
        break;
    }
    // Assembly clears a programmable polarity fuse whatever its sense, so the index counts.
    if (e.polarity == core::Polarity::Programmable && fuseBeyond(e.polarityFuseIndex()))
      return where + "polarity fuse beyond fuse 9999";
  }
  // The remaining check concerns the record as a whole, which place expresses by entry 0.
  at.entry = 0;
  if (pool && r.poolRows > 0 && fuseBeyond(lastRowFuse(r, r.poolBase, r.poolRows)))
    return field("poolBase", "shared product-term pool beyond fuse 9999");
  return "";
}

std::vector<std::string> dataBaseCandidates(const core::DataBaseSearch& search) {
  // An explicit path has no fallback: when it does not open, the standard places are not tried.
  if (!search.explicitPath.empty()) return {search.explicitPath};
  std::vector<std::string> paths{kDataBaseName};
  if (const char* path = std::getenv("PATH")) {
    const std::string value = path;
    size_t start = 0;
    // Runs once more than there are colons, so "/a:" yields "/a" and an empty element, and a PATH
    // that is set but empty yields one empty element. An unset PATH skips the whole block.
    for (;;) {
      const size_t colon = value.find(':', start);
      const size_t end = colon == std::string::npos ? value.size() : colon;
      const std::string element = value.substr(start, end - start);
      // Returning here drops the data and program directories as well as the rest of PATH.
      if (element.size() > kMaxPathElement) return paths;  // ends the search
      paths.push_back(inDirectory(element));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (!search.dataDirectory.empty()) paths.push_back(inDirectory(search.dataDirectory));
  if (!search.programDirectory.empty()) {
    paths.push_back(inDirectory(search.programDirectory));
    // An installed tree moved as a whole (bin/ beside share/ardgal/) still finds its data.
    paths.push_back(inDirectory(search.programDirectory + "/../share/ardgal"));
  }
  return paths;
}

// Has to be kept in step with dataBaseCandidates, which applies the same conditions; otherwise the
// message would name places that were not tried.
std::string describeDataBaseSearch(const core::DataBaseSearch& search) {
  if (!search.explicitPath.empty()) return search.explicitPath;
  std::string places = "the current directory, the directories of PATH";
  if (!search.dataDirectory.empty()) places += ", " + search.dataDirectory;
  if (!search.programDirectory.empty()) {
    places += ", " + search.programDirectory + " and " + search.programDirectory + "/../share/ardgal";
  }
  return places;
}

// The first candidate that opens wins, whatever it holds. The callers check its header afterwards
// and do not come back for the next path.
bool openDeviceDataBase(const core::DataBaseSearch& search, platform::File& file) {
  for (const std::string& path : dataBaseCandidates(search))
    if (tryOpen(path, file)) return true;
  return false;
}

// Reads the file from the front: the header, then record by record until the raw name matches.
// Running off the end is a plain "not found" without a message, while a file that does not open, a
// bad header or a damaged wanted record is reported. The counts are written only after the record
// has passed checkDeviceRecord.
bool findDevice(const char* name, const core::DataBaseSearch& search, core::DeviceRecord& record, int16_t& pinCount,
                int16_t& buriedCount, core::CompileView& view, core::Diagnostics& diagnostics) {
  platform::File file;
  if (!openDeviceDataBase(search, file)) {
    fileFault("Can't open device data base", view, diagnostics);
    core::Diagnostic d{core::Severity::Error, std::nullopt, "\nUnable to open dbase.dev"};
    d.repeats = true;  // the message file's words for the fault just reported
    diagnostics.report(std::move(d));
    return false;
  }
  // Zeroed because the length of the first read is not looked at: a file shorter than one record
  // is decoded with zeros for the bytes it lacks, and checkHeader judges the result.
  uint8_t bytes[core::kRecordSize] = {};
  readRecord(file, bytes);
  record = core::DeviceRecord::decode(bytes);
  if (!checkHeader(record, view, diagnostics)) return false;

  for (;;) {
    const int n = readRecord(file, bytes);
    if (n == 0) return false;
    // Bytes past n still belong to the record before, which is why the name comparison is given n.
    if (n < core::kRecordSize) {
      // The file ends inside a record; refused when it is the one wanted.
      if (!nameMatches(bytes, n, name)) return false;
      view.printAtCursor("\r Invalid device record in device data base ");
      diagnostics.error(std::string("\n Invalid device record ") + name + ": the record is truncated");
      return false;
    }
    // Decoding goes straight into the caller's record, so after a search without a match it holds
    // the last full record read.
    record = core::DeviceRecord::decode(bytes);
    if (nameMatches(bytes, n, name)) break;
  }
  // Only the wanted record is checked, so a damaged one elsewhere does not stop the lookup of the
  // others.
  const std::string fault = checkDeviceRecord(record);
  if (!fault.empty()) {
    view.printAtCursor("\r Invalid device record in device data base ");
    diagnostics.error(std::string("\n Invalid device record ") + name + ": " + fault);
    return false;
  }
  // Entries are numbered from 1, and the two loops count a run of class 0 (pins) and then a run of
  // class 1 (buried nodes). With 20 pins and 4 nodes k stops at 21 and then at 25, giving 20 and
  // 25 - 1 - 20 = 4.
  int k = 1;
  while (k <= record.entryCount && record.entries[k].signalClass() == 0) ++k;
  pinCount = static_cast<int16_t>(k - 1);
  while (k <= record.entryCount && record.entries[k].signalClass() == 1) ++k;
  buriedCount = static_cast<int16_t>(k - 1 - pinCount);
  return true;
}

bool findDevice(const char* name, const core::DataBaseSearch& search, core::DeviceRecord& record, int16_t& pinCount,
                int16_t& buriedCount, core::CompileView& view, platform::File& messageStream) {
  core::Diagnostics diagnostics(messageStream);
  return findDevice(name, search, record, pinCount, buriedCount, view, diagnostics);
}

std::vector<std::string> listDevices(const core::DataBaseSearch& search) {
  std::vector<std::string> names;
  platform::File file;
  if (!openDeviceDataBase(search, file)) return names;
  uint8_t bytes[core::kRecordSize] = {};
  readRecord(file, bytes);
  // A listing reports nothing, so a file with a wrong header looks the same as a data base without
  // devices.
  if (!isHeader(bytes)) return names;
  // A partial record at the end of the file fails this comparison and is left out.
  while (readRecord(file, bytes) == core::kRecordSize) {
    // The name may fill all 12 bytes and have no terminator, so the search for the zero is bounded
    // and the length falls back to 12.
    const void* end = std::memchr(bytes, 0, 12);
    names.emplace_back(reinterpret_cast<const char*>(bytes),
                       end ? static_cast<const uint8_t*>(end) - bytes : 12);
  }
  return names;
}

std::vector<core::DeviceRecord> listDeviceRecords(const core::DataBaseSearch& search) {
  std::vector<core::DeviceRecord> records;
  platform::File file;
  if (!openDeviceDataBase(search, file)) return records;
  uint8_t bytes[core::kRecordSize] = {};
  readRecord(file, bytes);
  if (!isHeader(bytes)) return records;
  while (readRecord(file, bytes) == core::kRecordSize) records.push_back(core::DeviceRecord::decode(bytes));
  return records;
}

namespace {

// Compares the encoded forms from byte 12 on, which leaves out the name field but takes in the
// rest of the record, the layout word included.
bool sameChip(const core::DeviceRecord& a, const core::DeviceRecord& b) {
  uint8_t x[core::kRecordSize];
  uint8_t y[core::kRecordSize];
  a.encode(x);
  b.encode(y);
  return std::memcmp(x + 12, y + 12, core::kRecordSize - 12) == 0;
}

std::string describeChip(const core::DeviceRecord& r) {
  // Records from listDeviceRecords have not been through checkDeviceRecord, so entryCount may
  // exceed the array; the clamp keeps k within entries.
  const int last = r.entryCount < core::kEntrySlots ? r.entryCount : core::kEntrySlots - 1;
  int k = 1;
  while (k <= last && r.entries[k].signalClass() == 0) ++k;
  const int pins = k - 1;
  while (k <= last && r.entries[k].signalClass() == 1) ++k;
  std::string cells;
  std::string rows;
  int cellCount = 0;
  for (int pin = pins; pin >= 1; --pin) {
    const core::SignalEntry& e = r.entries[pin];
    // A cell is a pin with product-term rows of its own or one fed from the shared pool; other
    // pins, such as plain inputs, are skipped below.
    const bool ownRows = (e.kind() == 0 || e.kind() == 1) && e.rowsLeft > 0;
    if (!ownRows && e.kind() != core::kKindPool) continue;
    cells += (cellCount == 0 ? "" : " ") + std::to_string(pin);
    rows += (cellCount == 0 ? "" : " ") + (ownRows ? std::to_string(e.rowsLeft) : std::string("pool"));
    ++cellCount;
  }
  std::string nodes;
  // After the second loop k is one past the last node: 20 pins and k at 25 list 21 to 24.
  for (int n = pins + 1; n < k; ++n) nodes += (nodes.empty() ? "" : " ") + std::to_string(n);
  std::string text = "  pins " + std::to_string(pins) + ", cells " + std::to_string(cellCount);
  if (cellCount > 0) text += " (pins " + cells + "), rows per cell " + rows;
  text += ", nodes " + (nodes.empty() ? std::string("none") : nodes) + "\n";
  return text;
}

}  // namespace

std::string describeDevices(const std::vector<core::DeviceRecord>& records) {
  std::string text;
  // Moves on by a whole group at a time. Neighbours alone are compared, so the same chip further
  // down the list starts a group of its own.
  for (size_t i = 0; i < records.size();) {
    size_t j = i + 1;
    while (j < records.size() && sameChip(records[i], records[j])) ++j;
    for (size_t n = i; n < j; ++n) text += std::string(n == i ? "" : " ") + records[n].name;
    text += "\n" + describeChip(records[i]);
    i = j;
  }
  return text;
}

core::DataBaseSearch programDataBaseSearch() {
  core::DataBaseSearch search;
#ifdef ARDGAL_DATA_DIR
  search.dataDirectory = ARDGAL_DATA_DIR;
#endif
  const std::string path = platform::programPath();
  if (!path.empty()) {
    const size_t slash = path.rfind('/');
    // Cuts the program's name off. A program directly under the root keeps "/", because an empty
    // directory would be taken as none and skipped by dataBaseCandidates.
    if (slash != std::string::npos) search.programDirectory = slash == 0 ? "/" : path.substr(0, slash);
  }
  return search;
}

}  // namespace devicedb
