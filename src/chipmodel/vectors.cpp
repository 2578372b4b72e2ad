// The vector file reader, the vector runner and the JEDEC vector fields.

#include "chipmodel/vectors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>

namespace chipmodel {

namespace {

// Turns vector text into a VectorSet, plays it against a chip model and writes it out as JEDEC
// fields. parseVectors blanks the comments, reads the ORDER statement and then takes a vector from
// each line that has symbols. Entry k of the pins, of the names and of a vector's symbols belong
// together, and both runVectors and jedecVectorFields rely on that pairing. runVectors carries one
// chip state from vector to vector, so the result of a line depends on the lines before it.
std::string upper(std::string_view s) {
  std::string result;
  for (const char c : s) result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// '\n' is left out on purpose, unlike other white space: it ends a vector, and the callers count
// it for the line numbers.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Keeps control characters and line breaks from the input out of the one-line error messages.
std::string printable(std::string_view s) {
  std::string result;
  for (const char c : s) result += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return result;
}

}  // namespace

VectorSet parseVectors(std::string_view text, std::string_view fileName, const std::vector<PinName>& pins) {
  VectorSet set;
  auto error = [&](int line, const std::string& message) {
    set.errors.push_back(std::string(fileName) + ":" + std::to_string(line) + ": error: " + message);
  };

  // Comments become blanks; their line breaks stay so that line numbers hold.
  std::string plain;
  plain.reserve(text.size());
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const int start = line;
      const size_t end = text.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? text.size() : end + 2;
      for (size_t k = i; k < stop; ++k) {
        plain += text[k] == '\n' ? '\n' : ' ';
        line += text[k] == '\n' ? 1 : 0;
      }
      if (end == std::string_view::npos) {
        error(start, "comment not closed");
        return set;
      }
      i = stop - 1;
      continue;
    }
    plain += text[i];
    line += text[i] == '\n' ? 1 : 0;
  }

  // The ORDER statement: the first thing in the file, up to its ';'.
  size_t pos = 0;
  line = 1;
  auto skipSpace = [&]() {
    while (pos < plain.size() && (isBlank(plain[pos]) || plain[pos] == '\n')) line += plain[pos++] == '\n' ? 1 : 0;
  };
  skipSpace();
  if (upper(std::string_view(plain).substr(pos, 5)) != "ORDER" ||
      (pos + 5 < plain.size() && !isBlank(plain[pos + 5]) && plain[pos + 5] != '\n')) {
    error(line, "the file must begin with an ORDER statement");
    return set;
  }
  pos += 5;
  // The declared names by their upper-case spelling (a later declaration wins).
  std::map<std::string, const PinName*> declared;
  for (const PinName& p : pins) declared[upper(p.name)] = &p;
  std::array<bool, kMaxPins + 1> named{}, namedAgain{};
  for (;;) {
    skipSpace();
    size_t end = pos;
    while (end < plain.size() && !isBlank(plain[end]) && plain[end] != '\n' && plain[end] != ',' &&
           plain[end] != ';') {
      ++end;
    }
    const std::string name = plain.substr(pos, end - pos);
    pos = end;
    if (name.empty()) {
      error(line, pos < plain.size() ? "a pin name is missing in ORDER" : "ORDER is not ended by ';'");
      return set;
    }
    const auto byName = declared.find(upper(name));
    const PinName* found = byName == declared.end() ? nullptr : byName->second;
    if (found == nullptr) {
      error(line, "'" + printable(name) + "' is no declared pin");
    } else if (found->pin < 1 || found->pin > kMaxPins) {
      error(line, found->name + " is no package pin");
    } else {
      // A pin named again is one fault, however often it comes back; the copy keeps its
      // place, so that the vectors' symbols still line up with the names.
      const size_t p = static_cast<size_t>(found->pin);
      if (named[p] && !namedAgain[p]) error(line, "pin " + found->name + " is named twice in ORDER");
      namedAgain[p] = named[p];
      named[p] = true;
      set.pins.push_back(found->pin);
      set.names.push_back(found->name);
    }
    skipSpace();
    if (pos < plain.size() && plain[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < plain.size() && plain[pos] == ';') {
      ++pos;
      break;
    }
    error(line, pos < plain.size() ? "',' or ';' expected in ORDER" : "ORDER is not ended by ';'");
    return set;
  }

  // The vectors, one a line.
  while (pos < plain.size()) {
    const size_t end = std::min(plain.find('\n', pos), plain.size());
    const std::string_view text_line = std::string_view(plain).substr(pos, end - pos);
    TestVector v{line, ""};
    bool bad = false;
    size_t i = 0;
    while (i < text_line.size()) {
      if (isBlank(text_line[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < text_line.size() && !isBlank(text_line[j])) ++j;
      const std::string symbol = upper(text_line.substr(i, j - i));
      i = j;
      if (upper(symbol) == "ORDER") {
        error(line, "a second ORDER statement");
        bad = true;
        break;
      }
      if (symbol.size() != 1 || std::string_view("01CKXHLZ*").find(symbol[0]) == std::string_view::npos) {
        error(line, "'" + printable(symbol) + "' is no vector symbol (0 1 C K X H L Z *)");
        bad = true;
        break;
      }
      v.symbols += symbol;
    }
    if (!bad && !v.symbols.empty()) {
      if (v.symbols.size() != set.pins.size()) {
        error(line, "the vector has " + std::to_string(v.symbols.size()) + " symbols, ORDER names " +
                        std::to_string(set.pins.size()) + " pins");
      } else {
        set.vectors.push_back(std::move(v));
      }
    }
    pos = end + 1;
    ++line;
  }
  return set;
}

std::vector<std::string> runVectors(const Chip& chip, const VectorSet& set, std::string_view fileName) {
  std::vector<std::string> failures;
  constexpr Word kHigh = ~Word{0};
  for (const int pin : set.pins) {
    if (pin < 1 || pin > chip.pins()) {
      failures.push_back(std::string(fileName) + ": error: pin " + std::to_string(pin) + " is no pin of the " +
                         kindName(chip.kind()));
      return failures;
    }
  }
  State state = chip.powerUp();
  bool started = false;
  for (const TestVector& v : set.vectors) {
    auto fail = [&](const std::string& message) {
      failures.push_back(std::string(fileName) + ":" + std::to_string(v.line) + ": error: " + message);
    };
    auto label = [&](size_t k) { return "pin " + std::to_string(set.pins[k]) + " (" + set.names[k] + ")"; };
    // The levels before, during and after the pulses of this line.
    PinWords rest{}, pulse{};
    bool pulses = false;
    for (size_t k = 0; k < v.symbols.size(); ++k) {
      const size_t p = static_cast<size_t>(set.pins[k]);
      const char s = v.symbols[k];
      rest[p] = s == '1' || s == 'K' ? kHigh : 0;
      pulse[p] = s == '1' || s == 'C' ? kHigh : 0;
      pulses = pulses || s == 'C' || s == 'K';
    }
    // The 20RA10's pin 1 is /PL: held low it preloads the registers from their pins, which
    // the model does not model, so a vector must keep it high (or leave it undriven).
    if (chip.cellClocks()) {
      bool preload = false;
      for (size_t k = 0; k < v.symbols.size(); ++k) {
        const char s = v.symbols[k];
        if (set.pins[k] == 1 && (s == '0' || s == 'C' || s == 'K')) preload = true;
      }
      if (preload) {
        fail("pin 1 (" + set.names[std::find(set.pins.begin(), set.pins.end(), 1) - set.pins.begin()] +
             ") low preloads the registers, which the chip model does not model; hold it high");
        continue;
      }
    }
    Evaluation e;
    auto apply = [&](const PinWords& levels) {
      // A rising edge on the clock pin clocks the registers with what they saw before it.
      // The 20RA10 has no clock pin: settling clocks each cell whose clock product rises.
      if (started && chip.hasRegisters() && !chip.cellClocks() && (state.levels[1] & 1) == 0 &&
          (levels[1] & 1) != 0) {
        e = chip.clock(state);
        if ((e.unsettled & 1) != 0) fail("the feedback does not settle before the clock edge");
      }
      state.levels = levels;
      e = chip.settle(state);
      started = true;
    };
    apply(rest);
    if (pulses) {
      apply(pulse);
      apply(rest);
    }
    if ((e.unsettled & 1) != 0) {
      fail("the feedback does not settle");
      continue;
    }
    for (size_t k = 0; k < v.symbols.size(); ++k) {
      const size_t p = static_cast<size_t>(set.pins[k]);
      const char s = v.symbols[k];
      const bool driven = (e.driven[p] & 1) != 0;
      const char actual = !driven ? 'Z' : (e.pin[p] & 1) != 0 ? 'H' : 'L';
      if ((e.known[p] & 1) == 0) {
        // A register no clock, reset or preset has set yet (or an active-low one after a
        // reset or preset, whose level the chip's data does not settle), or what it feeds.
        if (s == 'H' || s == 'L' || s == 'Z')
          fail(label(k) + " is unknown, expected " + s + ": the state of a register it shows or reads is unknown");
        continue;
      }
      if (s == 'H' || s == 'L' || s == 'Z') {
        if (actual != s) fail(label(k) + " is " + actual + ", expected " + s);
      } else if (driven && (s == '0' || s == '1' || s == 'C' || s == 'K')) {
        fail(label(k) + " is driven by the chip (" + actual + "); the vector cannot drive it");
      }
    }
  }
  return failures;
}

// jedecVectorFields writes one field for each vector, so this count agrees with its output;
// readJedec warns when the two differ.
std::string jedecVectorCount(const VectorSet& set) { return "QV" + std::to_string(set.vectors.size()) + "*"; }

std::string jedecVectorFields(DeviceKind kind, const VectorSet& set) {
  std::string text;
  const int pins = packagePins(kind);
  for (size_t n = 0; n < set.vectors.size(); ++n) {
    std::string symbols(static_cast<size_t>(pins), 'X');
    symbols[static_cast<size_t>(groundPin(kind) - 1)] = 'N';
    symbols[static_cast<size_t>(supplyPin(kind) - 1)] = 'N';
    const TestVector& v = set.vectors[n];
    for (size_t k = 0; k < v.symbols.size() && k < set.pins.size(); ++k) {
      const int pin = set.pins[k];
      if (pin < 1 || pin > pins || pin == groundPin(kind) || pin == supplyPin(kind)) continue;
      symbols[static_cast<size_t>(pin - 1)] = v.symbols[k] == '*' ? 'X' : v.symbols[k];
    }
    // A programmer must hold the 20RA10's /PL (pin 1) high, or the chip preloads its
    // registers: a vector that does not drive it drives it high.
    if (kind == DeviceKind::Gal20Ra10 && symbols[0] == 'X') symbols[0] = '1';
    char number[32];
    std::snprintf(number, sizeof number, "V%04zu ", n + 1);
    text += number + symbols + "*\n";
  }
  return text;
}

}  // namespace chipmodel
