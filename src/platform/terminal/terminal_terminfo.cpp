// The terminal's description read through terminfo: the capabilities the writer
// uses, and the expansion of parameterised ones.

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/terminal/terminal_impl.h"
#include "platform/terminal/terminal_writer.h"

// Last: their macros (bell, lines, columns...) would clash with names above.
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform {
namespace {

// The padding rules of the terminal loaded, set by loadCapabilities.
Padding gPadding;

// The string capability name as the description has it, padding marks included; empty
// when the terminal lacks it.
std::string rawCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The string capability name with its padding applied, empty when the terminal lacks it.
std::string stringCapability(const char* name) {
  std::string out;
  appendCapability(out, name);
  return out;
}

// The capability that acts on one cell (single), else the counted one (counted) with a
// count of 1; empty when the terminal has neither.
std::string oneCellCapability(const char* single, const char* counted) {
  std::string one = stringCapability(single);
  if (!one.empty()) return one;
  return applyPadding(expandCapability(rawCapability(counted), 1), gPadding);
}

}  // namespace

bool loadTerminal(const char* term, std::string* error) {
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    if (error != nullptr) *error = std::string("Unknown terminal type ") + term;
    return false;
  }
  return true;
}

void releaseTerminal() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

void appendCapability(std::string& out, const char* name) { out += applyPadding(rawCapability(name), gPadding); }

int numberCapability(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

bool hasCapability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

std::string expandCapability(const std::string& str, int p1, int p2) {
  if (str.empty()) return {};
  const char* out = tiparm(str.c_str(), p1, p2);
  return out != nullptr ? out : "";
}

std::vector<KeyDecoder::KeySequence> loadKeySequences(bool tenKeyShift) {
  struct Named {
    const char* name;
    uint16_t key;
  };
  static constexpr Named kKeys[] = {
      {"kcuu1", 328}, {"kcud1", 336}, {"kcuf1", 333}, {"kcub1", 331}, {"khome", 327}, {"kend", 335},
      {"kpp", 329},   {"knp", 337},   {"kich1", 338}, {"kdch1", 339}, {"kcbt", 271},  {"kent", 13},
      {"kLFT", 331},  {"kRIT", 333},  {"kHOM", 327},  {"kEND", 335},  {"kDC", 339},   {"kIC", 338},
      {"kPRV", 329},  {"kNXT", 337},  {"ka1", 327},   {"ka3", 329},   {"kc1", 335},   {"kc3", 337},
  };
  std::vector<KeyDecoder::KeySequence> keys;
  auto add = [&](const char* name, uint16_t key) {
    const std::string bytes = rawCapability(name);
    // Only sequences: a single byte (kbs, the Linux console's kspd ^Z) keeps its meaning.
    if (bytes.size() < 2 || bytes[0] != '\x1b') return;
    for (const KeyDecoder::KeySequence& k : keys) {
      if (k.bytes == bytes) return;  // the first name of a sequence holds
    }
    keys.push_back({bytes, key});
  };
  // F1..F10, F11 and F12, Shift+F1..F10, Shift+F11 and F12 as the PC numbers them.
  const int shifted = tenKeyShift ? 10 : 12;
  for (int n = 1; n <= 24; ++n) {
    const std::string name = "kf" + std::to_string(n);
    uint16_t key = 0;
    if (n <= 10) {
      key = static_cast<uint16_t>(314 + n);
    } else if (n <= shifted) {
      key = static_cast<uint16_t>(389 + n - 11);
    } else if (n - shifted <= 10) {
      key = static_cast<uint16_t>(339 + n - shifted);
    } else if (n - shifted <= 12) {
      key = static_cast<uint16_t>(391 + n - shifted - 11);
    }
    if (key != 0) add(name.c_str(), key);
  }
  for (const Named& k : kKeys) add(k.name, k.key);
  return keys;
}

TerminalCapabilities loadCapabilities(int baud) {
  TerminalCapabilities c;
  Padding& padding = c.padding;
  padding.xon = tigetflag("xon") > 0;
  padding.baud = baud;
  padding.paddingBaud = numberCapability("pb") > 0 ? numberCapability("pb") : 0;
  const std::string pad = rawCapability("pad");
  padding.padChar = pad.empty() ? '\0' : pad[0];
  padding.noPadChar = tigetflag("npc") > 0;
  gPadding = padding;
  // Strings with parameters keep their padding marks until they are expanded.
  c.cursorAddress = rawCapability("cup");
  c.columnAddress = rawCapability("hpa");
  c.cursorRight = rawCapability("cuf");
  c.cursorLeft = rawCapability("cub");
  c.cursorRightOne = stringCapability("cuf1");
  c.cursorLeftOne = stringCapability("cub1");
  c.carriageReturn = stringCapability("cr");
  c.home = stringCapability("home");
  c.hideCursor = stringCapability("civis");
  c.showCursor = stringCapability("cnorm");
  c.plain = stringCapability("sgr0");
  c.defaultColours = stringCapability("op");
  c.bold = stringCapability("bold");
  c.underline = stringCapability("smul");
  c.reverse = stringCapability("rev");
  c.blink = stringCapability("blink");
  c.foreground = rawCapability("setaf");
  c.background = rawCapability("setab");
  if (c.foreground.empty() || c.background.empty()) {
    c.foreground = rawCapability("setf");
    c.background = rawCapability("setb");
    c.pcColourOrder = true;
  }
  if (c.foreground.empty() || c.background.empty()) {
    c.foreground.clear();
    c.background.clear();
    c.pcColourOrder = false;
  } else {
    const int colours = numberCapability("colors");
    c.colours = colours > 0 ? colours : 0;
  }
  c.enterAcs = stringCapability("smacs");
  c.exitAcs = stringCapability("rmacs");
  const std::string pairs = stringCapability("acsc");
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(pairs[i]);
    if (letter < c.acs.size()) c.acs[letter] = pairs[i + 1];
  }
  c.insertCell = oneCellCapability("ich1", "ich");
  c.deleteCell = oneCellCapability("dch1", "dch");
  c.clear = stringCapability("clear");
  c.ringBell = stringCapability("bel");
  if (c.ringBell.empty()) c.ringBell = stringCapability("flash");
  c.autoMargin = tigetflag("am") > 0;
  c.lateWrap = tigetflag("xenl") > 0;
  c.autoMarginOff = stringCapability("rmam");
  c.autoMarginOn = stringCapability("smam");
  return c;
}

}  // namespace platform
