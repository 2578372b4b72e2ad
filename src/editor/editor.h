#pragma once
// The screen editor behind the EDIT menu item.

#include <functional>
#include <memory>

#include "editor/edit_buffer.h"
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
  screen::WindowId workWindow = -1;     ///< the tab size and jump prompts
  screen::WindowId helpWindow = -1;
  screen::WindowId inputWindow = -1;    ///< the load prompt
  screen::WindowId outputWindow = -1;   ///< the save prompts
  int palette = -1;                     ///< the program's palette for the editor's windows
};

/// The editor; one object lives for the whole run so that insert mode, the tab size,
/// the file name, the search texts and the keyboard flags carry over between uses.
class Editor {
 public:
  /// An editor drawing through context's screen into the shell's windows.
  explicit Editor(EditorContext context);
  ~Editor();
  /// The EDIT menu action: edits until Esc, offers to save; returns 0.
  int editAction();

  /// The state record, for tests and for the invariant checks.
  EditorState& state();
  /// The file-name text of the editor's prompts (78 characters and a terminator).
  const char* editFileName() const;
  /// The keyboard flags the status routine saw last (0xFF before the first look).
  uint8_t lastKeyboardFlags() const;
  /// Called after every key the command loop or the marking has handled (tests check the
  /// state's invariants with it).
  void setKeyObserver(std::function<void(EditorState&)> observer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace editor
