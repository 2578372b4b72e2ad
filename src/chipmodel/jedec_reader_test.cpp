// The JEDEC reader on files as this program, other assemblers and programmers write them.

#include "chipmodel/jedec_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace chipmodel {
namespace {

// The mask keeps the low 16 bits, so a transmission sum that has grown past FFFF still prints as
// four digits, as the reader compares it.
std::string hex4(unsigned v, bool lower = false) {
  char text[8];
  std::snprintf(text, sizeof text, lower ? "%04x" : "%04X", v & 0xFFFFu);
  return text;
}

// A fuse map with a little of everything: 2194 fuses, some rows blank.
std::string sampleFuses() {
  std::string fuses(2194, '0');
  for (size_t i = 0; i < fuses.size(); ++i) {
    // Rows 1, 6, 11 and so on, of 32 fuses each, are all 1; elsewhere fuses 3, 10, 17 and so on
    // are 1. Since 7 divides neither 8 nor 32, the pattern shifts from byte to byte and from row
    // to row, so fuses put at the wrong number show up in the comparison.
    if ((i / 32) % 5 == 1 || i % 7 == 3) fuses[i] = '1';
  }
  return fuses;
}

// Wraps the fields in STX ... ETX with the transmission checksum of the bytes as given.
std::string frame(const std::string& header, const std::string& fields, const std::string& lineEnd,
                  std::function<std::string(unsigned)> checksum) {
  // The '*' after the header is needed even when the header is empty: the reader takes everything
  // up to the first '*' as free text, and would otherwise swallow the first field.
  std::string body = "\x02" + header + "*" + fields + "\x03";
  std::string bytes;
  // Line ends are expanded before the sum is taken, because the reader adds up the bytes as the
  // file holds them, each '\r' included.
  for (const char c : body) bytes += c == '\n' ? lineEnd : std::string(1, c);
  unsigned sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  // The callback gets the full sum from STX to ETX, both included, and decides what is written:
  // the right digits, wrong ones or none.
  return bytes + checksum(sum) + lineEnd;
}

// The fuse list as this program writes it: one field, 32 fuses a line.
std::string ourFields(const std::string& fuses) {
  std::string text = "QF" + std::to_string(fuses.size()) + "*L0 ";
  // The line breaks fall inside the one L field, so the reader must skip them without counting
  // them as fuses.
  for (size_t i = 0; i < fuses.size(); ++i) text += (i % 32 == 0 ? "\n" : "") + std::string(1, fuses[i]);
  return text + "\n*C" + hex4(fuseChecksum(fuses)) + "*";
}

// One L field per row, rows of all 0 left out for the F0 default.
std::string rowFields(const std::string& fuses) {
  std::string text = "\nQF" + std::to_string(fuses.size()) + "*\nQP20*\nF0*\nG0*\n";
  for (size_t row = 0; row * 32 < fuses.size(); ++row) {
    // The last row may be short: 2194 fuses give 68 full rows, and row 68 starts at fuse 2176 with
    // 18 left.
    const std::string bits = fuses.substr(row * 32, 32);
    // A row without a 1 can be left out only because F0 is written above; without a default the
    // reader reports such fuses as an error.
    if (bits.find('1') == std::string::npos) continue;
    text += "L" + std::to_string(row * 32) + " " + bits + "*\n";
  }
  return text + "C" + hex4(fuseChecksum(fuses), true) + "*\n";
}

TEST(JedecReaderTest, FuseChecksumPacksEightFusesToAByte) {
  // Fuse 0 is bit 0 of the first byte, worth 1, and fuse 9 is bit 1 of the second, worth 2. The
  // fixtures above take their C field from fuseChecksum itself, so the packing needs these sums
  // worked by hand.
  EXPECT_EQ(fuseChecksum("1000000001"), 1 + 2);
  EXPECT_EQ(fuseChecksum(std::string(16, '1')), 0xFF * 2);
  // Bits 1 and 3 give 2 + 8; the missing upper bits of a short last byte count as 0.
  EXPECT_EQ(fuseChecksum("0101"), 0x0A);
}

TEST(JedecReaderTest, ReadsEveryKnownFormOfTheSameFuses) {
  const std::string fuses = sampleFuses();
  auto right = [](unsigned sum) { return hex4(sum); };
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> warnings;
  };
  const std::string ours = frame("", ourFields(fuses), "\r\n", right);
  std::string noStar = frame("", ourFields(fuses), "\r\n", right);
  // The warnings are expected in order, each given as the start of its text. Where C comes before
  // QF and L, the file still passes because the reader compares the checksum only after all fields
  // are read.
  const std::vector<Case> cases = {
      {"as this program writes it", ours, {}},
      {"one L field per row, LF, lower-case hex, F0 and G0", frame("", rowFields(fuses), "\n", right), {}},
      {"read back: header text, notes, wrong transmission checksum",
       frame("Read from a GAL16V8B\nDate: today\n", "\nN UES*\nN PES 00 11*\n" + ourFields(fuses) + "\n",
             "\r\n", [](unsigned) { return std::string("1234"); }),
       {"transmission checksum 1234, the file's bytes add up to "}},
      {"transmission checksum 0000", frame("", ourFields(fuses), "\r\n", [](unsigned) { return std::string("0000"); }),
       {"transmission checksum 0000 (not computed by the writer)"}},
      {"no transmission checksum", frame("", ourFields(fuses), "\r\n", [](unsigned) { return std::string(); }),
       {"no transmission checksum after ETX"}},
      {"last field without its '*', unknown fields",
       frame("", "J1 2*X0*" + ourFields(fuses).substr(0, ourFields(fuses).size() - 1), "\n", right), {}},
      {"fields in another order",
       frame("", "C" + hex4(fuseChecksum(fuses)) + "*" + ourFields(fuses).substr(0, ourFields(fuses).find("*C")) + "*",
             "\n", right),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JedecFile file = readJedec(c.file);
    ASSERT_TRUE(file.ok()) << file.errors[0].text;
    EXPECT_EQ(file.fuses, fuses);
    EXPECT_EQ(file.fuseCount, 2194);
    EXPECT_FALSE(file.secured);
    // This must stop the test on a mismatch, since the loop below indexes file.warnings by the
    // expected count.
    ASSERT_EQ(file.warnings.size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(file.warnings[i].text.substr(0, c.warnings[i].size()), c.warnings[i]);
    }
  }
}

TEST(JedecReaderTest, RefusesFilesWhoseFusesCannotBeTrusted) {
  const std::string fuses = sampleFuses();
  auto right = [](unsigned sum) { return hex4(sum); };
  std::string flipped = ourFields(fuses);
  // After "L0 " comes a line break, so offset 10 is fuse 6. The exclusive or with 1 swaps '0' and
  // '1', which differ only in their lowest bit.
  flipped[flipped.find("L0 ") + 10] ^= 1;  // one fuse changed, the C field kept
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  };
  // QF99999999 and QF99999999999 reach different checks: the first is a readable number above the
  // fuse limit, the second exceeds what readNumber accepts. In the last case L2 covers fuses 2 to
  // 5, so fuse 2 conflicts while fuse 3 is 1 in both fields.
  const std::vector<Case> cases = {
      {"a fuse that does not match C", frame("", flipped, "\n", right),
       "the fuse checksum C" + hex4(fuseChecksum(fuses)) + " does not match the fuses ("},
      {"rows skipped without F", frame("", "QF64*L0 " + std::string(32, '1') + "*", "\n", right),
       "fuses 32-63 are in no L field and the file has no F field for a default"},
      {"fuses past QF", frame("", "QF64*F0*L40 " + std::string(32, '1') + "*", "\n", right),
       "L field at fuse 40 runs past the fuse count 64"},
      {"a letter among the fuses", frame("", "QF8*L0 0101x010*", "\n", right),
       "bad L field at fuse 0: the character 'x' is no fuse state"},
      {"a C of five digits", frame("", "QF8*L0 01010101*C00AA0*", "\n", right),
       "bad C field: the fuse checksum must be four hexadecimal digits"},
      {"no ETX", std::string("\x02*QF8*L0 01010101*C00AA*"), "no ETX: the file is incomplete"},
      {"no field at all", std::string("\x02 just text\x03"), "no JEDEC field in the file"},
      {"a huge fuse count", frame("", "QF99999999*F0*", "\n", right), "QF99999999 is more fuses than any chip has"},
      {"a fuse number past any range", frame("", "QF8*L99999999999 0*", "\n", right),
       "bad L field: the fuse number is too large"},
      {"a fuse count past any range", frame("", "QF99999999999*F0*", "\n", right), "bad QF field: the number is too large"},
      {"a vector number past any range", frame("", "QF8*F0*V99999999999 1*", "\n", right),
       "bad V field: the vector number is too large"},
      {"two L fields that set one fuse differently", frame("", "QF8*F0*L0 0101*\nL2 1101*C0006*", "\n", right),
       "fuse 2 is 1 here and 0 in the L field on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JedecFile file = readJedec(c.file);
    ASSERT_FALSE(file.ok());
    // Only the first error is compared, as one fault can bring others: the unreadable L number
    // also leaves fuses 0-7 unset without a default.
    EXPECT_EQ(file.errors[0].text.substr(0, c.error.size()), c.error);
    EXPECT_TRUE(file.fuses.empty());
  }
}

TEST(JedecReaderTest, SecurityVectorsCountsAndLines) {
  auto right = [](unsigned sum) { return hex4(sum); };
  const std::string text = frame("", "\nQF8*\nQP20*\nG1*\nQV2*\nL0 01010101*\nV0001 C01XXXXXXNXXLHXXXXXN*\n"
                                     "V0002 c01xxxxxxnxxhlxxxxxn*\nC00AA*\n",
                                 "\r\n", [](unsigned sum) { return hex4(sum); });
  const JedecFile file = readJedec(text);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file.warnings.empty());
  EXPECT_TRUE(file.secured);
  EXPECT_EQ(file.pinCount, 20);
  EXPECT_EQ(file.vectorCount, 2);
  ASSERT_EQ(file.vectors.size(), 2u);
  EXPECT_EQ(file.vectors[0].number, 1);
  EXPECT_EQ(file.vectors[1].symbols, "C01XXXXXXNXXHLXXXXXN");
  EXPECT_EQ(file.vectors[1].line, 8);

  // Without QF the count comes from the caller, and the error names the line.
  const JedecFile hinted = readJedec(frame("", "\nF0*\nL0 0101*\nL6 0101*\n", "\n", [](unsigned) { return ""; }), 12);
  ASSERT_TRUE(hinted.ok());
  // Fuses 4, 5, 10 and 11 come from F0. The hint of 12 sets the length; the last L field alone
  // would end the map after fuse 9.
  EXPECT_EQ(hinted.fuses, "010100010100");
  // Two fields may set a fuse alike.
  const JedecFile overlapping = readJedec(frame("", "QF8*F0*L0 0101*L2 0100*C000A*", "\n", right));
  ASSERT_TRUE(overlapping.ok()) << overlapping.errors[0].text;
  // The second field starts at fuse 2 and repeats 0 and 1 for fuses 2 and 3, then adds fuses 4 and
  // 5.
  EXPECT_EQ(overlapping.fuses, "01010000");
  const JedecFile past = readJedec(frame("", "\nF0*\nL0 0101*\nL10 0101*\n", "\n", [](unsigned) { return ""; }), 12);
  ASSERT_FALSE(past.ok());
  // The field would end at fuse 13, past the 12 of the hint, which is a limit like QF and is not
  // stretched to fit.
  EXPECT_EQ(past.errors[0].line, 4);
}

}  // namespace
}  // namespace chipmodel
