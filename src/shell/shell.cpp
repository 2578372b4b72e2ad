// The application shell: start-up, windows, the main menu, the compile driver and the JEDEC and LIST
// actions.

#include "shell/shell.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "compiler/compiler.h"
#include "document/document.h"
#include "editor/editor.h"
#include "fitting/fitting.h"

namespace shell {

namespace {

namespace wf = screen::wf;
namespace mif = screen::mif;

// One row of the main menu. The action is a pointer to a member function, so the table can be
// constant and hold no Shell; start() binds it to the running one.
struct MenuEntry {
  const char* name;
  const char* help;
  int flags;
  int (Shell::*action)();
};

// Items are added in table order, left to right. JEDEC and LIST start disabled because nothing has
// been compiled yet; compileSource() enables them through the same name constants.
constexpr MenuEntry kMenuEntries[] = {
    {"NEW SOURCE ", "Get a source file and compile it", mif::RedrawAll, &Shell::compileSource},
    {kJedecItem, "Create a jedec fuse file for use in programming a part", mif::RedrawAll | mif::Disabled, &Shell::writeJedecFile},
    {kListItem, "Create a document file with device pinout and translated equations", mif::RedrawAll | mif::Disabled,
     &Shell::writeDocument},
    {"DIR ", "Print a disk directory", mif::RedrawAll, &Shell::listDirectory},
    {"ChDIR ", "Select a different directory ", mif::RedrawAll, &Shell::changeDirectory},
    {"EDIT ", "Simple screen edit of a file", mif::RedrawAll, &Shell::editAction},
};

}  // namespace

void WorkWindowView::printAt(int row, int column, std::string_view text) {
  screen_.printInWindow(work_, row, column, text);
}

// Printing at the cursor takes no window argument, so the work window is made current first, and
// this call leaves it so.
void WorkWindowView::printAtCursor(std::string_view text) {
  screen_.selectWindow(work_);
  screen_.printAtCursor(text);
}

void WorkWindowView::waitForKey() { screen_.getKey(); }

Shell::Shell(screen::Screen& screen, core::CompileState& state)
    : screen_(screen), state_(state), view_(screen, windows_.work) {}

// Defined here because shell.h only forward-declares editor::Editor, and destroying the unique_ptr
// needs the complete type.
Shell::~Shell() = default;

// A failed start may leave some windows open, so they are closed here before exit code 1 is
// returned.
int Shell::run(int argc, const char* const* argv) {
  screen_.initVideo(0);
  std::string error;
  if (!start(parseOptions(argc, argv), &error)) {
    screen_.closeAllWindows();
    return 1;
  }
  runMenu();
  close();
  return 0;
}

bool Shell::start(const Options& options, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (options.monochrome) screen_.useMonochromeAttributes();
  if (options.fastVideo) screen_.setVideoMode(1);

  screen_.setMoveKey(0);
  state_.equationList = nullptr;
  static_cast<void>(state_.sourceStream.close());  // only read: closing it loses nothing
  state_.view = &view_;

  const int palette = options.palette;
  windows_.top = screen_.openWindow(0, 0, 3, 79, nullptr, wf::Shown | wf::Control, 9, 78, palette, ' ');
  windows_.work = screen_.openWindow(4, 0, 16, 79, nullptr, wf::TextWindow, 9, 78, palette, ' ');
  windows_.help = screen_.openWindow(3, 0, 3, 79, nullptr, wf::Shown | wf::Cursor, 1, 80, palette, ' ');
  windows_.input = screen_.openWindow(17, 0, 20, 79, " Input File ", wf::TextWindow, 2, 78, palette, ' ');
  windows_.output = screen_.openWindow(21, 0, 24, 79, " Output File ", wf::TextWindow, 2, 78, palette, ' ');
  if (windows_.top < 0 || windows_.work < 0 || windows_.help < 0 || windows_.input < 0 || windows_.output < 0)
    return fail("Can't open the program's windows");

  int border = 0, clear = 0, text = 0, highlight = 0, dim = 0, title = 0;
  screen_.windowAttributes(windows_.work, border, clear, text, highlight, dim, title, screen::AttributeAccess::Read);
  normalColour_ = clear;
  highlightColour_ = highlight;

  // The editor keeps its modes, tab size and file name for the whole run.
  editor::EditorContext context{screen_,
                                windows_.top,
                                normalColour_,
                                highlightColour_,
                                [this] { return listDirectory(); },
                                [this] { return changeDirectory(); }};
  context.workWindow = windows_.work;
  context.helpWindow = windows_.help;
  context.inputWindow = windows_.input;
  context.outputWindow = windows_.output;
  context.palette = palette;
  editor_ = std::make_unique<editor::Editor>(std::move(context));

  menu_ = screen_.createMenu(0, 0, 80, kMenuTitle, screen::mf::Bar | screen::mf::TitleCentre | screen::mf::RedrawAll, text, highlight, dim, border, nullptr);
  if (menu_ == nullptr) return fail("Can't create the main menu");
  for (const MenuEntry& entry : kMenuEntries) {
    auto action = [this, method = entry.action](screen::Menu&) { return (this->*method)(); };
    if (screen_.addMenuItem(menu_, entry.name, nullptr, 0, action, nullptr, entry.help, nullptr, entry.flags) ==
        nullptr)
      return fail("Can't create the main menu");
  }
  screen_.setHelpLineWindow(windows_.help);
  screen_.setHelpLinePosition(0, 1);

  screen_.selectWindow(windows_.work);
  writeAboutPanel();
  return true;
}

void Shell::writeAboutPanel() {
  screen_.printAt(3, 25, "ARDOVAN Microelectronics");
  screen_.printAt(4, 32, "GAL  ASSEMBLER");
  screen_.printAt(5, 32, "Developed   by");
  screen_.printAt(6, 23, "ARDOVAN Microelectronics Limited");
  screen_.printAt(7, 27, "Harrowgate Fen, Eastmoor");
  screen_.printAt(8, 30, "Fax: +00 555 0142");
}

void Shell::runMenu() {
  if (menu_ != nullptr) screen_.runMenu(menu_);
}

// The loop runs over pointers to the ids so that the reset to -1 reaches windows_; a second call
// then skips the windows already closed.
void Shell::close() {
  for (screen::WindowId* id : {&windows_.work, &windows_.top, &windows_.help, &windows_.input, &windows_.output}) {
    if (*id >= 0) screen_.closeWindow(*id);
    *id = -1;
  }
  screen_.closeAllWindows();
}

// Does nothing before the menu exists or when the name is not found. Only the Disabled bit
// changes: enabling JEDEC turns its flags from 0x101 into 0x100, and RedrawAll stays set.
void Shell::setItemEnabled(const char* name, bool enabled) {
  screen::MenuItem* item = menu_ != nullptr ? screen_.findMenuItem(menu_, name) : nullptr;
  if (item == nullptr) return;
  if (enabled)
    item->flags &= ~mif::Disabled;
  else
    item->flags |= mif::Disabled;
}

int Shell::compileSource() {
  platform::File source;
  const bool opened = promptReadFile(defaultExtension_, state_.sourceFileName, source);
  screen_.clearWindow(windows_.work, normalColour_);
  if (!opened) {
    screen_.printInWindow(windows_.work, 0, 1, "Compile aborted");
    return 0;
  }
  state_.sourceStream = std::move(source);
  // LIST reads this compile's product-term file here, wherever ChDIR goes in between.
  std::error_code ec;
  state_.compileDirectory = std::filesystem::current_path(ec).string();
  setItemEnabled(kJedecItem, false);
  setItemEnabled(kListItem, false);

  state_.view = &view_;
  const compiler::CompileOutcome outcome = compiler::runCompile(state_);
  // A failed check has closed the message file; after any other outcome it stays open
  // for the next compile, but what it holds is on disk already for the editor to show
  // (a fault of it shows there as messages missing).
  static_cast<void>(state_.messageStream.flush());
  if (outcome.listAvailable) setItemEnabled(kListItem, true);
  if (outcome.jedecAvailable) setItemEnabled(kJedecItem, true);
  // A compile that passed the checks and still made no fuse map has said on its last
  // status line that it stopped; the reasons follow from the message file.
  if (outcome.syntaxOk && !outcome.jedecAvailable && !messageFileLost_) showFirstMessages();
  if (messageFileLost_)
    screen_.printInWindow(windows_.work, 10, 1, "Can't create the message file: the messages of this compile are lost");
  return 0;
}

// The first lines of the message file below the status lines (rows 6 to 10 of the work
// window): a header, then up to four lines, each run of equal lines as one with its
// count; where more follow, the header says these are the first. Only the start of the
// file is read.
void Shell::showFirstMessages() {
  constexpr int kFirstRow = 6;
  constexpr int kLines = 4;
  constexpr size_t kWidth = 76;
  constexpr int kLongestRead = 1 << 16;
  const std::string path = state_.messageStream.path();
  if (path.empty()) return;
  platform::File file;
  if (!file.open(path, platform::FileMode::ReadText)) return;
  struct Line {
    std::string text;
    int count;
  };
  std::vector<Line> lines;
  bool more = false;
  std::string current;
  auto endLine = [&]() {
    const size_t begin = current.find_first_not_of(' ');
    if (begin != std::string::npos) {
      std::string text = current.substr(begin, current.find_last_not_of(' ') - begin + 1);
      if (!lines.empty() && lines.back().text == text)
        ++lines.back().count;
      else if (static_cast<int>(lines.size()) < kLines)
        lines.push_back({std::move(text), 1});
      else
        more = true;
    }
    current.clear();
  };
  for (int read = 0; read < kLongestRead && !more; ++read) {
    const int c = file.getc();
    if (c < 0) break;
    if (c == '\n') {
      endLine();
    } else if (c != '\r') {
      // A control character of the file shows as a blank.
      current += static_cast<unsigned char>(c) < 0x20 ? ' ' : static_cast<char>(c);
    }
  }
  if (!more) endLine();
  static_cast<void>(file.close());  // only read: closing it loses nothing
  if (lines.empty()) return;
  const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const std::string header = (more ? "First messages in " : "Messages in ") + name + ":";
  screen_.printInWindow(windows_.work, kFirstRow, 1, header.substr(0, kWidth));
  int row = kFirstRow + 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i].text;
    if (lines[i].count > 1) text += " (" + std::to_string(lines[i].count) + " times)";
    screen_.printInWindow(windows_.work, row++, 2, text.substr(0, kWidth));
  }
}

int Shell::writeJedecFile() {
  screen_.clearWindow(windows_.work, normalColour_);
  screen_.selectWindow(windows_.work);
  platform::File out;
  if (!promptWriteFile("JED", state_.sourceFileName, out)) return 0;
  const bool written = fitting::writeJedec(state_, out);
  // The old file is replaced only by a whole new one; a file that did not reach the disk
  // whole is no fuse file: say so instead.
  if (!written) out.discard();
  // The short circuit keeps close(), the step that replaces the old file, from running after
  // discard().
  const bool closed = written && out.close();
  screen_.printInWindow(windows_.work, 0, 0, written && closed ? " Jedec file written " : " Error writing jedec file ");
  return 0;
}

int Shell::writeDocument() {
  screen_.clearWindow(windows_.work, normalColour_);
  platform::File doc;
  if (!promptWriteFile("DOC", state_.sourceFileName, doc)) {
    screen_.printInWindow(windows_.work, 0, 0, "Unable to open document file. Document operation aborted");
    return 0;
  }
  // A write fault stays in doc.failed(), and so fails the close below.
  static_cast<void>(document::writeDocumentText(state_, doc, view_));
  // The writer reports a missing product-term file itself and still ends the document;
  // only a file that did not reach the disk whole is an error here, and then the old
  // document stays as it was.
  const bool closed = doc.close();
  screen_.printInWindow(windows_.work, 0, 0, closed ? "Document file written" : "Error writing document file");
  return 0;
}

// Before start() has made the editor this does nothing; the result is 0 either way, so the menu
// carries on.
int Shell::editAction() {
  if (editor_ != nullptr) editor_->editAction();
  return 0;
}

}  // namespace shell
