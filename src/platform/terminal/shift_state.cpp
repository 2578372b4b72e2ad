// The shift state strategies: the Linux console's ioctls, the decoder's kitty events,
// and the reader's wait that follows from them.

#include "platform/terminal/shift_state.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"

namespace platform {
namespace {

// Tells which shift keys and Caps Lock are on, and how long the key reader may sleep before
// looking again. One factory probes the descriptor and returns nullptr when the probe fails, so
// that the caller can fall back to the strategy that reads the decoder. The polled strategy asks
// the kernel at each call and does not close the descriptor.
class LinuxConsoleShiftState final : public ShiftState {
 public:
  explicit LinuxConsoleShiftState(int fd) : fd_(fd) {}

  int pollIntervalMs() const override { return kShiftPollMs; }

  uint8_t flags() override {
    uint8_t flags = 0;
    unsigned char bits = 0;
    if (shiftBits(&bits)) {
      if (bits & (1u << KG_SHIFTL)) flags |= kLeftShift;
      if (bits & (1u << KG_SHIFTR)) flags |= kRightShift;
      // A Shift reported without its side counts as left; with KG_SHIFTR also set, only
      // kRightShift results.
      if ((bits & (1u << KG_SHIFT)) && !(flags & (kLeftShift | kRightShift))) flags |= kLeftShift;
    }
    char leds = 0;
    if (::ioctl(fd_, KDGKBLED, &leds) == 0 && (leds & K_CAPSLOCK)) flags |= kCapsLock;
    return flags;
  }

  bool controlHeld() override {
    unsigned char bits = 0;
    return shiftBits(&bits) && (bits & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) != 0;
  }

  /// The console's shift bits; false where fd is no Linux console.
  static bool shiftBits(int fd, unsigned char* bits) {
    // One byte serves both ways: it carries the request in and the kernel overwrites it with the
    // state, so each call must set it anew.
    char state = TIOCL_GETSHIFTSTATE;
    if (::ioctl(fd, TIOCLINUX, &state) != 0) return false;
    *bits = static_cast<unsigned char>(state);
    return true;
  }

 private:
  bool shiftBits(unsigned char* bits) const { return shiftBits(fd_, bits); }

  int fd_;
};

class DecodedShiftState final : public ShiftState {
 public:
  // Held by reference, so a KeyDecoder later assigned to the same object is seen here too.
  explicit DecodedShiftState(const KeyDecoder& decoder) : decoder_(decoder) {}
  int pollIntervalMs() const override { return -1; }
  uint8_t flags() override { return decoder_.shiftFlags(); }

 private:
  const KeyDecoder& decoder_;
};

}  // namespace

std::unique_ptr<ShiftState> linuxConsoleShiftState(int fd) {
  unsigned char bits = 0;
  if (!LinuxConsoleShiftState::shiftBits(fd, &bits)) return nullptr;
  return std::make_unique<LinuxConsoleShiftState>(fd);
}

std::unique_ptr<ShiftState> decodedShiftState(const KeyDecoder& decoder) {
  return std::make_unique<DecodedShiftState>(decoder);
}

int inputWaitMs(int pollMs, int escapeLeftMs) {
  // With pollMs 100, an escape wait of 30 gives 30 and one of 250 gives 100; with pollMs -1, 30
  // still gives 30.
  if (escapeLeftMs >= 0 && (pollMs < 0 || escapeLeftMs < pollMs)) return escapeLeftMs;
  return pollMs < 0 ? -1 : pollMs;
}

}  // namespace platform
