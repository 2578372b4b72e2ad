#pragma once
// The screen editor behind the EDIT menu item.

#include <functional>
#include <memory>

#include "screen/screen.h"

namespace editor {

/// What the editor takes from the program that starts it.
struct EditorContext {
  screen::Screen& screen;
  screen::WindowId topWindow;           ///< the four-line window at the top: the key bar
  int normalColour;                     ///< the shell's normal colour
  int highlightColour;                  ///< the shell's highlight colour
  std::function<int()> listDirectory;   ///< the shell's DIR action (F8)
  std::function<int()> changeDirectory; ///< the shell's ChDIR action (Shift-F8)
};

/// The editor; one object lives for the whole run so that insert mode, the tab size,
/// the file name, the search texts and the keyboard flags carry over between uses.
class Editor {
 public:
  explicit Editor(EditorContext context);
  ~Editor();
  /// The EDIT menu action: edits until Esc, offers to save; returns 0.
  int editAction();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace editor
