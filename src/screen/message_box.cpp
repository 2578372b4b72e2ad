// The message box: a red framed box near the last cursor position that waits for Esc.

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/screen_impl.h"

namespace screen {

namespace {
constexpr const char* kPressEsc = "Press ESC to continue";
constexpr int kMinimumText = 21;  // the length of kPressEsc
constexpr int kBoxAttr = attr::of(attr::Black, attr::Red);
constexpr int kFrameAttr = attr::of(attr::Yellow, attr::Red);
constexpr int kTextAttr = attr::of(attr::White | attr::Bright, attr::Red);
static_assert(kBoxAttr == 0x40 && kFrameAttr == 0x4E && kTextAttr == 0x4F);
constexpr int kBoxPalette = 9;
}  // namespace

// Works out a four-row rectangle near the global cursor, fills the window while it is still off
// the screen, then blocks in getKey until Esc. A null title opens the box untitled; a null message
// leaves its row blank.
int Screen::showMessageBox(const char* title, const char* message) {
  Impl& s = *impl_;
  std::string titleText = title ? title : "";
  std::string messageText = message ? message : "";
  // The widest box spans the whole screen; longer texts are cut to fit inside it.
  const int widest = kColumns - 4;
  // The cut at kColumns - 4 keeps the left edge from going negative when the box is shifted below.
  if (static_cast<int>(titleText.size()) > widest) titleText.resize(static_cast<size_t>(widest));
  if (static_cast<int>(messageText.size()) > widest) messageText.resize(static_cast<size_t>(widest));
  const int d = static_cast<int>(std::max(titleText.size(), messageText.size()));
  int a = std::clamp(s.globalColumn, 0, kColumns - 1);
  // The 3 covers the right border and a blank on each side of the text. On 80 columns, cursor
  // column 70 and a 30-character message give n = 103, so the box moves left by 24 to columns
  // 46..79.
  int n = a + std::max(d, kMinimumText) + 3;
  if (n > kColumns - 1) {
    a -= n - (kColumns - 1);
    n = kColumns - 1;
  }
  // The lower bound 3 keeps the top row, r - 3, on the screen.
  const int r = std::clamp(s.globalRow + 3, 3, kRows - 1);

  // Saved first because openWindow makes the new box current.
  const WindowId previous = s.current;
  const WindowId id = openWindow(r - 3, a, r, n, title ? titleText.c_str() : nullptr, wf::Bordered, 0, 0, kBoxPalette, ' ');
  if (id < 0) return -1;
  clearWindow(id, kBoxAttr);
  int border = 0, clear = 0, text = 0, highlight = 0, dim = 0, titleAttr = 0;
  // Write stores all six attributes, so reading first preserves highlight and dim.
  windowAttributes(id, border, clear, text, highlight, dim, titleAttr, AttributeAccess::Read);
  border = kFrameAttr;
  titleAttr = kFrameAttr;
  text = kTextAttr;
  clear = kBoxAttr;
  windowAttributes(id, border, clear, text, highlight, dim, titleAttr, AttributeAccess::Write);
  const int length = static_cast<int>(messageText.size());
  printInWindow(id, 0, (n - a - length - 2) / 2 + 1, messageText);
  // 23 is the prompt's 21 characters plus the two blanks.
  printInWindow(id, 1, (n - a - 23) / 2 + 1, kPressEsc);
  showWindow(id);
  KeyCode k = 0;
  do {
    // Each key other than Esc brings another beep.
    beep();
    k = getKey();
  } while (k != key::Esc);
  closeWindow(id);
  if (s.isOpen(previous)) selectWindow(previous);
  return 0;
}

}  // namespace screen
