// The JEDEC reader. It is lenient where real files differ (header text, field
// order, line ends, skipped rows, a transmission checksum that read-back files
// often get wrong) and strict where a fuse could come out wrong (a fuse checksum
// that does not match, fuses that no field sets, fuses past the count).

#include "chipmodel/jedec_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace chipmodel {

namespace {

constexpr long kMaxFuses = 100000;  // far above any chip this reads
constexpr long kLargestNumber = 1000000000L;

// Line breaks count as blanks here, so a field may run over several lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class Number { Missing, TooLarge, Read };

// A decimal number at pos (after blanks); a number above a billion is read to its end
// and reported as too large.
Number readNumber(std::string_view text, size_t& pos, long& value) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return Number::Missing;
  value = 0;
  bool tooLarge = false;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    if (!tooLarge) value = value * 10 + (text[pos] - '0');
    tooLarge = tooLarge || value > kLargestNumber;
  }
  return tooLarge ? Number::TooLarge : Number::Read;
}

std::string hex4(unsigned value) {
  char text[8];
  // The mask keeps the text at four digits when a sum has grown past 16 bits: 0x1A2B3 gives
  // "A2B3".
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// An L field held back until the fuse count is known. It keeps its line so that the range check
// after the field loop can still name it.
struct FuseList {
  long start;
  std::string bits;
  int line;
};

// One reading of a file, step by step: the frame (STX, ETX, transmission checksum), the
// fields, then the fuses they give and the checks across fields.
class Reader {
 public:
  Reader(std::string_view bytes, int fuseCountHint) : bytes_(bytes), hint_(fuseCountHint) {}

  JedecFile read() {
    readFrame();
    if (!readFields()) return std::move(file_);
    const std::string fuses = assembleFuses();
    checkFuseChecksum(fuses);
    checkVectorCount();
    if (file_.errors.empty()) file_.fuses = fuses;
    return std::move(file_);
  }

 private:
  void warn(int line, std::string text) { file_.warnings.push_back({line, std::move(text)}); }
  void fail(int line, std::string text) { file_.errors.push_back({line, std::move(text)}); }
  int lineAt(size_t pos) const {
    int line = 1;
    for (size_t i = 0; i < pos && i < bytes_.size(); ++i) line += bytes_[i] == '\n' ? 1 : 0;
    return line;
  }

  // STX and ETX, and the transmission checksum after ETX: the bytes from STX to ETX as
  // the file holds them. Read-back files often get it wrong: a warning.
  void readFrame() {
    stx_ = bytes_.find('\x02');
    begin_ = stx_ == std::string_view::npos ? 0 : stx_ + 1;
    if (stx_ == std::string_view::npos) warn(0, "no STX: the fields are read from the start of the file");
    const size_t etx = bytes_.find('\x03', begin_);
    end_ = etx == std::string_view::npos ? bytes_.size() : etx;
    if (etx == std::string_view::npos) {
      fail(0, "no ETX: the file is incomplete");
      return;
    }
    unsigned sum = 0;
    for (size_t i = stx_ == std::string_view::npos ? 0 : stx_; i <= etx; ++i) sum += static_cast<unsigned char>(bytes_[i]);
    size_t pos = etx + 1;
    unsigned given = 0;
    int digits = 0;
    while (pos < bytes_.size() && digits < 4 && hexValue(bytes_[pos]) >= 0) {
      given = given * 16 + static_cast<unsigned>(hexValue(bytes_[pos++]));
      ++digits;
    }
    const int line = lineAt(etx);
    if (digits == 0) {
      warn(line, "no transmission checksum after ETX");
    } else if (digits < 4) {
      warn(line, "the transmission checksum has " + std::to_string(digits) + " digits instead of 4");
    } else if (given == 0 && (sum & 0xFFFFu) != 0) {
      warn(line, "transmission checksum 0000 (not computed by the writer)");
    } else if (given != (sum & 0xFFFFu)) {
      warn(line, "transmission checksum " + hex4(given) + ", the file's bytes add up to " + hex4(sum));
    }
  }

  // Everything up to the first '*' is the header, free text; then fields that each end
  // with '*' (the last one may lack it). False when the file has no field at all.
  bool readFields() {
    size_t pos = bytes_.find('*', begin_);
    if (pos == std::string_view::npos || pos >= end_) {
      fail(0, "no JEDEC field in the file");
      return false;
    }
    ++pos;
    int line = lineAt(pos);
    size_t lineCounted = pos;
    while (pos < end_) {
      while (pos < end_ && isBlank(bytes_[pos])) ++pos;
      if (pos >= end_) break;
      size_t stop = bytes_.find('*', pos);
      if (stop == std::string_view::npos || stop > end_) stop = end_;
      for (; lineCounted < pos; ++lineCounted) line += bytes_[lineCounted] == '\n' ? 1 : 0;
      readField(bytes_.substr(pos, stop - pos), line);
      pos = stop + 1;
    }
    return true;
  }

  void readField(std::string_view field, int line) {
    switch (std::toupper(static_cast<unsigned char>(field[0]))) {
      case 'Q': readCount(field, line); break;
      case 'F': readDefault(field, line); break;
      case 'L': readList(field, line); break;
      case 'C': readChecksum(field, line); break;
      case 'G': readSecurity(field, line); break;
      case 'V': readVector(field, line); break;
      default: break;  // notes (N), and the fields this reader does not need
    }
  }

  // QF (fuses), QP (pins), QV (vectors); other counts are not needed.
  void readCount(std::string_view field, int line) {
    const char which = field.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(field[1]))) : ' ';
    if (which != 'F' && which != 'P' && which != 'V') return;
    size_t at = 2;
    long number = 0;
    const Number read = readNumber(field, at, number);
    if (read != Number::Read) {
      fail(line, std::string("bad Q") + which + " field: " + (read == Number::Missing ? "no number" : "the number is too large"));
      return;
    }
    if (which == 'F') {
      if (number > kMaxFuses) {
        fail(line, "QF" + std::to_string(number) + " is more fuses than any chip has");
        return;
      }
      file_.fuseCount = static_cast<int>(number);
    }
    if (which == 'P') file_.pinCount = static_cast<int>(number);
    if (which == 'V') file_.vectorCount = static_cast<int>(number);
  }

  // The one 0 or 1 of an F or G field; nothing (an error reported) for anything else.
  std::optional<char> readState(std::string_view field, int line, const char* what) {
    size_t at = 1;
    while (at < field.size() && isBlank(field[at])) ++at;
    if (at < field.size() && (field[at] == '0' || field[at] == '1')) return field[at];
    fail(line, what);
    return std::nullopt;
  }

  void readDefault(std::string_view field, int line) {
    if (const auto state = readState(field, line, "bad F field: the default fuse state must be 0 or 1")) {
      defaultFuse_ = *state;
    }
  }

  void readList(std::string_view field, int line) {
    size_t at = 1;
    long number = 0;
    const Number read = readNumber(field, at, number);
    if (read != Number::Read) {
      fail(line, read == Number::Missing ? "bad L field: no fuse number" : "bad L field: the fuse number is too large");
      return;
    }
    FuseList list{number, "", line};
    for (; at < field.size(); ++at) {
      const char c = field[at];
      if (c == '0' || c == '1') {
        list.bits += c;
      } else if (!isBlank(c)) {
        fail(line, std::string("bad L field at fuse ") + std::to_string(number) + ": the character '" +
                       (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("?")) +
                       "' is no fuse state");
        return;
      }
    }
    lists_.push_back(std::move(list));
  }

  void readChecksum(std::string_view field, int line) {
    size_t at = 1;
    unsigned value = 0;
    int digits = 0;
    while (at < field.size() && isBlank(field[at])) ++at;
    for (; at < field.size() && hexValue(field[at]) >= 0 && digits < 5; ++at, ++digits) {
      value = value * 16 + static_cast<unsigned>(hexValue(field[at]));
    }
    while (at < field.size() && isBlank(field[at])) ++at;
    if (digits == 0 || digits > 4 || at != field.size()) {
      fail(line, "bad C field: the fuse checksum must be four hexadecimal digits");
    } else {
      file_.fuseChecksum = static_cast<uint16_t>(value);
    }
  }

  void readSecurity(std::string_view field, int line) {
    if (const auto state = readState(field, line, "bad G field: the security fuse must be 0 or 1")) {
      file_.secured = *state == '1';
    }
  }

  void readVector(std::string_view field, int line) {
    size_t at = 1;
    long number = 0;
    const Number read = readNumber(field, at, number);
    if (read != Number::Read) {
      fail(line, read == Number::Missing ? "bad V field: no vector number" : "bad V field: the vector number is too large");
      return;
    }
    JedecVector v{line, number, ""};
    for (; at < field.size(); ++at) {
      if (!isBlank(field[at])) v.symbols += static_cast<char>(std::toupper(static_cast<unsigned char>(field[at])));
    }
    file_.vectors.push_back(std::move(v));
  }

  // The fuses the L fields give over the default of F: each fuse set by no field takes
  // the default (without one it is an error), a field past the count is an error, and so
  // are two fields that set one fuse differently.
  std::string assembleFuses() {
    long count = file_.fuseCount;
    if (count < 0) {
      if (hint_ > 0) {
        count = hint_;
      } else {
        count = 0;
        for (const FuseList& l : lists_) count = std::max(count, l.start + static_cast<long>(l.bits.size()));
      }
      warn(0, "no QF field: the fuse count is taken to be " + std::to_string(count));
    }
    if (count > kMaxFuses) count = 0;
    std::string fuses(static_cast<size_t>(count), defaultFuse_ < 0 ? '?' : static_cast<char>(defaultFuse_));
    std::vector<int> setBy(static_cast<size_t>(count), -1);  // the line of the field that set a fuse
    for (const FuseList& l : lists_) {
      if (l.start + static_cast<long>(l.bits.size()) > count) {
        fail(l.line, "L field at fuse " + std::to_string(l.start) + " runs past the fuse count " + std::to_string(count));
        continue;
      }
      bool conflict = false;
      for (size_t k = 0; k < l.bits.size(); ++k) {
        const size_t n = static_cast<size_t>(l.start) + k;
        if (setBy[n] >= 0 && fuses[n] != l.bits[k]) {
          if (!conflict) {
            fail(l.line, "fuse " + std::to_string(n) + " is " + l.bits[k] + " here and " + fuses[n] +
                             " in the L field on line " + std::to_string(setBy[n]));
          }
          conflict = true;
          continue;
        }
        fuses[n] = l.bits[k];
        setBy[n] = l.line;
      }
    }
    const size_t unset = fuses.find('?');
    if (unset != std::string::npos) {
      size_t last = unset;
      while (last + 1 < fuses.size() && fuses[last + 1] == '?') ++last;
      fail(0, "fuses " + std::to_string(unset) + "-" + std::to_string(last) +
                  " are in no L field and the file has no F field for a default");
    }
    return fuses;
  }

  // The C field must match the fuses; a file without one is a warning.
  void checkFuseChecksum(const std::string& fuses) {
    if (!file_.errors.empty()) return;
    const uint16_t sum = fuseChecksum(fuses);
    if (!file_.fuseChecksum) {
      warn(0, "no fuse checksum (C field)");
    } else if (*file_.fuseChecksum != sum) {
      fail(0, "the fuse checksum C" + hex4(*file_.fuseChecksum) + " does not match the fuses (" + hex4(sum) + ")");
    }
  }

  void checkVectorCount() {
    if (file_.vectorCount >= 0 && static_cast<size_t>(file_.vectorCount) != file_.vectors.size()) {
      warn(0, "QV" + std::to_string(file_.vectorCount) + " but the file has " + std::to_string(file_.vectors.size()) +
                  " vectors");
    }
  }

  std::string_view bytes_;
  int hint_;
  JedecFile file_;
  size_t stx_ = 0, begin_ = 0, end_ = 0;
  int defaultFuse_ = -1;
  std::vector<FuseList> lists_;
};

}  // namespace

uint16_t fuseChecksum(std::string_view fuses) {
  unsigned sum = 0;
  for (size_t base = 0; base < fuses.size(); base += 8) {
    unsigned byte = 0;
    // The second condition covers a last group of fewer than eight fuses, whose missing bits count
    // as 0. "1000000001" gives the bytes 1 and 2, so the sum is 3.
    for (size_t bit = 0; bit < 8 && base + bit < fuses.size(); ++bit) {
      if (fuses[base + bit] == '1') byte |= 1u << bit;
    }
    sum += byte;
  }
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

JedecFile readJedec(std::string_view bytes, int fuseCountHint) { return Reader(bytes, fuseCountHint).read(); }

}  // namespace chipmodel
