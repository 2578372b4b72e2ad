#pragma once
// The application shell: the five windows of the screen, the main menu and its
// actions (compile, JEDEC file, document, directory listing, directory change,
// editor), and the file-name prompts the actions use.

#include <memory>
#include <string>

#include "core/compile_view.h"
#include "core/compile_state.h"
#include "platform/files/file.h"
#include "screen/screen.h"
#include "shell/options.h"

namespace editor {
class Editor;
}

namespace shell {

/// The windows the shell opens at start, in opening order.
struct ShellWindows {
  screen::WindowId top = -1;     ///< rows 0-3, under the menu bar; the editor's key bar
  screen::WindowId work = -1;    ///< rows 4-16, framed: about panel, status texts, listings
  screen::WindowId help = -1;    ///< row 3: help line of the highlighted menu item
  screen::WindowId input = -1;   ///< rows 17-20, framed: the source prompt
  screen::WindowId output = -1;  ///< rows 21-24, framed: the output file prompt
};

/// The texts of the main menu bar (the title is also the document's banner).
constexpr const char* kMenuTitle = "  ARDOVAN Microelectronics: DOR OZURIDAVE ";
/// The menu item the compile driver enables once the fuse map is assembled.
constexpr const char* kJedecItem = "JEDEC ";
/// The menu item the compile driver enables once the product-term file is written.
constexpr const char* kListItem = "LIST ";

/// Shows the compile's status texts and data base messages in the work window.
class WorkWindowView : public core::CompileView {
 public:
  /// A view writing into the window whose id work holds (read at each call).
  WorkWindowView(screen::Screen& screen, const screen::WindowId& work) : screen_(screen), work_(work) {}
  void printAt(int row, int column, std::string_view text) override;
  void printAtCursor(std::string_view text) override;
  void waitForKey() override;

 private:
  screen::Screen& screen_;
  const screen::WindowId& work_;
};

/// The application shell: start-up, the main menu and its actions, the compile driver.
class Shell {
 public:
  /// The shell draws on screen and keeps the records of the run in state.
  Shell(screen::Screen& screen, core::CompileState& state);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  /// The whole program after the terminal is open: start, menu loop, close; the exit code.
  int run(int argc, const char* const* argv);

  /// Start-up: video, options, start values, windows, colours, menu, help line, about
  /// panel. False when a window or the menu cannot be made (the reason in error).
  bool start(const Options& options, std::string* error);
  /// The menu loop; returns when the user presses Esc in the menu.
  void runMenu();
  /// Closes the windows in order (work, top, help, input, output), then all others.
  void close();

  // The menu actions; each returns 0, the result with which the menu loop carries on.
  int compileSource();
  /// JEDEC: asks for the output file and writes the last compile's fuse map.
  int writeJedecFile();
  /// LIST: asks for the output file and writes the last compile's document.
  int writeDocument();
  /// DIR: lists the files of a type in the work window.
  int listDirectory();
  /// ChDIR: asks for a path and makes it the current directory.
  int changeDirectory();
  /// EDIT: runs the editor.
  int editAction();

  /// The source prompt in the input window. Completes the name in nameBuffer (82 bytes)
  /// with defaultExtension (4 bytes; a typed extension replaces it), redirects the
  /// message stream to the ERR file beside it and opens the source into source.
  /// False after Esc. The work window is current on return.
  bool promptReadFile(char* defaultExtension, char* nameBuffer, platform::File& source);
  /// The output prompt in the output window: proposes the template with the extension
  /// replaced, asks before overwriting, opens out (text mode) to replace the file whole
  /// when out is closed (File::openReplacing). False after Esc, a refused overwrite or a
  /// file that cannot be written. The work window is current on return.
  bool promptWriteFile(const char* extension, const char* templateName, platform::File& out);

  /// The ids of the five windows (-1 while not open).
  const ShellWindows& windows() const { return windows_; }
  /// The main menu, or nullptr before start.
  screen::Menu* menu() const { return menu_; }
  /// The work window's clear attribute: the colour every clear of the shell uses.
  int normalColour() const { return normalColour_; }
  /// The work window's highlight attribute (the editor's highlight).
  int highlightColour() const { return highlightColour_; }
  /// The default extension of the next source prompt (three characters).
  char* defaultExtension() { return defaultExtension_; }
  /// True when the last source prompt could not create the message file.
  bool messageFileLost() const { return messageFileLost_; }

 private:
  void setItemEnabled(const char* name, bool enabled);
  void writeAboutPanel();
  void showFirstMessages();

  screen::Screen& screen_;
  core::CompileState& state_;
  ShellWindows windows_;
  screen::Menu* menu_ = nullptr;
  int normalColour_ = screen::attr::Normal;
  int highlightColour_ = screen::attr::Reverse;
  char defaultExtension_[4] = "PLD";
  bool messageFileLost_ = false;
  WorkWindowView view_;
  std::unique_ptr<editor::Editor> editor_;
};

}  // namespace shell
