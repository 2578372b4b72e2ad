// Decoding and encoding the 4128-byte device records, and the entry lookup.

#include "core/device_record.h"

#include <cstring>

namespace core {
namespace {

// Converts between the fixed byte image of a device and a DeviceRecord, and looks up signals in
// the result. Decoding and encoding walk the same offsets: a 16-byte head, 256 slots of 16 bytes,
// then eight words from 4112, so a change to one must be mirrored in the other. Both lookups fall
// back to neutral values instead of failing.
const SignalEntry kNeutralEntry{};

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void putWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

const SignalEntry& DeviceRecord::entry(int signal) const {
  const int k = signal < 0 ? -signal : signal;
  // entryCount comes from the file as a full word, so the slot limit is tested as well to keep the
  // index inside the array.
  if (k < 1 || k > entryCount || k >= kEntrySlots) return kNeutralEntry;
  return entries[k];
}

SignalEntry& DeviceRecord::entryForUpdate(int signal) {
  const int k = signal < 0 ? -signal : signal;
  if (k < 1 || k > entryCount || k >= kEntrySlots) {
    // Resetting on each such call discards earlier stray writes; all out-of-range signals share
    // this one object.
    scratch_ = kNeutralEntry;
    return scratch_;
  }
  return entries[k];
}

DeviceRecord DeviceRecord::decode(const uint8_t* bytes) {
  DeviceRecord r;
  std::memcpy(r.name, bytes, 12);
  // Forces a terminator even if all 12 bytes are in use.
  r.name[11] = '\0';
  r.flags = bytes[12];
  r.layout = word(bytes + 14);
  for (int k = 0; k < kEntrySlots; ++k) {
    const uint8_t* e = bytes + 16 + 16 * k;
    SignalEntry& s = r.entries[k];
    s.signal = word(e);
    s.rowInfo = word(e + 2);
    s.column = static_cast<int8_t>(e[4]);
    s.polarity = static_cast<Polarity>(e[5] & 3);
    s.rowsLeft = e[5] >> 2;
    s.polarityFuse = word(e + 6);
    s.orColumnReady = word(e + 14);
  }
  r.poolBase = word(bytes + 4112);
  r.rowStride = word(bytes + 4114);
  r.columnStride = word(bytes + 4116);
  r.columnCount = word(bytes + 4118);
  r.orStride = word(bytes + 4120);
  r.poolRows = word(bytes + 4122);
  r.fuseCount = word(bytes + 4124);
  r.entryCount = word(bytes + 4126);
  return r;
}

void DeviceRecord::encode(uint8_t* bytes) const {
  // Bytes that no field covers, such as 8 to 13 of each slot, are thus written as zero.
  std::memset(bytes, 0, kRecordSize);
  std::memcpy(bytes, name, 12);
  bytes[12] = flags;
  putWord(bytes + 14, layout);
  for (int k = 0; k < kEntrySlots; ++k) {
    uint8_t* e = bytes + 16 + 16 * k;
    const SignalEntry& s = entries[k];
    putWord(e, s.signal);
    putWord(e + 2, s.rowInfo);
    e[4] = static_cast<uint8_t>(s.column);
    // Polarity 2 with 5 rows left packs to 22; decoding gives 22 & 3 = 2 and 22 >> 2 = 5.
    e[5] = static_cast<uint8_t>((static_cast<int>(s.polarity) & 3) | (s.rowsLeft << 2));
    putWord(e + 6, s.polarityFuse);
    putWord(e + 14, s.orColumnReady);
  }
  putWord(bytes + 4112, poolBase);
  putWord(bytes + 4114, rowStride);
  putWord(bytes + 4116, columnStride);
  putWord(bytes + 4118, columnCount);
  putWord(bytes + 4120, orStride);
  putWord(bytes + 4122, poolRows);
  putWord(bytes + 4124, fuseCount);
  putWord(bytes + 4126, entryCount);
}

DeviceRecord dataBaseHeader() {
  DeviceRecord header;
  std::memcpy(header.name, kDataBaseMagic, std::strlen(kDataBaseMagic) + 1);
  header.layout = kDataBaseRevision;
  return header;
}

}  // namespace core
