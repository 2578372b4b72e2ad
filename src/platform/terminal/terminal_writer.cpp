// The writer of screen changes; see terminal_writer.h.

#include "platform/terminal/terminal_writer.h"

#include <initializer_list>
#include <vector>

namespace platform {
namespace {

// The capability repeated count times, or empty when the terminal lacks it.
std::string repeated(const std::string& capability, int count) {
  std::string out;
  // An empty result drops out of shortest(), so a missing one-step capability is never mistaken
  // for a move that costs nothing.
  if (capability.empty()) return out;
  for (int i = 0; i < count; ++i) out += capability;
  return out;
}

// The shortest of the non-empty candidates; empty when all are.
std::string shortest(std::initializer_list<std::string> candidates) {
  const std::string* best = nullptr;
  for (const std::string& c : candidates) {
    // The strict comparison lets the earlier candidate win a tie, so the order of the arguments is
    // the order of preference.
    if (!c.empty() && (best == nullptr || c.size() < best->size())) best = &c;
  }
  return best != nullptr ? *best : std::string();
}

// s without padding marks and pad bytes (NUL, DEL), for comparing what strings do.
std::string withoutPadding(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const size_t end = s.find('>', i);
      // An unterminated mark is not skipped; its characters are kept like any others.
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    if (s[i] != '\0' && s[i] != '\x7f') out += s[i];
  }
  return out;
}

}  // namespace

std::string applyPadding(const std::string& str, const Padding& padding) {
  std::string out;
  out.reserve(str.size());
  for (size_t i = 0; i < str.size(); ++i) {
    if (str[i] != '$' || i + 1 >= str.size() || str[i + 1] != '<') {
      out += str[i];
      continue;
    }
    // $< digits [. digit] [*] [/] >; anything else is taken as it stands.
    size_t k = i + 2;
    long tenths = 0;
    bool digits = false;
    while (k < str.size() && str[k] >= '0' && str[k] <= '9') {
      // Once the value reaches 1000000 further digits are read past but no longer counted, which
      // bounds the number.
      if (tenths < 1000000) tenths = tenths * 10 + (str[k] - '0');
      digits = true;
      ++k;
    }
    // The whole milliseconds become tenths here: "2.5" gives 2, then 20, then 25 with the digit
    // after the point. Later decimals are skipped.
    tenths *= 10;
    if (k < str.size() && str[k] == '.') {
      ++k;
      if (k < str.size() && str[k] >= '0' && str[k] <= '9') tenths += str[k++] - '0';
      while (k < str.size() && str[k] >= '0' && str[k] <= '9') ++k;
    }
    bool mandatory = false;
    while (k < str.size() && (str[k] == '*' || str[k] == '/')) {
      if (str[k] == '/') mandatory = true;
      ++k;
    }
    // Only the '$' is copied and the scan resumes right after it, so a malformed mark such as
    // "$<x>" comes out unchanged, character by character.
    if (!digits || k >= str.size() || str[k] != '>') {
      out += str[i];
      continue;
    }
    // Standing on the '>' lets the loop's increment step past the whole mark, which is dropped
    // even when no padding follows.
    i = k;
    const bool needed = mandatory || (!padding.xon && padding.baud >= padding.paddingBaud);
    if (!needed || padding.noPadChar || padding.baud <= 0) continue;
    // Ten bits a character: baud / 10 characters a second, a tenth of that per 10 ms.
    const long count = (tenths * padding.baud + 50000) / 100000;
    out.append(static_cast<size_t>(count), padding.padChar);
  }
  return out;
}

PlainEffect plainEffect(const std::string& plain, const std::string& exitAcs) {
  PlainEffect effect;
  const std::string p = withoutPadding(plain);
  const std::string acs = withoutPadding(exitAcs);
  // The emptiness check matters because find() locates an empty string in any text, which would
  // claim the set is left on a terminal without exitAcs.
  effect.leavesAcs = !acs.empty() && p.find(acs) != std::string::npos;
  bool foregroundDefault = false;
  bool backgroundDefault = false;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] != '\x1b' || p[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < p.size() && (p[end] < 0x40 || p[end] > 0x7e)) ++end;
    // A sequence without its final byte ends the scan; what was found before it still counts.
    if (end >= p.size()) break;
    if (p[end] == 'm') {
      // The parameters one by one; an empty list or an empty parameter is 0.
      std::vector<int> codes;
      int n = 0;
      // The loop includes the final 'm' so that it closes the last parameter. "ESC [ m" therefore
      // yields the single code 0, and "0;37;40" yields three codes, of which the last two undo the
      // reset's default colours.
      for (size_t k = i + 2; k <= end; ++k) {
        if (k == end || p[k] == ';' || p[k] == ':') {
          codes.push_back(n);
          n = 0;
        } else if (p[k] >= '0' && p[k] <= '9') {
          if (n < 1000) n = n * 10 + (p[k] - '0');
        }
      }
      for (size_t k = 0; k < codes.size(); ++k) {
        const int c = codes[k];
        if (c == 0) {
          foregroundDefault = backgroundDefault = true;
        } else if (c == 39) {
          foregroundDefault = true;
        } else if (c == 49) {
          backgroundDefault = true;
        } else if ((c >= 30 && c <= 38) || (c >= 90 && c <= 97)) {
          foregroundDefault = false;
        } else if ((c >= 40 && c <= 48) || (c >= 100 && c <= 107)) {
          backgroundDefault = false;
        }
        // The arguments of an extended colour are stepped over: two for "38;5;n", four for
        // "38;2;r;g;b". Otherwise the 0 in "38;5;0" would be read as a full reset.
        if ((c == 38 || c == 48) && k + 1 < codes.size()) k += codes[k + 1] == 5 ? 2 : 4;
      }
    }
    i = end;
  }
  effect.defaultColours = foregroundDefault && backgroundDefault;
  return effect;
}

std::string TerminalWriter::expand(const std::string& capability, int p1, int p2) const {
  return applyPadding(expandCapability(capability, p1, p2), caps_.padding);
}

void TerminalWriter::forget() {
  row_ = column_ = -1;
  now_ = Rendition{};
  // kUnknown equals neither -1 nor a real colour, so the next setRendition() sends something for
  // each colour the terminal can change. Bytes already pending in out_ are kept.
  now_.foreground = now_.background = kUnknown;
  modesKnown_ = acsKnown_ = false;
  cursorVisible_ = -1;
}

std::string TerminalWriter::take() {
  std::string out;
  // The tracked state is not touched: it already assumes these bytes reach the terminal, in order.
  out.swap(out_);
  return out;
}

void TerminalWriter::advance(int cells) {
  if (row_ < 0) return;
  column_ += cells;
  // At the last column the terminal wraps, or waits to: where the cursor is then
  // depends on the terminal, so it is not known.
  if (columns_ > 0 && column_ >= columns_) row_ = column_ = -1;
}

void TerminalWriter::moveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  // moveBytes() works from the tracked position, so it has to run before row_ and column_ are
  // updated.
  out_ += moveBytes(row, column);
  row_ = row;
  column_ = column;
}

std::string TerminalWriter::moveBytes(int row, int column) const {
  if (row == row_ && column == column_) return {};
  // Candidates are compared after expansion, so pad characters count towards a move's length.
  std::string absolute = expand(caps_.cursorAddress, row, column);
  std::string best;
  if (row == 0 && column == 0) best = shortest({absolute, caps_.home});
  // Relative moves are tried only within a known row; a change of row uses the absolute address,
  // or home for the top left corner.
  if (row == row_ && column_ >= 0) {
    const std::string hpa = expand(caps_.columnAddress, column);
    if (column > column_) {
      const int n = column - column_;
      best = shortest({absolute, hpa, expand(caps_.cursorRight, n), repeated(caps_.cursorRightOne, n)});
    } else {
      const int n = column_ - column;
      std::string fromLeft;
      if (!caps_.carriageReturn.empty()) {
        fromLeft = caps_.carriageReturn;
        if (column > 0) {
          const std::string right =
              shortest({expand(caps_.cursorRight, column), repeated(caps_.cursorRightOne, column)});
          // Without a way to go right, the carriage return alone would stop at column 0, so this
          // route is given up. With it, going from column 10 to 1 costs four bytes, the same as
          // columnAddress, which wins by coming earlier.
          fromLeft = right.empty() ? std::string() : fromLeft + right;
        }
      }
      best = shortest({absolute, hpa, expand(caps_.cursorLeft, n), repeated(caps_.cursorLeftOne, n), fromLeft});
    }
  }
  return best.empty() ? absolute : best;
}

void TerminalWriter::setRendition(const Rendition& wanted) {
  Rendition r = wanted;
  // Modes the terminal lacks are left out: they can neither be set nor be in force.
  if (caps_.bold.empty()) r.bold = false;
  if (caps_.underline.empty()) r.underline = false;
  if (caps_.reverse.empty()) r.reverse = false;
  if (caps_.blink.empty()) r.blink = false;
  if (caps_.enterAcs.empty()) r.altCharset = false;
  if (caps_.foreground.empty()) r.foreground = -1;
  if (caps_.background.empty()) r.background = -1;

  // An unknown colour also differs from -1, so asking for the default colour then forces a reset
  // as well.
  const bool toDefaultColours = (r.foreground < 0 && now_.foreground != -1) || (r.background < 0 && now_.background != -1);
  const bool modeOff = !modesKnown_ || (now_.bold && !r.bold) || (now_.underline && !r.underline) ||
                       (now_.reverse && !r.reverse) || (now_.blink && !r.blink);
  // The reset comes before everything else because it also clears modes and possibly colours that
  // are still wanted; the steps below send those again. Going from bold 15 on 0 to plain 15 on 0
  // sends plain, then both colours.
  if ((modeOff || (toDefaultColours && caps_.defaultColours.empty())) && !caps_.plain.empty()) {
    out_ += caps_.plain;
    now_.bold = now_.underline = now_.reverse = now_.blink = false;
    modesKnown_ = true;
    now_.foreground = now_.background = plainGivesDefaultColours() ? -1 : kUnknown;
    if (plainEffect_.leavesAcs) {
      now_.altCharset = false;
      acsKnown_ = true;
    } else if (now_.altCharset) {
      // It is uncertain whether plain ended line drawing, so the character set is chosen again at
      // the end.
      acsKnown_ = false;
    }
  }
  // Tested anew because plain may already have restored the colours. defaultColours resets both,
  // so one that is still wanted is set again further down.
  if (((r.foreground < 0 && now_.foreground != -1) || (r.background < 0 && now_.background != -1)) &&
      !caps_.defaultColours.empty()) {
    out_ += caps_.defaultColours;
    now_.foreground = now_.background = -1;
  }
  // Reached only when caps_.plain is empty, since unknown modes otherwise cause the reset above.
  if (!modesKnown_) {
    // No way to turn modes off: what is in force is taken as wanted.
    now_.bold = r.bold;
    now_.underline = r.underline;
    now_.reverse = r.reverse;
    now_.blink = r.blink;
    modesKnown_ = true;
  }
  auto mode = [&](bool want, bool& in, const std::string& capability) {
    if (want && !in) {
      out_ += capability;
      in = true;
    }
  };
  mode(r.bold, now_.bold, caps_.bold);
  mode(r.underline, now_.underline, caps_.underline);
  mode(r.reverse, now_.reverse, caps_.reverse);
  mode(r.blink, now_.blink, caps_.blink);
  // setf and setb number the colours in the PC's order (blue 1, red 4).
  auto pcOrder = [&](int colour) {
    // The table swaps bits 0 and 2, so 4 becomes 1 and 3 becomes 6; higher bits pass through, so
    // 12 becomes 9. now_ keeps the number before the swap.
    static constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return caps_.pcColourOrder ? (colour & ~7) | kSwap[colour & 7] : colour;
  };
  if (r.foreground >= 0 && now_.foreground != r.foreground) {
    out_ += expand(caps_.foreground, pcOrder(r.foreground));
    now_.foreground = r.foreground;
  }
  if (r.background >= 0 && now_.background != r.background) {
    out_ += expand(caps_.background, pcOrder(r.background));
    now_.background = r.background;
  }
  if (r.altCharset != now_.altCharset || !acsKnown_) {
    const std::string& capability = r.altCharset ? caps_.enterAcs : caps_.exitAcs;
    out_ += capability;
    now_.altCharset = r.altCharset;
    acsKnown_ = true;
  }
}

void TerminalWriter::putCell(int row, int column, const Rendition& r, const char* bytes, size_t count) {
  const bool scrolls = caps_.autoMargin && !caps_.lateWrap && row == rows_ - 1 && column == columns_ - 1;
  // Leaving before moveTo() sends nothing and keeps the tracked state true.
  if (scrolls && (caps_.autoMarginOff.empty() || caps_.autoMarginOn.empty())) return;
  moveTo(row, column);
  setRendition(r);
  if (scrolls) out_ += caps_.autoMarginOff;
  out_.append(bytes, count);
  if (scrolls) {
    out_ += caps_.autoMarginOn;
    row_ = column_ = -1;
    return;
  }
  // The cell counts as one column, however many bytes its character takes.
  advance(1);
}

void TerminalWriter::insertCell(int row, int column) {
  moveTo(row, column);
  // The tracked position stays as it is, so a putCell() at the same place needs no move. The
  // rendition in force is not changed first.
  out_ += caps_.insertCell;
}

void TerminalWriter::deleteCell(int row, int column) {
  moveTo(row, column);
  out_ += caps_.deleteCell;
}

void TerminalWriter::resetRendition() {
  out_ += caps_.plain;
  out_ += caps_.defaultColours;
  now_ = Rendition{};
  modesKnown_ = true;
  // exitAcs is sent separately only when plain does not already contain it.
  acsKnown_ = plainEffect_.leavesAcs;
  if (!acsKnown_) {
    out_ += caps_.exitAcs;
    acsKnown_ = true;
  }
  // With no proof that the colours were restored they stay unknown, and renditionKnown() remains
  // false.
  if (caps_.defaultColours.empty() && !plainGivesDefaultColours()) now_.foreground = now_.background = kUnknown;
}

void TerminalWriter::clearScreen() {
  // The blank screen takes the terminal's own colours: reset unless they are in force.
  if (!renditionKnown() || !(now_ == Rendition{})) resetRendition();
  if (!caps_.clear.empty()) {
    out_ += caps_.clear;
    row_ = column_ = 0;
    return;
  }
  // Without a clear capability each row is overwritten with spaces. Stopping one column short also
  // keeps advance() from losing the position.
  for (int r = 0; r < rows_; ++r) {
    moveTo(r, 0);
    // The last cell is left: writing it could scroll the screen.
    text(std::string(static_cast<size_t>(columns_ > 0 ? columns_ - 1 : 0), ' '));
  }
  moveTo(0, 0);
}

void TerminalWriter::setCursorVisible(bool visible) {
  const int want = visible ? 1 : 0;
  // After forget() the value is -1, which matches neither state, so the first call always sends
  // its string.
  if (cursorVisible_ == want) return;
  out_ += visible ? caps_.showCursor : caps_.hideCursor;
  cursorVisible_ = want;
}

void TerminalWriter::text(const std::string& plainText) {
  out_ += plainText;
  // Each byte is counted as one column, so the text must be made of single-byte, single-width
  // characters for the tracked column to hold.
  advance(static_cast<int>(plainText.size()));
}

}  // namespace platform
