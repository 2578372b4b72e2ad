#pragma once
// Key presses as PC key codes: characters as themselves, extended keys as
// 256 + scan code.

#include <cstdint>

namespace platform {

/// Shift-state bits as the PC keeps them in its keyboard flags byte.
/// Right Shift held.
constexpr uint8_t kRightShift = 0x01;
/// Left Shift held.
constexpr uint8_t kLeftShift = 0x02;
/// Caps Lock on.
constexpr uint8_t kCapsLock = 0x40;

/// What the keyboard gives for a typed character that the PC character set cannot
/// hold (or only as a control code, which would act as a key): no key code, so the key
/// reader refuses it with the beep instead of dropping it unseen.
constexpr uint16_t kRefusedCharacter = 0xFFFF;

/// Where the program's key presses come from.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Waits a few milliseconds for input; true when a key press is waiting.
  virtual bool keyAvailable() = 0;
  /// Waits for input as long as nothing the idle routine shows can change meanwhile:
  /// until a key press, input that is no key (a shift key's event), a resize, the end
  /// of an escape wait, or the next look at a shift state that must be polled. True
  /// when a key press is waiting; false when the idle routine should run.
  virtual bool waitForKey() { return keyAvailable(); }
  /// The next key press as a 16-bit key code; blocks until there is one.
  virtual uint16_t readKey() = 0;
  /// The Shift and Caps Lock state (kRightShift, kLeftShift, kCapsLock), 0 where unknown.
  virtual uint8_t shiftFlags() = 0;
};

}  // namespace platform
