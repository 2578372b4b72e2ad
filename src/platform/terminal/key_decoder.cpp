// Decoding terminal byte sequences into PC key codes.

#include "platform/terminal/key_decoder.h"

#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/keyboard.h"

namespace platform {
namespace {

// Keys that come as escape sequences, with the PC codes of their plain, Shift,
// Ctrl and Alt forms (256 + scan code).
enum Base {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kBackTab,
  kNoKey
};

struct Forms {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Forms kForms[] = {
    {315, 340, 350, 360}, {316, 341, 351, 361}, {317, 342, 352, 362}, {318, 343, 353, 363},
    {319, 344, 354, 364}, {320, 345, 355, 365}, {321, 346, 356, 366}, {322, 347, 357, 367},
    {323, 348, 358, 368}, {324, 349, 359, 369}, {389, 391, 393, 395}, {390, 392, 394, 396},
    {327, 327, 375, 407}, {328, 328, 397, 408}, {329, 329, 388, 409}, {331, 331, 371, 411},
    {333, 333, 372, 413}, {335, 335, 373, 415}, {336, 336, 401, 416}, {337, 337, 374, 417},
    {338, 338, 402, 418}, {339, 339, 403, 419}, {271, 271, 404, 421},
};

// Modifier bits as terminals send them (the number in the sequence minus one).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int kModMeta = 32;
constexpr int kModCapsLock = 64;

// Kitty protocol key numbers of keys without a character.
constexpr int kKittyCapsLock = 57358;
constexpr int kKittyKeypadFirst = 57399;  // keypad 0
constexpr int kKittyLeftShift = 57441;
constexpr int kKittyRightShift = 57447;
constexpr int kKittyPrivateLast = 63743;

constexpr int kEventRelease = 3;

// Alt+letter and Alt+digit give 256 + the key's scan code.
uint16_t altKey(int c) {
  static constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(256 + kLetterScan[c - 'a']);
  if (c >= '1' && c <= '9') return static_cast<uint16_t>(256 + 120 + (c - '1'));
  if (c == '0') return 256 + 129;
  return 0;
}

// The parameters of a sequence: fields split by ';', each split by ':' into numbers
// (-1 where a number is left out).
using Fields = std::vector<std::vector<int>>;

Fields parseFields(const std::string& text) {
  Fields fields(1, std::vector<int>(1, -1));
  for (char ch : text) {
    if (ch == ';') {
      fields.emplace_back(1, -1);
    } else if (ch == ':') {
      fields.back().push_back(-1);
    } else if (ch >= '0' && ch <= '9') {
      int& n = fields.back().back();
      if (n < 0) n = 0;
      if (n < 10000000) n = n * 10 + (ch - '0');
    }
  }
  return fields;
}

int field(const Fields& f, size_t index, size_t sub, int fallback) {
  if (index >= f.size() || sub >= f[index].size() || f[index][sub] < 0) return fallback;
  return f[index][sub];
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// The key of a CSI number ~ sequence; shiftAdded tells that the code itself means a
// shifted function key (the Linux console's and rxvt's Shift+F1 .. Shift+F10).
Base tildeKey(int number, bool linuxConsole, bool* shiftAdded) {
  *shiftAdded = false;
  switch (number) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<Base>(kF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<Base>(kF6 + number - 17);
    case 23: case 24:
      if (!linuxConsole) return number == 23 ? kF11 : kF12;
      *shiftAdded = true;
      return number == 23 ? kF1 : kF2;
    case 25: case 26: *shiftAdded = true; return static_cast<Base>(kF3 + number - 25);
    case 28: case 29: *shiftAdded = true; return static_cast<Base>(kF5 + number - 28);
    case 31: case 32: case 33: case 34: *shiftAdded = true; return static_cast<Base>(kF7 + number - 31);
    default: return kNoKey;
  }
}

}  // namespace

uint16_t KeyDecoder::nextKey() {
  if (keys_.empty()) return 0;
  const uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::emit(uint16_t key) {
  flushHeld();
  if (key != 0) keys_.push_back(key);
}

void KeyDecoder::flushHeld() {
  if (held_ == 0) return;
  const int code = unicodeToCp437(held_);
  held_ = 0;
  keys_.push_back(static_cast<uint16_t>(code));
}

bool KeyDecoder::emitDescribed(const std::string& bytes) {
  // The kitty protocol's events describe themselves (and carry the shift state).
  if (kittyActive_) return false;
  for (const KeySequence& described : options_.sequences) {
    if (described.bytes != bytes) continue;
    for (int base = 0; base < kNoKey; ++base) {
      if (kForms[base].plain == described.key) {
        emitModified(base, 0, 1);
        return true;
      }
      if (kForms[base].shift == described.key) {
        emitModified(base, kModShift, 1);
        return true;
      }
    }
    emit(described.key);
    return true;
  }
  return false;
}

void KeyDecoder::emitCharacter(char32_t character) {
  // A combining accent after a letter of the same read: the composed letter, where the
  // character set has it.
  if (isCombiningMark(character) && held_ != 0) {
    const char32_t composed = composeAccent(held_, character);
    if (composed != 0 && unicodeToCp437(composed) >= 128) {
      held_ = composed;
      return;
    }
  }
  const int code = unicodeToCp437(character);
  // The codes below 32 and 127 are keys (Ctrl-A, Esc, the suspend key...): a character
  // shown with such a code (a smiley, an arrow) cannot be typed as itself.
  if (code < 32 || code == 127) {
    emit(kRefusedCharacter);
    return;
  }
  flushHeld();
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) {
    held_ = character;  // a letter an accent can follow
    return;
  }
  keys_.push_back(static_cast<uint16_t>(code));
}

void KeyDecoder::noteModifiers(int modifiers, bool present) {
  if (!kittyActive_) return;
  if (!present) modifiers = 0;
  if (modifiers & kModCapsLock) {
    shiftFlags_ |= kCapsLock;
  } else {
    shiftFlags_ &= static_cast<uint8_t>(~kCapsLock);
  }
  if (!(modifiers & kModShift)) {
    shiftFlags_ &= static_cast<uint8_t>(~(kLeftShift | kRightShift));
  } else if (!(shiftFlags_ & (kLeftShift | kRightShift))) {
    shiftFlags_ |= kLeftShift;
  }
}

void KeyDecoder::emitModified(int base, int modifiers, int event) {
  if (base == kNoKey || event == kEventRelease) return;
  const Forms& f = kForms[base];
  if (consoleControl_) modifiers |= kModCtrl;
  if (modifiers & kModCtrl) {
    emit(f.ctrl);
  } else if (modifiers & (kModAlt | kModMeta)) {
    emit(f.alt);
  } else if (modifiers & kModShift) {
    emit(f.shift);
  } else {
    emit(f.plain);
  }
}

void KeyDecoder::feed(const char* bytes, size_t count) {
  feedBytes(bytes, count);
  // An accent comes in the same read as its letter, or not at all: the letter goes out.
  if (state_ != State::Utf8) flushHeld();
}

void KeyDecoder::feedBytes(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    switch (state_) {
      case State::Ground:
        ground(byte);
        break;
      case State::Utf8:
        if ((byte & 0xC0) == 0x80) {
          utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
          if (--utf8Left_ == 0) {
            state_ = State::Ground;
            emitCharacter(utf8Value_);
          }
        } else {
          state_ = State::Ground;  // a broken character is refused
          emit(kRefusedCharacter);
          ground(byte);
        }
        break;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Csi;
          sequence_.clear();
          overflow_ = false;
        } else if (byte == 'O') {
          state_ = State::Ss3;
          sequence_.clear();
          overflow_ = false;
        } else if (byte == 0x1B) {
          emit(27);  // Esc pressed twice; the second may start a sequence
        } else {
          // ESC before a key is how terminals send Alt+key, unless the terminal's
          // description names the pair (the Linux console's Shift+Tab is ESC Tab).
          state_ = State::Ground;
          const char pair[2] = {'\x1b', static_cast<char>(byte)};
          if (!emitDescribed(std::string(pair, 2))) emit(altKey(byte));
        }
        break;
      case State::LinuxFunction:
        state_ = State::Ground;
        if (emitDescribed(std::string("\x1b[[") + static_cast<char>(byte))) break;
        if (byte >= 'A' && byte <= 'E') emit(kForms[kF1 + (byte - 'A')].plain);
        break;
      case State::Csi:
        if (sequence_.empty() && byte == '[' ) {
          state_ = State::LinuxFunction;
        } else if (byte == '$' && allDigits(sequence_)) {
          finishCsi(byte);
          state_ = State::Ground;
        } else if (byte >= 0x20 && byte <= 0x3F) {
          if (sequence_.size() < kMaxSequence) {
            sequence_.push_back(static_cast<char>(byte));
          } else {
            overflow_ = true;
          }
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          if (!overflow_) finishCsi(byte);
        } else {
          state_ = State::Ground;  // a sequence broken off: drop it
          ground(byte);
        }
        break;
      case State::Ss3:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
          if (sequence_.size() < kMaxSequence) sequence_.push_back(static_cast<char>(byte));
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          finishSs3(byte);
        } else {
          state_ = State::Ground;
          ground(byte);
        }
        break;
    }
  }
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == 0x7F || byte == 0x08) {
    emit(8);
  } else if (byte == '\r' && consoleControl_) {
    emit(10);  // Ctrl+Enter on the Linux console, which sends CR for it as for Enter
  } else if (byte == 0) {
    // Ctrl+Space or Ctrl+@: no PC key code of its own that callers expect.
  } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
    emitCharacter(byte);  // a combining accent may follow
  } else if (byte < 0x80) {
    emit(byte);
  } else if (!options_.utf8) {
    emitCharacter(byte);  // an 8-bit locale: Latin-1
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::Utf8;
    utf8Value_ = byte & 0x1F;
    utf8Left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::Utf8;
    utf8Value_ = byte & 0x0F;
    utf8Left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Value_ = byte & 0x07;
    utf8Left_ = 3;
  } else {
    emit(kRefusedCharacter);  // no UTF-8 character starts so
  }
}

int KeyDecoder::escapeWaitFrom(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscapeWaitMs;
  int wait = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultEscapeWaitMs;
    if (wait <= kMaxEscapeWaitMs) wait = wait * 10 + (*p - '0');
  }
  return wait < kMaxEscapeWaitMs ? wait : kMaxEscapeWaitMs;
}

void KeyDecoder::feedAt(const char* bytes, size_t count, int64_t nowMs) {
  feed(bytes, count);
  if (count > 0) lastByteMs_ = nowMs;
}

int KeyDecoder::waitLeft(int64_t nowMs) const {
  if (!pending()) return -1;
  // Due once more than the wait has passed: pieces exactly the wait apart still join.
  const int64_t left = lastByteMs_ + options_.escapeWaitMs + 1 - nowMs;
  if (left <= 0) return 0;
  return left < kMaxEscapeWaitMs + 1 ? static_cast<int>(left) : kMaxEscapeWaitMs + 1;
}

void KeyDecoder::expire(int64_t nowMs) {
  if (pending() && waitLeft(nowMs) == 0) timeout();
}

void KeyDecoder::timeout() {
  flushHeld();
  if (state_ == State::Utf8) {
    emit(kRefusedCharacter);  // a character broken off
  } else if (state_ == State::Escape) {
    emit(27);
  } else if (state_ == State::Ss3 && sequence_.empty()) {
    emit(altKey('O'));
  }
  state_ = State::Ground;
}

void KeyDecoder::finishSs3(uint8_t final) {
  if (emitDescribed("\x1bO" + sequence_ + static_cast<char>(final))) return;
  const Fields f = parseFields(sequence_);
  // ESC O 2 P (old xterm Shift+F1): the one number is the modifier.
  const int modifiers = field(f, f.size() - 1, 0, 1) - 1;
  switch (final) {
    case 'A': emitModified(kUp, modifiers, 1); return;
    case 'B': emitModified(kDown, modifiers, 1); return;
    case 'C': emitModified(kRight, modifiers, 1); return;
    case 'D': emitModified(kLeft, modifiers, 1); return;
    case 'H': emitModified(kHome, modifiers, 1); return;
    case 'F': emitModified(kEnd, modifiers, 1); return;
    case 'P': case 'Q': case 'R': case 'S': emitModified(kF1 + (final - 'P'), modifiers, 1); return;
    case 'M': emit(13); return;
    case 'X': emit('='); return;
    default:
      break;
  }
  // The keypad in application mode: ESC O j .. ESC O y.
  static constexpr char kKeypad[] = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') emit(static_cast<uint16_t>(kKeypad[final - 'j']));
}

void KeyDecoder::finishCsi(uint8_t final) {
  if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';')) {
    // Replies of the terminal (CSI ? ...) and other private sequences.
    if (sequence_[0] == '?' && final == 'u') kittyReply_ = true;
    if (sequence_[0] == '?' && final == 'c') deviceAttributes_ = true;
    return;
  }
  if (emitDescribed("\x1b[" + sequence_ + static_cast<char>(final))) return;
  const Fields f = parseFields(sequence_);
  const bool modifiersPresent = f.size() > 1 && field(f, 1, 0, -1) >= 1;
  int modifiers = field(f, 1, 0, 1) - 1;
  if (modifiers < 0) modifiers = 0;
  const int event = field(f, 1, 1, 1);

  if (final == 'u') {
    finishKitty();
    return;
  }
  Base base = kNoKey;
  switch (final) {
    case 'A': base = kUp; break;
    case 'B': base = kDown; break;
    case 'C': base = kRight; break;
    case 'D': base = kLeft; break;
    case 'H': base = kHome; break;
    case 'F': base = kEnd; break;
    case 'P': base = kF1; break;
    case 'Q': base = kF2; break;
    case 'R': base = kF3; break;
    case 'S': base = kF4; break;
    case 'Z': base = kBackTab; break;
    case '~': case '^': case '$': {
      const int number = field(f, 0, 0, -1);
      if (final == '~' && number == 27) {
        // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
        const int mods = field(f, 1, 0, 1) - 1;
        const int code = field(f, 2, 0, -1);
        if (code == 13) {
          emit((mods & kModCtrl) ? 10 : 13);
        } else if (code == 9) {
          emit((mods & kModShift) ? 271 : ((mods & kModCtrl) ? 404 : 9));
        } else if ((mods & kModCtrl) && ((code >= '@' && code <= '_') || (code >= 'a' && code <= 'z'))) {
          emit(static_cast<uint16_t>(code & 0x1F));
        } else if (mods & (kModAlt | kModMeta)) {
          emit(altKey(code));
        } else if (code == 127 || code == 8) {
          emit(8);
        } else if (code > 0) {
          emitCharacter(static_cast<char32_t>(code));
        }
        return;
      }
      bool shiftAdded = false;
      base = tildeKey(number, options_.linuxConsole, &shiftAdded);
      if (shiftAdded) modifiers |= kModShift;
      if (final == '^') modifiers |= kModCtrl;   // rxvt: Ctrl
      if (final == '$') modifiers |= kModShift;  // rxvt: Shift
      break;
    }
    default:
      return;  // focus reports, paste brackets and the like carry no key
  }
  noteModifiers(modifiers, modifiersPresent);
  emitModified(base, modifiers, event);
}

void KeyDecoder::finishKitty() {
  // CSI key[:alternates] ; modifiers[:event] ; text u
  const Fields f = parseFields(sequence_);
  const int key = field(f, 0, 0, -1);
  const bool modifiersPresent = f.size() > 1 && field(f, 1, 0, -1) >= 1;
  int modifiers = field(f, 1, 0, 1) - 1;
  if (modifiers < 0) modifiers = 0;
  const int event = field(f, 1, 1, 1);
  if (key < 0) return;

  if (key == kKittyLeftShift || key == kKittyRightShift) {
    // The Shift keys themselves: pressed and released.
    if (kittyActive_) {
      const uint8_t bit = key == kKittyLeftShift ? kLeftShift : kRightShift;
      if (event == kEventRelease) {
        shiftFlags_ &= static_cast<uint8_t>(~bit);
      } else {
        shiftFlags_ |= bit;
      }
      if (modifiers & kModCapsLock) {
        shiftFlags_ |= kCapsLock;
      } else {
        shiftFlags_ &= static_cast<uint8_t>(~kCapsLock);
      }
    }
    return;
  }
  noteModifiers(modifiers, modifiersPresent);
  if (event == kEventRelease) return;
  if (key == kKittyCapsLock) return;

  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool alt = (modifiers & (kModAlt | kModMeta)) != 0;
  const bool shift = (modifiers & kModShift) != 0;

  if (key >= kKittyKeypadFirst && key <= kKittyKeypadFirst + 27) {
    // Keypad keys: the navigation block, or the character they type.
    static constexpr int kKeypadBase[] = {kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel};
    const int index = key - kKittyKeypadFirst;
    if (index >= 18 && index < 28) {
      emitModified(kKeypadBase[index - 18], modifiers, event);
      return;
    }
    if (index == 15) {
      emit(ctrl ? 10 : 13);
      return;
    }
    static constexpr char kKeypadText[] = "0123456789./*-+\r=,";
    if (index < 18 && index != 15) emit(static_cast<uint16_t>(kKeypadText[index]));
    return;
  }
  if (key >= 57344 && key <= kKittyPrivateLast) return;  // other keys without a PC code

  switch (key) {
    case 27: emit(27); return;
    case 13: emit(ctrl ? 10 : 13); return;
    case 9: emit(shift ? 271 : (ctrl ? 404 : 9)); return;
    case 127: case 8: emit(8); return;
    default: break;
  }
  if (ctrl) {
    if ((key >= '@' && key <= '_') || (key >= 'a' && key <= 'z')) emit(static_cast<uint16_t>(key & 0x1F));
    return;
  }
  if (alt) {
    emit(altKey(key));
    return;
  }
  // The text the key types, when the terminal sends it; else the key itself with
  // Shift (the shifted key the terminal names, else capitals) and Caps Lock applied.
  if (f.size() > 2 && field(f, 2, 0, -1) > 0) {
    for (int cp : f[2]) {
      if (cp > 0) emitCharacter(static_cast<char32_t>(cp));
    }
    return;
  }
  const int shifted = field(f, 0, 1, -1);  // the shifted key, when alternates are reported
  char32_t c = static_cast<char32_t>(shift && shifted > 0 ? shifted : key);
  if (c >= 'a' && c <= 'z' && (shift != ((modifiers & kModCapsLock) != 0))) c -= 'a' - 'A';
  emitCharacter(c);
}

}  // namespace platform
