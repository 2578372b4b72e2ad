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

// Cuts the bytes between STX and ETX into fields ended by '*' and gathers what they say; the fuse
// map is put together after the last field has been read. It has to wait because the count (QF),
// the default (F) and the lists (L) may come in any order. Problems go to two lists in the result:
// a warning leaves the fuses usable, while a single error keeps the fuse string empty.
// fuseChecksum is the last check on the assembled map, and the small helpers scan characters and
// numbers for readJedec.
constexpr long kMaxFuses = 100000;  // far above any chip this reads

// Line breaks count as blanks here, so a field may run over several lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A decimal number at pos (after blanks); false when there is none or it is too large.
bool readNumber(std::string_view text, size_t& pos, long& value) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
  value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    // Tested after each digit, so an accepted value is at most 1000000000 and fits the int members
    // it is later cast to. A refusal leaves pos among the digits; the callers then give up the
    // whole field.
    if (value > 1000000000L) return false;
    ++pos;
  }
  return true;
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

JedecFile readJedec(std::string_view bytes, int fuseCountHint) {
  JedecFile file;
  auto warn = [&](int line, std::string text) { file.warnings.push_back({line, std::move(text)}); };
  auto fail = [&](int line, std::string text) { file.errors.push_back({line, std::move(text)}); };

  const size_t stx = bytes.find('\x02');
  const size_t begin = stx == std::string_view::npos ? 0 : stx + 1;
  if (stx == std::string_view::npos) warn(0, "no STX: the fields are read from the start of the file");
  const size_t etx = bytes.find('\x03', begin);
  const size_t end = etx == std::string_view::npos ? bytes.size() : etx;
  // Reading goes on after this error, so the fields are still examined, but the fuses will not be
  // handed out.
  if (etx == std::string_view::npos) fail(0, "no ETX: the file is incomplete");

  // Counts from 1 and looks at '\n' alone, so a CR LF pair is one line break.
  auto lineAt = [&](size_t pos) {
    int line = 1;
    for (size_t i = 0; i < pos && i < bytes.size(); ++i) line += bytes[i] == '\n' ? 1 : 0;
    return line;
  };

  // Transmission checksum: the bytes from STX to ETX, as the file holds them.
  if (etx != std::string_view::npos) {
    unsigned sum = 0;
    // Both STX and ETX themselves belong to the sum.
    for (size_t i = stx == std::string_view::npos ? 0 : stx; i <= etx; ++i) sum += static_cast<unsigned char>(bytes[i]);
    size_t pos = etx + 1;
    unsigned given = 0;
    int digits = 0;
    // Stops at four digits, so whatever follows the checksum is ignored.
    while (pos < bytes.size() && digits < 4 && hexValue(bytes[pos]) >= 0) {
      given = given * 16 + static_cast<unsigned>(hexValue(bytes[pos++]));
      ++digits;
    }
    const int line = lineAt(etx);
    if (digits == 0) {
      warn(line, "no transmission checksum after ETX");
    } else if (digits < 4) {
      // A given value of 0000 has its own message unless the true sum is also 0 in its low 16
      // bits; then it simply matches.
      warn(line, "the transmission checksum has " + std::to_string(digits) + " digits instead of 4");
    } else if (given == 0 && (sum & 0xFFFFu) != 0) {
      warn(line, "transmission checksum 0000 (not computed by the writer)");
    } else if (given != (sum & 0xFFFFu)) {
      warn(line, "transmission checksum " + hex4(given) + ", the file's bytes add up to " + hex4(sum));
    }
  }

  // Everything up to the first '*' is the header, free text.
  size_t pos = bytes.find('*', begin);
  if (pos == std::string_view::npos || pos >= end) {
    fail(0, "no JEDEC field in the file");
    return file;
  }
  ++pos;
  // Holds the character '0' or '1', not the number, so that it can fill the fuse string directly;
  // -1 means no F field was seen.
  int defaultFuse = -1;
  std::vector<FuseList> lists;
  int line = lineAt(pos);
  // Marks how far line breaks have been counted. It moves forward together with line, so finding a
  // field's line does not rescan the file from its start.
  size_t lineCounted = pos;
  while (pos < end) {
    while (pos < end && isBlank(bytes[pos])) ++pos;
    if (pos >= end) break;
    size_t stop = bytes.find('*', pos);
    if (stop == std::string_view::npos || stop > end) stop = end;  // the last field may lack its '*'
    for (; lineCounted < pos; ++lineCounted) line += bytes[lineCounted] == '\n' ? 1 : 0;
    const std::string_view field = bytes.substr(pos, stop - pos);
    pos = stop + 1;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    size_t at = 1;
    long number = 0;
    switch (kind) {
      case 'Q': {
        const char which = field.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(field[1]))) : ' ';
        at = 2;
        // A lone "Q" gets ' ' as its second letter and leaves here too, before at = 2 could point
        // past the field.
        if (which != 'F' && which != 'P' && which != 'V') break;  // other counts: not needed
        if (!readNumber(field, at, number)) {
          fail(line, std::string("bad Q") + which + " field: no number");
          break;
        }
        if (which == 'F') {
          if (number > kMaxFuses) {
            fail(line, "QF" + std::to_string(number) + " is more fuses than any chip has");
            break;
          }
          file.fuseCount = static_cast<int>(number);
        }
        if (which == 'P') file.pinCount = static_cast<int>(number);
        if (which == 'V') file.vectorCount = static_cast<int>(number);
        break;
      }
      case 'F':
        while (at < field.size() && isBlank(field[at])) ++at;
        if (at < field.size() && (field[at] == '0' || field[at] == '1')) {
          defaultFuse = field[at];
        } else {
          fail(line, "bad F field: the default fuse state must be 0 or 1");
        }
        break;
      case 'L': {
        if (!readNumber(field, at, number)) {
          fail(line, "bad L field: no fuse number");
          break;
        }
        FuseList list{number, "", line};
        bool good = true;
        // The blank after the fuse number is what parts it from the states, since both are digits:
        // "L8 0101" starts at fuse 8 with four states. Blanks between states are dropped, so rows
        // on separate lines join into one run.
        for (; at < field.size(); ++at) {
          const char c = field[at];
          if (c == '0' || c == '1') {
            list.bits += c;
          } else if (!isBlank(c)) {
            fail(line, std::string("bad L field at fuse ") + std::to_string(number) + ": the character '" +
                           (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("?")) +
                           "' is no fuse state");
            good = false;
            break;
          }
        }
        if (good) lists.push_back(std::move(list));
        break;
      }
      case 'C': {
        unsigned value = 0;
        int digits = 0;
        while (at < field.size() && isBlank(field[at])) ++at;
        // A fifth digit is let in so that it can be refused below: "00AA0" ends with digits at 5,
        // and text after the digits leaves at short of the field's end.
        for (; at < field.size() && hexValue(field[at]) >= 0 && digits < 5; ++at, ++digits) {
          value = value * 16 + static_cast<unsigned>(hexValue(field[at]));
        }
        while (at < field.size() && isBlank(field[at])) ++at;
        if (digits == 0 || digits > 4 || at != field.size()) {
          fail(line, "bad C field: the fuse checksum must be four hexadecimal digits");
        } else {
          file.fuseChecksum = static_cast<uint16_t>(value);
        }
        break;
      }
      case 'G':
        while (at < field.size() && isBlank(field[at])) ++at;
        if (at < field.size() && (field[at] == '0' || field[at] == '1')) {
          file.secured = field[at] == '1';
        } else {
          fail(line, "bad G field: the security fuse must be 0 or 1");
        }
        break;
      case 'V': {
        if (!readNumber(field, at, number)) {
          fail(line, "bad V field: no vector number");
          break;
        }
        JedecVector v{line, number, ""};
        // Blanks between symbols vanish and letters become upper case, but the symbols are not
        // checked against any set.
        for (; at < field.size(); ++at) {
          if (!isBlank(field[at])) v.symbols += static_cast<char>(std::toupper(static_cast<unsigned char>(field[at])));
        }
        file.vectors.push_back(std::move(v));
        break;
      }
      default:
        break;  // notes (N), and the fields this reader does not need
    }
  }

  // The fuses.
  long count = file.fuseCount;
  if (count < 0) {
    if (fuseCountHint > 0) {
      count = fuseCountHint;
    } else {
      count = 0;
      // Takes the highest end, whatever the order of the lists: four states at fuse 0 and four at
      // fuse 6 give 10.
      for (const FuseList& l : lists) count = std::max(count, l.start + static_cast<long>(l.bits.size()));
    }
    warn(0, "no QF field: the fuse count is taken to be " + std::to_string(count));
  }
  // A hint or a list far out can still exceed the limit, as only QF was checked earlier. With a
  // count of 0 no large string is allocated, and a list reaching past the limit fails the range
  // check below.
  if (count > kMaxFuses) count = 0;
  // Without a default each fuse starts as '?', which marks it as unset until a list covers it.
  std::string fuses(static_cast<size_t>(count), defaultFuse < 0 ? '?' : static_cast<char>(defaultFuse));
  for (const FuseList& l : lists) {
    // Without this check replace would throw for a start past the end, or lengthen the map. With
    // QF64, 32 states at fuse 40 would end at 72.
    if (l.start + static_cast<long>(l.bits.size()) > count) {
      fail(l.line, "L field at fuse " + std::to_string(l.start) + " runs past the fuse count " + std::to_string(count));
      continue;
    }
    // Lists are laid down in file order, so where two overlap the later one wins.
    fuses.replace(static_cast<size_t>(l.start), l.bits.size(), l.bits);
  }
  const size_t unset = fuses.find('?');
  if (unset != std::string::npos) {
    // Names the first unbroken run of unset fuses; later gaps are not listed.
    size_t last = unset;
    while (last + 1 < fuses.size() && fuses[last + 1] == '?') ++last;
    fail(0, "fuses " + std::to_string(unset) + "-" + std::to_string(last) +
                " are in no L field and the file has no F field for a default");
  }
  // After an error the map may hold '?' or lack a list, and a mismatch would merely repeat the
  // earlier trouble.
  if (file.errors.empty()) {
    const uint16_t sum = fuseChecksum(fuses);
    if (!file.fuseChecksum) {
      warn(0, "no fuse checksum (C field)");
    } else if (*file.fuseChecksum != sum) {
      fail(0, "the fuse checksum C" + hex4(*file.fuseChecksum) + " does not match the fuses (" + hex4(sum) + ")");
    }
  }
  if (file.vectorCount >= 0 && static_cast<size_t>(file.vectorCount) != file.vectors.size()) {
    warn(0, "QV" + std::to_string(file.vectorCount) + " but the file has " + std::to_string(file.vectors.size()) +
                " vectors");
  }
  // Has to follow the checks above, since each of them may still add an error.
  if (file.errors.empty()) file.fuses = std::move(fuses);
  return file;
}

}  // namespace chipmodel
