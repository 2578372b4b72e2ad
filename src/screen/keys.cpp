// The key reader: push-back queue, idle routine, help key and window move mode.

#include <algorithm>
#include <utility>

#include "screen/screen_impl.h"

namespace screen {

bool Screen::keyAvailable() { return !impl_->pushBack.empty() || impl_->keyboard.keyAvailable(); }

// Takes queued keys before the keyboard's and passes both through the same stages: zero, refused
// character, filter, help key, move key. A code used up by a stage restarts the loop, so
// keyAvailable() can be true and this call still wait.
KeyCode Screen::getKey() {
  Impl& s = *impl_;
  for (;;) {
    // Pending drawing must reach the display before the wait below blocks.
    s.display.flush();
    // The keyboard's wait ends only when there is a key or the idle routine has
    // something to show, so an idle program sleeps instead of waking many times a second.
    while (s.pushBack.empty() && !s.keyboard.waitForKey()) {
      if (s.idleHook) {
        s.idleHook();
        s.display.flush();
      }
    }
    KeyCode code = 0;
    if (!s.pushBack.empty()) {
      code = s.pushBack.front();
      s.pushBack.pop_front();
    } else {
      code = s.keyboard.readKey();
    }
    if (code == 0) continue;  // 0 is no key
    if (code == platform::kRefusedCharacter) {
      // A typed character the PC character set cannot hold: refused, and heard.
      beep();
      continue;
    }
    // The filter runs ahead of the help and move checks, so a key it maps to the help key opens
    // help.
    if (s.keyFilter) {
      code = s.keyFilter(code);
      if (code == 0) continue;  // the filter dropped it
    }

    if (s.helpContext && s.helpHandler && !s.helpRunning && s.helpKey != 0 && code == s.helpKey) {
      // The handler may move the cursor, so its position is saved first, from the global cursor if
      // no window is current.
      WindowEntry* w = window(s.current);
      const int row = w ? w->cursorRow : s.globalRow;
      const int column = w ? w->cursorColumn : s.globalColumn;
      // While this is set, a help key read by the handler's own getKey() is returned to it as an
      // ordinary key instead of nesting.
      s.helpRunning = true;
      // Calling a copy lets the handler replace itself through setHelpHandler() without destroying
      // the function being run.
      HelpHandler handler = s.helpHandler;
      handler();
      s.helpRunning = false;
      if (window(s.current)) {
        setWindowCursor(s.current, row, column);
      } else {
        setCursor(row, column);
      }
      continue;
    }
    // moveMode() reads its keys through getKey() too; moveRunning stops the move key from starting
    // a second move inside the first.
    if (s.openCount > 0 && !s.moveRunning && s.moveKey != 0 && code == s.moveKey) {
      s.moveRunning = true;
      s.moveMode(s.current);
      s.moveRunning = false;
      if (window(s.current)) setWindowCursor(s.current, s.slots[s.current].cursorRow, s.slots[s.current].cursorColumn);
      continue;
    }
    return code;
  }
}

int Screen::pushKey(KeyCode code) {
  Impl& s = *impl_;
  // A full queue refuses the new key and keeps the older ones in order.
  if (static_cast<int>(s.pushBack.size()) >= kPushBackCapacity) return s.fail(err::QueueFull, -1);
  s.pushBack.push_back(code);
  return 0;
}

Screen::IdleHook Screen::setIdleHook(IdleHook hook) {
  IdleHook previous = std::move(impl_->idleHook);
  impl_->idleHook = std::move(hook);
  return previous;
}

Screen::KeyFilter Screen::setKeyFilter(KeyFilter filter) {
  KeyFilter previous = std::move(impl_->keyFilter);
  impl_->keyFilter = std::move(filter);
  return previous;
}

// Returns the old key so a caller can restore it; 0 switches the move key off.
KeyCode Screen::setMoveKey(KeyCode code) { return std::exchange(impl_->moveKey, code); }
KeyCode Screen::setHelpKey(KeyCode code) { return std::exchange(impl_->helpKey, code); }

Screen::HelpHandler Screen::setHelpHandler(HelpHandler handler) {
  HelpHandler previous = std::move(impl_->helpHandler);
  impl_->helpHandler = std::move(handler);
  return previous;
}

const void* Screen::setHelpContext(const void* context) { return std::exchange(impl_->helpContext, context); }

void Screen::beep() {
  if (impl_->beeping) impl_->display.bell();
}

uint8_t Screen::keyboardFlags() { return impl_->keyboard.shiftFlags(); }

// Move mode: an outline of the window follows the arrow keys (End switches
// between moving and sizing); Enter, Esc or the end key move the window there.
void Screen::Impl::moveMode(WindowId id) {
  if (!isShown(id) || (slots[id].flags & wf::Fixed)) {
    if (beeping) display.bell();
    return;
  }
  Screen& screen = *ownerScreen;
  const WindowEntry& w = slots[id];
  int top = w.top, left = w.left, bottom = w.bottom, right = w.right;
  const int b = w.bordered() ? 2 : 0;
  // Sizing can't exceed the window's own rows and columns plus the frame, which adds 2 each way
  // when bordered.
  const int maxHeight = w.rows + b, maxWidth = w.columns + b;
  const uint8_t outlineAttr = static_cast<uint8_t>(w.border);
  const WindowId previous = current;

  static constexpr const char* kMoveText =
      " Use Arrows to Move Window -- Press End to Change Size -- Return to Quit";
  static constexpr const char* kSizeText =
      " Use Arrows to Change Size -- Press End to Move Window -- Return to Quit";
  const WindowId status = screen.openWindow(24, 0, 24, 78, nullptr, wf::Shown | wf::Fixed, 1, 79, 0, ' ');
  if (status < 0) return;
  bool sizing = false;
  screen.printInWindow(status, 0, 0, kMoveText);

  // Repaints the outline's area from screenImage, which works only while the outline itself is
  // never stored there.
  auto eraseOutline = [&]() {
    for (int r = top; r <= bottom; ++r) writeDisplay(r, left, &screenImage[r][left], right - left + 1);
  };
  auto drawOutline = [&]() {
    const uint8_t* ch = borderCharacters(1);
    auto put = [&](int r, int c, uint8_t character) {
      const Cell cell{character, outlineAttr};
      writeDisplay(r, c, &cell, 1);
    };
    for (int c = left + 1; c < right; ++c) {
      put(top, c, ch[1]);
      // Skipped for a one-row outline, whose top and bottom edges coincide.
      if (bottom != top) put(bottom, c, ch[1]);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, ch[0]);
      if (right != left) put(r, right, ch[0]);
    }
    put(top, left, ch[2]);
    put(top, right, ch[3]);
    put(bottom, left, ch[4]);
    put(bottom, right, ch[5]);
  };

  drawOutline();
  for (;;) {
    const KeyCode k = screen.getKey();
    if (k == key::Enter || k == key::Esc || (moveEndKey != 0 && k == moveEndKey)) break;
    int dr = 0, dc = 0;
    if (k == key::Up) dr = -1;
    else if (k == key::Down) dr = 1;
    else if (k == key::Left) dc = -1;
    else if (k == key::Right) dc = 1;
    else if (k == key::End) {
      sizing = !sizing;
      screen.printInWindow(status, 0, 0, sizing ? kSizeText : kMoveText);
      continue;
    } else {
      continue;
    }
    // Erase before changing the edges: both lambdas capture them by reference and would otherwise
    // repaint the new place, leaving the old outline behind.
    eraseOutline();
    if (sizing) {
      // The top left corner stays put and at least one inner row remains. With top 3 and bottom 7,
      // Up gives height 5 - 1 = 4, so bottom becomes 6.
      const int h = std::clamp(bottom - top + 1 + dr, b + 1, std::min(maxHeight, kRows - top));
      const int wd = std::clamp(right - left + 1 + dc, b + 1, std::min(maxWidth, kColumns - left));
      bottom = top + h - 1;
      right = left + wd - 1;
    } else {
      // A step that would cross the screen edge is dropped whole, so the size never changes while
      // moving.
      if (top + dr >= 0 && bottom + dr <= kRows - 1) {
        top += dr;
        bottom += dr;
      }
      if (left + dc >= 0 && right + dc <= kColumns - 1) {
        left += dc;
        right += dc;
      }
    }
    drawOutline();
  }
  eraseOutline();
  screen.closeWindow(status);
  if (isOpen(previous) && current != previous) screen.selectWindow(previous);
  // Only the outline has moved until now; the window takes the final edges here, after the status
  // line is gone and the earlier window is current again.
  screen.moveWindow(id, top, left, bottom, right);
}

}  // namespace screen
