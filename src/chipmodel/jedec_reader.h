#pragma once
// Reads JEDEC fuse files as people have them: written by this program, by other
// assemblers, or by a programmer that read a chip back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chipmodel {

/// A message about a JEDEC file; line 0 when it concerns no one line.
struct JedecMessage {
  int line = 0;
  std::string text;
};

struct JedecVector {
  int line = 0;
  long number = 0;
  std::string symbols;  // one per pin, pin 1 first, upper case
};

struct JedecFile {
  std::string fuses;             // '0' / '1' per fuse number (empty when the list is unusable)
  int fuseCount = -1;            // the QF field, -1 without one
  int pinCount = -1;             // the QP field, -1 without one
  int vectorCount = -1;          // the QV field, -1 without one
  bool secured = false;          // G1
  std::optional<uint16_t> fuseChecksum;  // the C field as written
  std::vector<JedecVector> vectors;
  std::vector<JedecMessage> warnings;
  std::vector<JedecMessage> errors;
  bool ok() const { return errors.empty(); }
};

/// Reads the file's bytes. Without a QF field the fuse count is `fuseCountHint`
/// when it is positive, else the end of the last L field.
JedecFile readJedec(std::string_view bytes, int fuseCountHint = 0);

/// The 16-bit sum of the fuses packed eight to a byte, lowest fuse the lowest bit.
uint16_t fuseChecksum(std::string_view fuses);

}  // namespace chipmodel
