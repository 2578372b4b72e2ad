#pragma once
// Where the Shift and Caps Lock state comes from, one small strategy per kind of
// terminal: the Linux console reports it on request only (so it must be polled while
// the program waits), the kitty keyboard protocol sends it with the key events, and
// other terminals do not tell it at all.

#include <cstdint>
#include <memory>

namespace platform {

class KeyDecoder;

/// The Shift and Caps Lock state of one terminal.
class ShiftState {
 public:
  virtual ~ShiftState() = default;
  /// How often the state must be looked at while the program waits for input, in
  /// milliseconds; -1 when every change comes as input (nothing to poll).
  virtual int pollIntervalMs() const = 0;
  /// The state now (kRightShift, kLeftShift, kCapsLock); 0 where unknown.
  virtual uint8_t flags() = 0;
  /// True when Ctrl is held now; only a terminal whose keys do not tell it can say.
  virtual bool controlHeld() { return false; }
};

/// Longest time between two looks at a polled shift state: at most 10 wake-ups a second.
constexpr int kShiftPollMs = 100;

/// The Linux console's state (TIOCLINUX, KDGKBLED), polled every kShiftPollMs; nullptr
/// when fd is no Linux console.
std::unique_ptr<ShiftState> linuxConsoleShiftState(int fd);
/// The state as the decoder's key events tell it (the kitty protocol; else always 0):
/// nothing to poll. The decoder must outlive the result.
std::unique_ptr<ShiftState> decodedShiftState(const KeyDecoder& decoder);

/// How long the key reader waits for input, in milliseconds (-1: until input comes):
/// the limit pollMs (-1: none), shortened to the escape wait left of an unfinished
/// key sequence (escapeLeftMs, -1 when none waits).
int inputWaitMs(int pollMs, int escapeLeftMs);

}  // namespace platform
