// The DIR and ChDIR actions, shared by the main menu and the editor.

#include <string>

#include "platform/files/directory.h"
#include "shell/shell.h"

namespace shell {

namespace {
// Both commands work in the shared work window: one lists files of a typed type page by page, the
// other changes directory. Each selects and clears the window, runs a one-field form on a local
// buffer, then acts on what the buffer holds. Both return 0 whatever the outcome.
constexpr int kPageRows = 10;
constexpr int kColumnStep = 16;
constexpr int kLastColumn = 77;
}  // namespace

int Shell::listDirectory() {
  screen_.selectWindow(windows_.work);
  screen_.clearWindow(windows_.work, normalColour_);
  screen_.printAt(0, 0, "Enter file type ( i.e. .PLD ) ");
  char pattern[4] = "???";
  screen_.addTextField(0, 32, pattern, "XXX");
  screen_.runForm();  // whatever ends the field, the listing follows
  screen_.clearWindow(windows_.work, normalColour_);

  const std::vector<platform::ShortName> files = platform::findFiles(pattern);
  if (files.empty()) return 0;
  int row = 0;
  int column = 1;
  for (const platform::ShortName& file : files) {
    screen_.printAt(row, column, file.name + "." + file.extension);
    column += kColumnStep;
    // Names start at columns 1, 17, 33, 49 and 65; the next step gives 81, past 77, so a row holds
    // five names and a full page fifty.
    if (column > kLastColumn) {
      column = 1;
      ++row;
    }
    if (row == kPageRows) {
      screen_.printAt(kPageRows, 0, "More; Press any key");
      screen_.getKey();
      screen_.clearWindow(windows_.work, normalColour_);
      row = 0;
    }
  }
  screen_.printAt(kPageRows, 0, " Press any key ");
  screen_.getKey();
  return 0;
}

int Shell::changeDirectory() {
  char path[80];
  screen::makeBlankString(path, sizeof path);
  screen_.selectWindow(windows_.work);
  screen_.clearWindow(windows_.work, normalColour_);
  screen_.printAt(0, 0, "Path:");
  screen_.addField(0, 5, path, nullptr,
                   {.displayLength = 70, .flags = screen::ff::Text | screen::ff::ClearOnFirstKey});
  screen_.runForm();  // after Esc the buffer stays blank and nothing changes
  std::string target(path);
  const size_t end = target.find_last_not_of(' ');
  target.erase(end == std::string::npos ? 0 : end + 1);
  // A directory that cannot be entered leaves the current one, which the next DIR shows.
  if (!target.empty()) static_cast<void>(platform::changeDirectory(target));
  return 0;
}

}  // namespace shell
