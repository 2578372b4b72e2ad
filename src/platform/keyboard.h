#pragma once
// Key presses as PC key codes: characters as themselves, extended keys as
// 256 + scan code.

#include <cstdint>
#include <deque>

namespace platform {

/// Shift-state bits as the PC keeps them in its keyboard flags byte.
/// Right Shift held.
constexpr uint8_t kRightShift = 0x01;
/// Left Shift held.
constexpr uint8_t kLeftShift = 0x02;
/// Caps Lock on.
constexpr uint8_t kCapsLock = 0x40;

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

/// A keyboard fed by a test: key codes (with an optional shift state each) and idle pauses.
/// When the script is used up it returns Esc, and aborts the test after many such reads
/// so that a loop that never ends fails instead of hanging.
class ScriptedKeyboard : public Keyboard {
 public:
  /// Queues one key press, seen with the given shift flags while it is the next key.
  void push(uint16_t key, uint8_t flags = 0);
  /// Queues a pause: keyAvailable answers false this many times before the next key.
  void pushIdle(int polls);
  /// Sets the shift flags reported when no scripted key sets them.
  void setFlags(uint8_t flags) { flags_ = flags; }

  bool keyAvailable() override;
  uint16_t readKey() override;
  uint8_t shiftFlags() override;

  /// Number of keys still queued.
  int pending() const;
  /// Number of times keyAvailable answered false.
  long idlePolls() const { return idlePolls_; }
  /// Number of reads made after the script was used up.
  int overruns() const { return overruns_; }

 private:
  struct Step {
    uint16_t key;
    uint8_t flags;
    int idle;
  };
  std::deque<Step> steps_;
  uint8_t flags_ = 0;
  long idlePolls_ = 0;
  int overruns_ = 0;
};

}  // namespace platform
