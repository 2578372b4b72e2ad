#pragma once
// A screen over a memory display and a scripted keyboard, for the library's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/terminal_doubles.h"

namespace screen {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : screen(display, keys) { screen.initVideo(0); }

  /// Queues the characters of text as key presses.
  void type(const std::string& text) {
    for (char c : text) keys.push(static_cast<uint8_t>(c));
  }
  std::string row(int r, int from = 0, int length = platform::kScreenColumns) const {
    return display.rowText(r, from, length);
  }
  uint8_t ch(int r, int c) const { return display.cell(r, c).ch; }
  uint8_t attr(int r, int c) const { return display.cell(r, c).attr; }
  /// Keeps a copy of the screen each time the key reader waits (queue pauses with keys.pushIdle).
  void snapshotWhileWaiting() {
    screen.setIdleHook([this] { shots.push_back(display); });
  }

  std::vector<support::MemoryDisplay> shots;

  support::MemoryDisplay display;
  support::ScriptedKeyboard keys;
  Screen screen;
};

}  // namespace screen
