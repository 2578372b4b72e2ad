// Device descriptions: the readable text form parsed into device records, and records printed back in
// it.

#include "device_description.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "devicedb/device_database.h"
#include "core/signal_codes.h"

namespace devices {
namespace {

using core::DeviceRecord;
using core::SignalEntry;

// Reads device descriptions into records, turns records into data base bytes, and prints such
// bytes back as text. parseDescription() hands the text to a Parser, which gathers statements in
// one working record; the next device line or the end of the text closes it, and it is then
// checked and appended once per name. printRecord() uses the same name and function tables as the
// parser, so a changed table entry affects both directions. dumpDataBase() tests the header record
// before it prints the records after it, and puts its own remarks behind '#', which the parser
// drops, so a dump can be parsed again.
struct Function {
  const char* suffix;
  uint8_t code;  // high byte of the signal word
};

// Pin functions by suffix (".LQ" and ".DQ" name the ".PR" entry and are not listed).
constexpr Function kFunctions[] = {
    {"Q", core::kFunctionQ},   {"D", core::kFunctionD},   {"E", core::kFunctionE},   {"S", core::kFunctionS},
    {"R", core::kFunctionR},   {"J", core::kFunctionJ},   {"K", core::kFunctionK},   {"OE", core::kFunctionOe},
    {"PR", core::kFunctionPr}, {"RS", core::kFunctionRs}, {"CK", core::kFunctionCk},
};

// A name's position in these three tables is its stored value: attribute() casts the index to a
// Polarity or shifts it into the top two bits of a word, and printRecord() looks the name up by
// that value. Reordering a table changes the meaning of existing data base files.
const char* kPolarityNames[] = {"programmable", "high", "low", "none"};
const char* kSenseNames[] = {"low", "high", "zero", "zero3"};
const char* kKindNames[] = {"rows", "rows1", "pool", "fuse"};

/// A number in decimal or 0x hex; false unless the whole text is one within [low, high].
bool toNumber(const std::string& text, long low, long high, long& value) {
  // strtol would read an empty text as 0 and leave end at the terminator, so "fuse=" would pass as
  // fuse 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // The base is chosen here rather than by strtol, so a leading zero does not mean octal: "010" is
  // ten. A bare "0x" is taken as decimal, stops at the x and is refused.
  const int base = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
  value = std::strtol(text.c_str(), &end, base);
  // A number too big for long comes back as the largest long, which the range test refuses for the
  // limits used here.
  return *end == '\0' && value >= low && value <= high;
}

// Returns the position of text in names, or -1 when no name matches exactly, case included.
int nameIndex(const char* const* names, int count, const std::string& text) {
  for (int i = 0; i < count; ++i)
    if (text == names[i]) return i;
  return -1;
}

// Holds the device being read and the place in the text. Statements change only record_ and its
// bookkeeping; out_ grows in finish() alone. Line numbers run on from one call to the next, so one
// parser serves one text.
class Parser {
 public:
  Parser(const std::string& origin, std::vector<DeviceRecord>& out, std::string& error)
      : origin_(origin), out_(out), error_(error) {}

  // Stops at the first fault. Devices closed before the fault have already been appended to the
  // caller's vector and stay there.
  bool parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // Counted before blank and comment lines are skipped, so that messages give the line as an
      // editor shows it.
      ++lineNumber_;
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string s; words >> s;) w.push_back(s);
      if (w.empty()) continue;
      if (!statement(w)) return false;
    }
    // No later device line closes the last device, so the end of the text must. A text without
    // devices succeeds and adds nothing.
    return finish();
  }

 private:
  // Returns false so that a caller can report and leave in one statement. The line named is
  // lineNumber_, which finish() moves to the line at fault before it calls this.
  bool fail(const std::string& what) {
    error_ = origin_ + ":" + std::to_string(lineNumber_) + ": " + what;
    return false;
  }

  // Dispatches on the first word. Only 'device' is accepted outside a device, because the other
  // statements write to record_ and the entry tables that startDevice() sets up.
  bool statement(const std::vector<std::string>& w) {
    if (w[0] == "device") return startDevice(w);
    if (!inDevice_) return fail("'" + w[0] + "' before the first 'device' line");
    if (w[0] == "entry") return entry(w);
    if (w[0] == "macrocell") return macrocell(w);
    if (w[0] == "architecture") {
      if (w.size() != 1) return fail("'architecture' takes no value");
      // Adds one bit and keeps flags set before, while a later 'flags' line replaces the whole
      // byte, this bit included.
      record_.flags |= 2;
      return true;
    }
    // Maps a keyword to the 16-bit record member it sets. The same keywords are the keys of
    // fieldLine_, where finish() looks up the field name that the record check reports.
    static const std::map<std::string, uint16_t DeviceRecord::*> kFields = {
        {"layout", &DeviceRecord::layout},         {"poolBase", &DeviceRecord::poolBase},
        {"rowStride", &DeviceRecord::rowStride},   {"columnStride", &DeviceRecord::columnStride},
        {"columnCount", &DeviceRecord::columnCount}, {"orStride", &DeviceRecord::orStride},
        {"poolRows", &DeviceRecord::poolRows},     {"fuseCount", &DeviceRecord::fuseCount},
        {"entryCount", &DeviceRecord::entryCount},
    };
    long value = 0;
    if (w[0] == "flags") {
      if (w.size() != 2 || !toNumber(w[1], 0, 255, value)) return fail("'flags' takes a number 0..255");
      record_.flags = static_cast<uint8_t>(value);
      return true;
    }
    const auto field = kFields.find(w[0]);
    if (field == kFields.end()) return fail("unknown statement '" + w[0] + "'");
    if (w.size() != 2 || !toNumber(w[1], 0, 65535, value)) return fail("'" + w[0] + "' takes a number 0..65535");
    record_.*(field->second) = static_cast<uint16_t>(value);
    // A repeated field is allowed: the last value counts, and its line is the one remembered for
    // messages.
    fieldLine_[w[0]] = lineNumber_;
    if (w[0] == "entryCount") entryCountGiven_ = true;
    return true;
  }

  bool startDevice(const std::vector<std::string>& w) {
    // The previous device must be closed first, while names_, record_ and the line tables still
    // describe it; the code below resets them.
    if (!finish()) return false;
    if (w.size() < 2) return fail("'device' needs at least one name");
    names_.clear();
    for (size_t i = 1; i < w.size(); ++i) {
      const std::string& name = w[i];
      if (name.size() > 11) return fail("device name '" + name + "' is longer than 11 characters");
      for (char c : name)
        if (c >= 'a' && c <= 'z') return fail("device name '" + name + "' must be upper case (sources are)");
      names_.push_back(name);
    }
    // Nothing carries over between devices: fields, entries, remembered lines and the explicit
    // entryCount start afresh.
    record_ = DeviceRecord{};
    defined_.assign(core::kEntrySlots, false);
    entryLine_.assign(core::kEntrySlots, 0);
    fieldLine_.clear();
    entryCountGiven_ = false;
    inDevice_ = true;
    deviceLine_ = lineNumber_;
    return true;
  }

  /// Ends the device being read: checks it and emits one record per name.
  bool finish() {
    if (!inDevice_) return true;
    // Cleared before the checks, so one device is never emitted twice.
    inDevice_ = false;
    // Without an entryCount line the highest defined number is used, including entries made by
    // 'macrocell'. Entry 1 with a macrocell giving D=2 Q=3 OE=4 yields 4. Gaps below the highest
    // number are allowed.
    if (!entryCountGiven_) {
      int highest = 0;
      for (int k = 1; k < core::kEntrySlots; ++k)
        if (defined_[k]) highest = k;
      record_.entryCount = static_cast<uint16_t>(highest);
    }
    devicedb::RecordFaultPlace place;
    const std::string fault = devicedb::checkDeviceRecord(record_, &place);
    if (!fault.empty()) {
      // The line that holds the wrong value; the device line for a value nobody wrote.
      lineNumber_ = deviceLine_;
      // A line of 0 means that no statement defined the entry. An entry's own line is preferred to
      // a field's, and the device line remains when neither is known.
      if (place.entry > 0 && entryLine_[static_cast<size_t>(place.entry)] > 0) {
        lineNumber_ = entryLine_[static_cast<size_t>(place.entry)];
      } else if (place.field != nullptr && fieldLine_.count(place.field) > 0) {
        lineNumber_ = fieldLine_.at(place.field);
      }
      return fail("device " + names_.front() + ": " + fault);
    }
    for (const std::string& name : names_) {
      DeviceRecord r = record_;
      // The name is copied without a terminator, so the zero fill supplies the end of a short
      // name.
      std::memset(r.name, 0, sizeof r.name);
      std::memcpy(r.name, name.data(), name.size());
      out_.push_back(r);
    }
    return true;
  }

  // Checks a number and claims it for the current line. After success k is a valid index, and a
  // second claim by 'entry' or 'macrocell' fails, so no entry is silently overwritten.
  bool entryNumber(const std::string& text, long& k) {
    if (!toNumber(text, 1, core::kMaxEntryCount, k))
      return fail("entry number '" + text + "' is not within 1..127");
    if (defined_[k]) return fail("entry " + text + " is defined twice");
    defined_[k] = true;
    entryLine_[static_cast<size_t>(k)] = lineNumber_;
    return true;
  }

  // Turns the signal text into its 16-bit word. The words pin, node and own are relative to the
  // entry's number k, while <pin>.<suffix> names a pin itself: the function code goes in the high
  // byte and the pin in the low one, so code 0x91 with pin 12 gives 0x910C.
  bool signalWord(const std::string& text, long k, uint16_t& signal) {
    long value = 0;
    if (text == "pin") {
      signal = static_cast<uint16_t>(k);
    } else if (text == "node") {
      signal = static_cast<uint16_t>(core::kNodeSignal | k);
    } else if (text == "own") {
      signal = static_cast<uint16_t>(core::kOwnNodeSignal | k);
    } else if (text.rfind("0x", 0) == 0) {
      if (!toNumber(text, 0, 0xFFFF, value)) return fail("signal word '" + text + "' is no 16-bit number");
      signal = static_cast<uint16_t>(value);
    } else {
      const size_t dot = text.find('.');
      if (dot == std::string::npos || !toNumber(text.substr(0, dot), 0, 255, value))
        return fail("signal '" + text + "' is none of pin, node, own, <pin>.<suffix>, 0x<word>");
      const std::string suffix = text.substr(dot + 1);
      // Suffixes are compared whole and in upper case, so "R" does not match "RS".
      for (const Function& f : kFunctions) {
        if (suffix == f.suffix) {
          signal = static_cast<uint16_t>(f.code * 256 + value);
          return true;
        }
      }
      return fail("unknown pin function '." + suffix + "'");
    }
    return true;
  }

  // Applies one key=value to an entry. Keys may come in any order and a repeated key takes the
  // last value, because each changes only its own member or its own bits of a shared one.
  bool attribute(const std::string& item, SignalEntry& e) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return fail("expected key=value, found '" + item + "'");
    const std::string key = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    long n = 0;
    int index;
    if (key == "column") {
      if (value == "none") e.column = core::kColumnNone;
      else if (value == "gnd") e.column = core::kColumnGnd;
      else if (value == "vcc") e.column = core::kColumnVcc;
      else if (toNumber(value, 0, 127, n)) e.column = static_cast<int8_t>(n);
      else return fail("column is none, gnd, vcc or 0..127");
    } else if (key == "kind") {
      if ((index = nameIndex(kKindNames, 4, value)) < 0) return fail("kind is rows, rows1, pool or fuse");
      // rowInfo holds the kind in its top two bits and the fuse in the lower 14, so each key masks
      // out only its part. kind=pool fuse=100 gives 0x8000 | 0x64 = 0x8064 in either order.
      e.rowInfo = static_cast<uint16_t>((e.rowInfo & 0x3FFF) | (index << 14));
    } else if (key == "fuse") {
      if (!toNumber(value, 0, 0x3FFF, n)) return fail("fuse is 0..16383");
      e.rowInfo = static_cast<uint16_t>((e.rowInfo & 0xC000) | n);
    } else if (key == "rowsLeft") {
      if (!toNumber(value, 0, 63, n)) return fail("rowsLeft is 0..63");
      e.rowsLeft = static_cast<uint8_t>(n);
    } else if (key == "polarity") {
      if ((index = nameIndex(kPolarityNames, 4, value)) < 0)
        return fail("polarity is programmable, high, low or none");
      e.polarity = static_cast<core::Polarity>(index);
    } else if (key == "polarityFuse") {
      if (!toNumber(value, 0, 0x3FFF, n)) return fail("polarityFuse is 0..16383");
      e.polarityFuse = static_cast<uint16_t>((e.polarityFuse & 0xC000) | n);
    } else if (key == "sense") {
      if ((index = nameIndex(kSenseNames, 4, value)) < 0) return fail("sense is low, high, zero or zero3");
      // Shares its word with polarityFuse= in the same way: sense=high polarityFuse=2048 gives
      // 0x4000 | 0x800 = 0x4800.
      e.polarityFuse = static_cast<uint16_t>((e.polarityFuse & 0x3FFF) | (index << 14));
    } else {
      return fail("unknown key '" + key + "'");
    }
    return true;
  }

  // entry <k> <signal> key=value...
  bool entry(const std::vector<std::string>& w) {
    if (w.size() < 3) return fail("'entry' needs a number and a signal");
    long k = 0;
    if (!entryNumber(w[1], k)) return false;
    SignalEntry& e = record_.entries[k];
    // Keys left out keep the defaults of a fresh SignalEntry; printRecord() relies on this when it
    // omits zero values.
    e = SignalEntry{};
    if (!signalWord(w[2], k, e.signal)) return false;
    for (size_t i = 3; i < w.size(); ++i)
      if (!attribute(w[i], e)) return false;
    return true;
  }

  // macrocell <pin> rows=<fuse> polarityFuse=<fuse> D=<entry> [Q=<entry>] OE=<entry>
  //           [terms=<rows>] [enable=<fuse>]
  bool macrocell(const std::vector<std::string>& w) {
    // The keyword, the pin and four required keys make 6 words; the three optional keys make 9.
    if (w.size() < 6 || w.size() > 9) return fail("macrocell <pin> rows= polarityFuse= D= [Q=] OE= [terms=] [enable=]");
    long pin = 0;
    if (!toNumber(w[1], 1, 255, pin) || !defined_[pin]) return fail("macrocell pin '" + w[1] + "' is no entry defined before");
    std::map<std::string, long> values;
    for (size_t i = 2; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      long n = 0;
      if (eq == std::string::npos || !toNumber(w[i].substr(eq + 1), 0, 0x3FFF, n))
        return fail("expected key=number, found '" + w[i] + "'");
      if (!values.emplace(w[i].substr(0, eq), n).second) return fail("macrocell has " + w[i].substr(0, eq) + "= twice");
    }
    for (const char* key : {"rows", "polarityFuse", "D", "OE"})
      if (values.count(key) == 0) return fail(std::string("macrocell lacks ") + key + "=");
    const size_t optional = values.count("Q") + values.count("terms") + values.count("enable");
    // The required keys are known to be present, so a surplus over the recognised ones can only be
    // an unknown key.
    if (values.size() != 4 + optional) return fail("macrocell has an unknown key");
    // Without terms= a cell has 8 rows; without enable= its enable is its first row.
    const long terms = values.count("terms") ? values["terms"] : 8;
    if (terms < 1 || terms > 63) return fail("terms is 1..63");

    SignalEntry& cell = record_.entries[pin];
    // The value is at most 0x3FFF, so the top two bits stay 0, which is the kind "rows". The pin's
    // signal and column from its 'entry' line are kept.
    cell.rowInfo = static_cast<uint16_t>(values["rows"]);
    cell.rowsLeft = static_cast<uint8_t>(terms);
    cell.polarity = core::Polarity::Programmable;
    // 0x4000 is sense 1, "high", in the top two bits above the fuse number.
    cell.polarityFuse = static_cast<uint16_t>(0x4000 | values["polarityFuse"]);
    const SignalEntry pinEntry = cell;

    long k = 0;
    // The number goes back to text so that entryNumber() applies its range and duplicate checks:
    // D=0, D=200 or the pin's own number are refused here.
    if (!entryNumber(std::to_string(values["D"]), k)) return false;
    SignalEntry& d = record_.entries[k];
    // D takes over the pin's rows and polarity; only its signal differs, and it has no column of
    // its own.
    d = pinEntry;
    d.signal = core::functionSignal(core::kFunctionD, static_cast<int>(pin));
    d.column = core::kColumnNone;

    // A cell whose pin column already carries its register (or its pin) may have no X.Q.
    if (values.count("Q") != 0) {
      if (!entryNumber(std::to_string(values["Q"]), k)) return false;
      SignalEntry& q = record_.entries[k];
      // Q carries just the column. It has no rows, because D and the pin entry already describe
      // them.
      q = SignalEntry{};
      q.signal = core::functionSignal(core::kFunctionQ, static_cast<int>(pin));
      q.column = pinEntry.column;
    }

    if (!entryNumber(std::to_string(values["OE"]), k)) return false;
    SignalEntry& oe = record_.entries[k];
    oe = SignalEntry{};
    oe.signal = core::functionSignal(core::kFunctionOe, static_cast<int>(pin));
    // With enable= the row lies apart from the sum, as in rows=88 enable=44 with 44 columns.
    // Otherwise the cell's first row is named here as well as in the pin entry.
    oe.rowInfo = values.count("enable") ? static_cast<uint16_t>(values["enable"]) : pinEntry.rowInfo;
    oe.rowsLeft = 1;
    oe.polarity = core::Polarity::FixedHigh;
    return true;
  }

  // These refer to the caller's objects, which must outlive the parser; parseDescription() keeps
  // the parser local for that reason.
  const std::string& origin_;
  std::vector<DeviceRecord>& out_;
  std::string& error_;
  int lineNumber_ = 0;
  int deviceLine_ = 0;
  bool inDevice_ = false;
  bool entryCountGiven_ = false;
  DeviceRecord record_;
  std::vector<std::string> names_;
  std::vector<bool> defined_;
  std::vector<int> entryLine_;               ///< by entry: the line that defined it
  std::map<std::string, int> fieldLine_;     ///< by record field: the line that set it
};

// The reverse of signalWord() for entry k. The forms relative to k are tried first, then the
// function table, and the raw hex word last, so a word that fits no named form can still be read
// back unchanged.
std::string signalText(const SignalEntry& e, int k) {
  const int low = e.signal & 0xFF;
  if (e.signal == k) return "pin";
  if (e.signal == (core::kNodeSignal | k)) return "node";
  if (e.signal == (core::kOwnNodeSignal | k)) return "own";
  for (const Function& f : kFunctions)
    if (e.functionCode() == f.code) return std::to_string(low) + "." + f.suffix;
  char raw[16];
  std::snprintf(raw, sizeof raw, "0x%04X", e.signal);
  return raw;
}

}  // namespace

// Appends to records without clearing it, so several texts can be collected in one vector. error
// is written only on failure.
bool parseDescription(const std::string& text, const std::string& origin, std::vector<DeviceRecord>& records,
                      std::string& error) {
  Parser parser(origin, records, error);
  return parser.parse(text);
}

std::string buildDataBase(const std::vector<DeviceRecord>& records) {
  // One extra slot at the front is for the header, so record i starts at kRecordSize * (i + 1).
  std::string bytes(static_cast<size_t>(core::kRecordSize) * (records.size() + 1), '\0');
  const DeviceRecord header = core::dataBaseHeader();
  header.encode(reinterpret_cast<uint8_t*>(bytes.data()));
  for (size_t i = 0; i < records.size(); ++i)
    records[i].encode(reinterpret_cast<uint8_t*>(bytes.data()) + core::kRecordSize * (i + 1));
  return bytes;
}

std::string printRecord(const DeviceRecord& r) {
  std::ostringstream out;
  out << "device " << r.name << "\n";
  // The keyword stands for exactly the value 2; any other nonzero value is printed as a number so
  // that no bit is lost.
  if (r.flags == 2) out << "architecture\n";
  else if (r.flags != 0) out << "flags " << static_cast<int>(r.flags) << "\n";
  out << "layout " << r.layout << "\n"
      << "rowStride " << r.rowStride << "\n"
      << "columnStride " << r.columnStride << "\n"
      << "columnCount " << r.columnCount << "\n"
      << "poolBase " << r.poolBase << "\n"
      << "orStride " << r.orStride << "\n"
      << "poolRows " << r.poolRows << "\n"
      << "fuseCount " << r.fuseCount << "\n"
      << "entryCount " << r.entryCount << "\n";
  // A damaged file may give a count beyond the entry table; the limit keeps the index inside it,
  // while the entryCount line above still shows the stored value.
  const int last = r.entryCount < core::kEntrySlots ? r.entryCount : core::kEntrySlots - 1;
  for (int k = 1; k <= last; ++k) {
    const SignalEntry& e = r.entries[k];
    out << "entry " << k << " " << signalText(e, k);
    if (e.column == core::kColumnNone) out << " column=none";
    else if (e.column == core::kColumnGnd) out << " column=gnd";
    else if (e.column == core::kColumnVcc) out << " column=vcc";
    else if (e.column >= 0) out << " column=" << static_cast<int>(e.column);
    else out << " column=" << static_cast<int>(e.column);
    // A zero word is left out, since a fresh entry already reads as kind=rows fuse=0.
    if (e.rowInfo != 0) out << " kind=" << kKindNames[e.kind()] << " fuse=" << e.rowFuse();
    if (e.rowsLeft != 0) out << " rowsLeft=" << static_cast<int>(e.rowsLeft);
    // The mask keeps the index within the four names whatever value was decoded.
    out << " polarity=" << kPolarityNames[static_cast<int>(e.polarity) & 3];
    if (e.polarityFuse != 0)
      out << " polarityFuse=" << e.polarityFuseIndex() << " sense=" << kSenseNames[e.polaritySense()];
    out << "\n";
  }
  return out.str();
}

// Data shorter than a record or with the wrong header fails, with the reason in text. Faulty or
// truncated device records do not fail: they are noted in the output.
bool dumpDataBase(const std::string& bytes, std::string& text) {
  const size_t size = static_cast<size_t>(core::kRecordSize);
  if (bytes.size() < size) {
    text = "file is shorter than one record (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const DeviceRecord header = DeviceRecord::decode(data);
  if (header.layout != core::kDataBaseRevision || std::strcmp(header.name, core::kDataBaseMagic) != 0) {
    text = "no device data base: header name '" + std::string(header.name) + "', revision " +
           std::to_string(header.layout);
    return false;
  }
  std::ostringstream out;
  char revision[8];
  std::snprintf(revision, sizeof revision, "0x%04X", core::kDataBaseRevision);
  // The length test above ensures at least one record, so subtracting the header cannot wrap below
  // zero.
  out << "# device data base, revision " << revision << ", " << bytes.size() / size - 1 << " device records\n";
  for (size_t at = size; at + size <= bytes.size(); at += size) {
    const DeviceRecord r = DeviceRecord::decode(data + at);
    out << "\n" << printRecord(r);
    // A refused record is printed all the same, so that its contents can be seen. finish() applies
    // the same check when the text is parsed.
    const std::string fault = devicedb::checkDeviceRecord(r);
    if (!fault.empty()) out << "# this record is refused by the lookup: " << fault << "\n";
  }
  if (bytes.size() % size != 0) out << "\n# " << bytes.size() % size << " bytes of a truncated record follow\n";
  text = out.str();
  return true;
}

}  // namespace devices
