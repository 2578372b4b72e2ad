#pragma once
// The real terminal behind the Display and Keyboard interfaces (terminfo), and
// the program's way out on a fatal error.

#include <memory>
#include <string>

#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"

namespace platform {

/// The terminal the program runs in. Only one exists at a time; it restores the
/// terminal when destroyed, at exit, on a fatal error and on SIGTERM, SIGHUP,
/// SIGINT, SIGQUIT and crash signals.
class Terminal {
 public:
  virtual ~Terminal() = default;
  /// Takes over the terminal; nullptr with a reason in error when stdin or stdout is
  /// not a terminal or TERM is unknown.
  static std::unique_ptr<Terminal> open(std::string* error);
  /// The screen of the terminal.
  virtual Display& display() = 0;
  /// The keys of the terminal.
  virtual Keyboard& keyboard() = 0;
  /// Gives the terminal back as it was found (idempotent).
  virtual void restore() = 0;
};

/// Restores the terminal if one is open, writes "\nTERMINAL ERROR: %s\n" with the
/// message to standard output and ends the program with exit code 1.
[[noreturn]] void fatalError(const char* message);

}  // namespace platform
