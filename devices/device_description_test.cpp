// Tests of the device descriptions: the bundled chips' records, errors naming their line, and a
// dump that builds the same bytes again.

#include "device_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace devices {
namespace {

using core::DeviceRecord;

// Checks the description code against two data base files on disk and against small texts made to
// fail. The files are dumped, parsed and rebuilt to compare bytes, and the device data base is
// also decoded and compared with values computed from each chip's row and pin layout. The expect
// functions walk the pins and find each cell's derived entries at fixed offsets from the pin
// number. The remaining tests compare complete error messages, line number included, and the
// refusal of bytes that are no data base.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts one record in, past the header, and leaves out an incomplete record at the end.
std::vector<DeviceRecord> recordsOf(const std::string& bytes) {
  std::vector<DeviceRecord> out;
  for (size_t at = core::kRecordSize; at + core::kRecordSize <= bytes.size(); at += core::kRecordSize)
    out.push_back(DeviceRecord::decode(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
  return out;
}

// Covers printing and parsing together: a value that the dump drops or the parser misreads changes
// the rebuilt bytes. Entries above a record's entryCount are not printed, so the comparison also
// needs them to be empty in the file.
TEST(DeviceDescription, DumpOfABuiltDataBaseBuildsTheSameBytes) {
  for (const char* path : {ARDGAL_DEVICE_DB, ARDGAL_FIXTURE_DB}) {
    SCOPED_TRACE(path);
    const std::string bytes = readFile(path);
    // More than one record is required, since a file holding only the header would leave nothing
    // to compare.
    ASSERT_GT(bytes.size(), static_cast<size_t>(core::kRecordSize));
    std::string text;
    ASSERT_TRUE(dumpDataBase(bytes, text)) << text;
    std::vector<DeviceRecord> records;
    std::string error;
    ASSERT_TRUE(parseDescription(text, "dump", records, error)) << error;
    EXPECT_EQ(buildDataBase(records), bytes);
  }
}

// The facts of the real chips, computed here from their pin-out rules rather than
// copied from the descriptions.
struct Chip {
  const char* name;
  // Pins firstCell to lastCell have cells. functionOffset is the distance from a pin to its D
  // entry, with Q 8 and OE 16 entries further on: for the GAL16V8, pin 12 has D at 21, Q at 29 and
  // OE at 37.
  int pins, firstCell, lastCell, gnd, columns, fuses, layout, polarityBase, functionOffset;
  std::vector<int> columnOfPin;  // index = pin; -9 for GND/VCC
};

// Two pins may share a column: here pins 1 and 19 both expect 2, and pins 11 and 12 both expect
// 30.
const Chip k16V8{"GAL16V8", 20, 12, 19, 10, 32, 2194, 0, 2048, 9,
                 {0, 2, 0, 4, 8, 12, 16, 20, 24, 28, -9, 30, 30, 26, 22, 18, 14, 10, 6, 2, -9}};
const Chip k20V8{"GAL20V8", 24, 15, 22, 12, 40, 2706, 32, 2560, 10,
                 {0, 2, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, -9, 38, 38, 34, 30, 26, 22, 18, 14, 10, 6, 2, -9}};

// Checks one record against the rules of chips with eight cells of eight rows each, where the
// highest cell pin has the lowest fuses.
void expectChip(const DeviceRecord& r, const Chip& c) {
  EXPECT_TRUE(r.hasArchitecture());
  EXPECT_EQ(r.layout, c.layout);
  EXPECT_EQ(r.rowStride, c.columns);
  EXPECT_EQ(r.columnCount, c.columns);
  EXPECT_EQ(r.columnStride, 1);
  EXPECT_EQ(r.fuseCount, c.fuses);
  EXPECT_EQ(r.poolRows, 0);
  // Eight cells add D, Q and OE entries, 24 in all. For the GAL16V8 the last is OE of pin 19 at 19
  // + 9 + 16 = 44, which is 20 + 24.
  EXPECT_EQ(r.entryCount, c.pins + 24);
  for (int k = 1; k <= c.pins; ++k) {
    SCOPED_TRACE("pin " + std::to_string(k));
    const auto& e = r.entries[k];
    EXPECT_EQ(e.signal, k);
    // The ground pin and the last pin are decided first, so the -9 markers in the table are never
    // compared.
    const int expectedColumn = k == c.gnd ? -2 : k == c.pins ? -3 : c.columnOfPin[k];
    EXPECT_EQ(e.column, expectedColumn);
    if (k >= c.firstCell && k <= c.lastCell) {
      // Eight rows per cell, counted down from lastCell: with 32 columns pin 19 starts at 0, pin
      // 18 at 256 and pin 12 at 8 * 7 * 32 = 1792.
      const int rowsFrom = 8 * (c.lastCell - k) * c.columns;
      EXPECT_EQ(e.rowInfo, rowsFrom);
      EXPECT_EQ(e.rowsLeft, 8);
      EXPECT_EQ(e.polarity, core::Polarity::Programmable);
      // 0x4000 is the "high" sense above the fuse number. Pin 12 of the GAL16V8 has polarity fuse
      // 2048 + 7 = 2055.
      EXPECT_EQ(e.polarityFuse, 0x4000 + c.polarityBase + (c.lastCell - k));
      const auto& d = r.entries[k + c.functionOffset];
      EXPECT_EQ(d.signal, 0x9100 + k);
      EXPECT_EQ(d.column, -1);
      EXPECT_EQ(d.rowInfo, rowsFrom);
      EXPECT_EQ(d.rowsLeft, 8);
      EXPECT_EQ(d.polarity, core::Polarity::Programmable);
      EXPECT_EQ(d.polarityFuse, e.polarityFuse);
      const auto& q = r.entries[k + c.functionOffset + 8];
      EXPECT_EQ(q.signal, 0x8100 + k);
      EXPECT_EQ(q.column, e.column);
      EXPECT_EQ(q.rowInfo, 0);
      EXPECT_EQ(q.rowsLeft, 0);
      EXPECT_EQ(q.polarity, core::Polarity::None);
      const auto& oe = r.entries[k + c.functionOffset + 16];
      EXPECT_EQ(oe.signal, 0xA100 + k);
      EXPECT_EQ(oe.column, -1);
      // The enable is the cell's own first row, as 'macrocell' sets it when enable= is absent.
      EXPECT_EQ(oe.rowInfo, rowsFrom);
      EXPECT_EQ(oe.rowsLeft, 1);
      EXPECT_EQ(oe.polarity, core::Polarity::FixedHigh);
    } else {
      EXPECT_EQ(e.rowInfo, 0);
      EXPECT_EQ(e.rowsLeft, 0);
      EXPECT_EQ(e.polarity, core::Polarity::None);
    }
  }
}

// The 22V10 from its data: cells pin 23 down to 14, each an enable row and then its
// OR rows; S0 at 5808 + 2k for k = 23 - pin; row 0 and row 131 as nodes 25 and 26.
void expect22V10(const DeviceRecord& r) {
  EXPECT_TRUE(r.hasArchitecture());
  EXPECT_EQ(r.layout, 64);
  EXPECT_EQ(r.rowStride, 44);
  EXPECT_EQ(r.columnCount, 44);
  EXPECT_EQ(r.columnStride, 1);
  EXPECT_EQ(r.fuseCount, 5892);
  EXPECT_EQ(r.poolRows, 0);
  EXPECT_EQ(r.entryCount, 56);
  // Index 0 is only filler, so that the pin number can index the table directly.
  const int columnOfPin[25] = {0, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, -2, 42,
                               38, 34, 30, 26, 22, 18, 14, 10, 6, 2, -3};
  // Each enable row follows the previous cell's OR rows: 1 + 1 + 8 = 10, then 10 + 1 + 10 = 21.
  // The last cell ends at 122 + 8 = 130, which leaves row 131 for node 26.
  const int enableRow[10] = {1, 10, 21, 34, 49, 66, 83, 98, 111, 122};  // index k = 23 - pin
  const int orRows[10] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};
  for (int k = 1; k <= 24; ++k) {
    SCOPED_TRACE("pin " + std::to_string(k));
    const auto& e = r.entries[k];
    EXPECT_EQ(e.signal, k);
    EXPECT_EQ(e.column, columnOfPin[k]);
    if (k < 14 || k > 23) {
      EXPECT_EQ(e.rowInfo, 0);
      EXPECT_EQ(e.polarity, core::Polarity::None);
      continue;
    }
    const int cell = 23 - k;
    // The OR rows begin one row after the enable: pin 23 has its enable at fuse 44 and its OR rows
    // from 88.
    EXPECT_EQ(e.rowInfo, (enableRow[cell] + 1) * 44);
    EXPECT_EQ(e.rowsLeft, orRows[cell]);
    EXPECT_EQ(e.polarity, core::Polarity::Programmable);
    EXPECT_EQ(e.polarityFuse, 0x4000 + 5808 + 2 * cell);
    // Ten cells put D at 27 to 36, Q at 37 to 46 and OE at 47 to 56, which gives the entryCount of
    // 56.
    const auto& d = r.entries[k + 13];
    EXPECT_EQ(d.signal, 0x9100 + k);
    EXPECT_EQ(d.column, -1);
    EXPECT_EQ(d.rowInfo, e.rowInfo);
    EXPECT_EQ(d.rowsLeft, e.rowsLeft);
    EXPECT_EQ(d.polarityFuse, e.polarityFuse);
    const auto& q = r.entries[k + 23];
    EXPECT_EQ(q.signal, 0x8100 + k);
    EXPECT_EQ(q.column, e.column);
    EXPECT_EQ(q.rowsLeft, 0);
    const auto& oe = r.entries[k + 33];
    EXPECT_EQ(oe.signal, 0xA100 + k);
    EXPECT_EQ(oe.column, -1);
    EXPECT_EQ(oe.rowInfo, enableRow[cell] * 44);
    EXPECT_EQ(oe.rowsLeft, 1);
    EXPECT_EQ(oe.polarity, core::Polarity::FixedHigh);
  }
  // The two nodes are single rows outside the cells, at fuse 0 and at 131 * 44 = 5764.
  for (const auto& [node, fuse] : {std::pair{25, 0}, std::pair{26, 131 * 44}}) {
    SCOPED_TRACE("node " + std::to_string(node));
    const auto& e = r.entries[node];
    EXPECT_EQ(e.signal, 0x4000 + node);
    EXPECT_EQ(e.column, -1);
    EXPECT_EQ(e.rowInfo, fuse);
    EXPECT_EQ(e.rowsLeft, 1);
    EXPECT_EQ(e.polarity, core::Polarity::FixedHigh);
  }
}

// The 20RA10 from its data: pin m owns rows 8(23 - m) .. +7 (enable, clock, reset,
// preset, 4 OR rows); polarity fuse 3200 + (23 - m); pins 1 and 13 have no column.
void expect20RA10(const DeviceRecord& r) {
  EXPECT_TRUE(r.hasArchitecture());
  EXPECT_EQ(r.layout, 96);
  EXPECT_EQ(r.rowStride, 40);
  EXPECT_EQ(r.columnCount, 40);
  EXPECT_EQ(r.columnStride, 1);
  EXPECT_EQ(r.fuseCount, 3274);
  EXPECT_EQ(r.poolRows, 0);
  EXPECT_EQ(r.entryCount, 74);
  const int columnOfPin[25] = {0,  -1, 0,  4,  8,  12, 16, 20, 24, 28, 32, 36, -2,
                               -1, 38, 34, 30, 26, 22, 18, 14, 10, 6,  2,  -3};
  for (int k = 1; k <= 24; ++k) {
    SCOPED_TRACE("pin " + std::to_string(k));
    const auto& e = r.entries[k];
    EXPECT_EQ(e.signal, k);
    EXPECT_EQ(e.column, columnOfPin[k]);
    if (k < 14 || k > 23) {
      EXPECT_EQ(e.rowInfo, 0);
      EXPECT_EQ(e.rowsLeft, 0);
      EXPECT_EQ(e.polarity, core::Polarity::None);
      continue;
    }
    // Eight rows of 40 fuses make 320 per pin. Pin 14 starts at 320 * 9 = 2880, and its OR rows
    // follow four control rows at 3040.
    const int first = 320 * (23 - k);
    EXPECT_EQ(e.rowInfo, first + 160);
    EXPECT_EQ(e.rowsLeft, 4);
    EXPECT_EQ(e.polarity, core::Polarity::Programmable);
    EXPECT_EQ(e.polarityFuse, 0x4000 + 3200 + 23 - k);
    // D entries take 25 to 34 and the four control groups 35 to 74, ten entries each. No Q entries
    // are expected for this chip.
    const auto& d = r.entries[k + 11];
    EXPECT_EQ(d.signal, 0x9100 + k);
    EXPECT_EQ(d.column, -1);
    EXPECT_EQ(d.rowInfo, e.rowInfo);
    EXPECT_EQ(d.rowsLeft, 4);
    EXPECT_EQ(d.polarityFuse, e.polarityFuse);
    // Enable, clock, reset and preset: one row each, fixed active high.
    const int code[4] = {0xA100, 0xA400, 0xA300, 0xA200};
    // The order of code[] matches both the row order in a cell and the order of the entry groups.
    // For pin 14 and f = 3, entry 65 is the preset row at fuse 2880 + 120 = 3000.
    for (int f = 0; f < 4; ++f) {
      const auto& c = r.entries[k + 21 + 10 * f];
      EXPECT_EQ(c.signal, code[f] + k) << f;
      EXPECT_EQ(c.column, -1) << f;
      EXPECT_EQ(c.rowInfo, first + 40 * f) << f;
      EXPECT_EQ(c.rowsLeft, 1) << f;
      EXPECT_EQ(c.polarity, core::Polarity::FixedHigh) << f;
    }
  }
}

// The list gives the exact order of the records as well as their names, so a device added to or
// moved in the data base needs the same change here.
TEST(DeviceDescription, BundledDataBaseHoldsTheRealChipsUnderEveryName) {
  const std::vector<DeviceRecord> records = recordsOf(readFile(ARDGAL_DEVICE_DB));
  const std::vector<std::pair<std::string, const Chip*>> names = {
      {"GAL16V8", &k16V8},  {"GAL16V8A", &k16V8}, {"GAL16V8B", &k16V8}, {"GAL16V8D", &k16V8},
      {"ATF16V8B", &k16V8}, {"ATF16V8C", &k16V8}, {"GAL20V8", &k20V8},  {"GAL20V8A", &k20V8},
      {"GAL20V8B", &k20V8}, {"ATF20V8B", &k20V8}, {"GAL22V10", nullptr}, {"GAL22V10B", nullptr},
      {"GAL22V10D", nullptr}, {"ATF22V10B", nullptr}, {"ATF22V10C", nullptr}, {"GAL20RA10", nullptr}};
  // Must end the test on a mismatch, because the loop indexes records by the positions in names.
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].first);
    EXPECT_EQ(std::string(records[i].name), names[i].first);
    // A null chip marks a layout that Chip cannot express; the name then selects the function that
    // checks it.
    if (names[i].second != nullptr) expectChip(records[i], *names[i].second);
    else if (names[i].first == "GAL20RA10") expect20RA10(records[i]);
    else expect22V10(records[i]);
  }
}

TEST(DeviceDescription, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"entry 1 pin\n", "t:1: 'entry' before the first 'device' line"},
      {"device X\nentry 1 pin\nentry 1 pin\n", "t:3: entry 1 is defined twice"},
      {"device X\nentry 128 pin\n", "t:2: entry number '128' is not within 1..127"},
      {"device X\nentry 1 pin colour=3\n", "t:2: unknown key 'colour'"},
      {"device X\nentry 1 9.XY\n", "t:2: unknown pin function '.XY'"},
      {"device gal\n", "t:1: device name 'gal' must be upper case (sources are)"},
      {"device TOOLONGNAME12\n", "t:1: device name 'TOOLONGNAME12' is longer than 11 characters"},
      // A fault of the whole record names the line that holds the value.
      {"device X\ncolumnCount 0\nentry 1 pin\n", "t:2: device X: columnCount is 0"},
      {"device X\nentry 1 pin\n", "t:1: device X: columnCount is 0"},  // never set: the device line
      {"device X\ncolumnCount 4\ncolumnStride 1\nentry 1 pin fuse=9998 rowsLeft=1\n",
       "t:4: device X: entry 1: product-term rows beyond fuse 9999"},
      {"device X\ncolumnCount 4\nentry 1 pin\nfuseCount 20000\n", "t:4: device X: fuseCount 20000 is above 10000"},
      {"device X\nentry 1 pin\nmacrocell 1 rows=0 polarityFuse=9 D=2 Q=3 OE=4 terms=0\n", "t:3: terms is 1..63"},
      {"device X\nentry 1 pin\nmacrocell 1 rows=0 polarityFuse=9 D=2 Q=3 OE=4 rows=4\n",
       "t:3: macrocell has rows= twice"},
      {"device X\nentry 1 pin\nmacrocell 1 rows=0 polarityFuse=9 D=2 Q=3 OE=4 colour=1\n",
       "t:3: macrocell has an unknown key"},
      {"device X\ncolumnCount 4\nentry 1 pin column=3\n", "t:3: device X: entry 1: column 3 lies outside the 4 columns"},
      {"device X\narchitecture\ncolumnCount 4\nlayout 5\nentry 1 pin\n",
       "t:4: device X: layout 5 is none of the known layouts (0, 32, 64 or 96)"},
  };
  for (const auto& c : cases) {
    std::vector<DeviceRecord> records;
    std::string error;
    EXPECT_FALSE(parseDescription(c.text, "t", records, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The two inputs reach different checks: five bytes fail the length test, while one record of
// zeros passes it and fails on the header's name and revision.
TEST(DeviceDescription, DumpRefusesWhatIsNoDataBase) {
  std::string text;
  EXPECT_FALSE(dumpDataBase("short", text));
  std::string bytes(core::kRecordSize, '\0');
  EXPECT_FALSE(dumpDataBase(bytes, text));
  EXPECT_EQ(text, "no device data base: header name '', revision 0");
}

}  // namespace
}  // namespace devices
