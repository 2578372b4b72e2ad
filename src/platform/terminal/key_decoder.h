#pragma once
// Turns the bytes a terminal sends into PC key codes: plain characters,
// control keys, and the escape sequences of xterm-type terminals, tmux,
// screen, rxvt, the Linux console and the kitty keyboard protocol.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Decodes the byte stream of one terminal into PC key codes.
class KeyDecoder {
 public:
  /// A key as the terminal's own description names it: the bytes it sends, the key code.
  struct KeySequence {
    std::string bytes;
    uint16_t key = 0;
  };

  /// What kind of terminal the bytes come from.
  struct Options {
    /// The keys the terminal's description names (its terminfo entry). A sequence found
    /// here is that key; the built-in decoding below reads every other sequence.
    std::vector<KeySequence> sequences;
    /// The Linux console and rxvt: CSI 23~ .. 34~ are Shift+F1 .. Shift+F10 (their
    /// F11 and F12 send the same codes as Shift+F1 and Shift+F2).
    bool linuxConsole = false;
    /// Bytes 128 and up are UTF-8 (else each is a code page 437 code of its own).
    bool utf8 = true;
    /// How long the next byte of an escape sequence may take, in milliseconds: pieces
    /// of one key that arrive at most this far apart are one key.
    int escapeWaitMs = kDefaultEscapeWaitMs;
  };

  /// How long the rest of an escape sequence is waited for when ESCDELAY does not say.
  static constexpr int kDefaultEscapeWaitMs = 100;
  /// Longest escape wait taken from the environment.
  static constexpr int kMaxEscapeWaitMs = 10000;
  /// The escape wait an ESCDELAY value asks for: a decimal number of milliseconds (above
  /// kMaxEscapeWaitMs it is kMaxEscapeWaitMs); the default when unset or not a number.
  static int escapeWaitFrom(const char* value);

  /// A decoder for a UTF-8 terminal that is not the Linux console.
  KeyDecoder() = default;
  /// A decoder for the given kind of terminal.
  explicit KeyDecoder(Options options) : options_(options) {}

  /// Takes bytes from the terminal that arrived at nowMs (a steady clock in
  /// milliseconds); complete key presses become available at once. An unfinished
  /// sequence then waits for its next byte until expire() finds the wait over.
  void feedAt(const char* bytes, size_t count, int64_t nowMs);
  void feedAt(std::string_view bytes, int64_t nowMs) { feedAt(bytes.data(), bytes.size(), nowMs); }
  /// The same without a clock, for a caller that keeps the wait itself and calls timeout().
  void feed(const char* bytes, size_t count);
  /// Takes bytes as feed(const char*, size_t) does.
  void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
  /// Milliseconds from nowMs until expire() ends the unfinished sequence (0: it is due
  /// now); -1 while none waits. A reader waits this long for input, and no longer.
  int waitLeft(int64_t nowMs) const;
  /// Ends the unfinished sequence, as timeout() does, once more than the escape wait has
  /// passed since its last byte; else does nothing.
  void expire(int64_t nowMs);
  /// No further byte came within the escape wait: a lone ESC is the Esc key,
  /// ESC O is Alt+O, and any other unfinished sequence is dropped.
  void timeout();
  /// True while an unfinished sequence waits for more bytes (or for timeout()).
  bool pending() const { return state_ != State::Ground; }

  /// True when a decoded key waits for nextKey.
  bool hasKey() const { return !keys_.empty(); }
  /// The oldest decoded key code; 0 when there is none.
  uint16_t nextKey();
  /// The key nextKey would return, left in place; 0 when there is none.
  uint16_t peekKey() const { return keys_.empty() ? 0 : keys_.front(); }

  /// Marks the kitty keyboard protocol as switched on: its events then carry the
  /// Shift and Caps Lock state.
  void setKittyActive(bool active) { kittyActive_ = active; }
  /// The Linux console sends a cursor, editing or function key alike with and without
  /// Ctrl; its shift state, read when the bytes arrive, is set here. While held, such
  /// keys decode as their Ctrl forms (Ctrl+Home 375, Ctrl+PgUp 388, ...) and CR as
  /// Ctrl+Enter (10).
  void setConsoleControl(bool held) { consoleControl_ = held; }
  /// The Shift and Caps Lock state as the kitty protocol's events told it
  /// (kRightShift, kLeftShift, kCapsLock); 0 before any event.
  uint8_t shiftFlags() const { return shiftFlags_; }
  /// The terminal answered the kitty protocol's flag query (CSI ? flags u).
  bool kittyReplySeen() const { return kittyReply_; }
  /// The terminal answered the primary device attributes query (CSI ? ... c).
  bool deviceAttributesSeen() const { return deviceAttributes_; }

  /// Longest escape sequence kept; longer ones are dropped.
  static constexpr size_t kMaxSequence = 64;

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void feedBytes(const char* bytes, size_t count);
  void ground(uint8_t byte);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void finishKitty();
  void emit(uint16_t key);
  // Emits the key the description gives bytes, as a plain or shifted key (so that the
  // Linux console's Ctrl still applies); false when it names none.
  bool emitDescribed(const std::string& bytes);
  void emitModified(int base, int modifiers, int event);
  void noteModifiers(int modifiers, bool present);
  void emitCharacter(char32_t character);
  // Emits the letter held back for an accent that may follow it.
  void flushHeld();

  Options options_;
  State state_ = State::Ground;
  int64_t lastByteMs_ = 0;  // when the last byte of a timed feed arrived
  std::string sequence_;  // parameter and intermediate bytes of the sequence
  bool overflow_ = false;
  char32_t utf8Value_ = 0;
  char32_t held_ = 0;  // a letter that a combining accent in the same read may change
  int utf8Left_ = 0;
  std::deque<uint16_t> keys_;
  bool kittyActive_ = false;
  bool consoleControl_ = false;
  bool kittyReply_ = false;
  bool deviceAttributes_ = false;
  uint8_t shiftFlags_ = 0;
};

}  // namespace platform
