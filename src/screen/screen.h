#pragma once
// The text-mode window library: video and overlapping windows (with their own
// cell buffers, cursors, palettes, borders and titles), the key reader, menus,
// entry fields and forms, and the message box. Everything the program shows
// goes through one Screen object, which owns the window table, the screen
// images, the key reader's bindings and the default form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "screen/key_codes.h"

namespace screen {

/// A screen or buffer cell: character and attribute byte.
using platform::Cell;
/// A window: its slot number in the window table (1..50; 0 is the whole screen).
using WindowId = int;

/// Slots of the window table, slot 0 included.
constexpr int kWindowSlots = 51;

/// Window flags (bits; or them together).
namespace wf {
constexpr int Open = 0x1;         ///< slot in use
constexpr int Bordered = 0x2;     ///< one line of border on each side
constexpr int Shown = 0x4;        ///< part of the screen stack
constexpr int Cursor = 0x8;       ///< the hardware cursor follows this window while it is current
constexpr int Scroll = 0x10;      ///< output past the last row scrolls (else it wraps to row 0)
constexpr int StyleShift = 5;     ///< bits 5..6: border style 0..2
constexpr int SingleLine = 0x20;  ///< border style 1: single lines
constexpr int MixedLine = 0x40;   ///< border style 2: single vertical, double horizontal lines
constexpr int Control = 0x80;     ///< output interprets tab, CR, LF and backspace
constexpr int Insert = 0x100;     ///< output shifts the rest of the buffer right
constexpr int WordWrap = 0x200;   ///< word wrap at the right edge or margin
constexpr int Markers = 0x400;    ///< position markers on the border
constexpr int Margins = 0x800;    ///< lines run from the left to the right margin
constexpr int Fixed = 0x1000;     ///< cannot be moved or resized interactively

/// Bordered, shown, cursor, single-line border, control characters: the shell's work, input and
/// output windows and the editor's text window.
constexpr int TextWindow = Bordered | Shown | Cursor | SingleLine | Control;
}  // namespace wf

/// Attribute bytes: background * 16 + foreground, + Bright for the bright foreground, + Blink.
namespace attr {
/// The eight colours, as foreground or background.
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, White = 7;
constexpr int Bright = 0x8;   ///< added to a foreground colour
/// Bright brown.
constexpr int Yellow = Brown | Bright;
/// Added to an attribute: the character blinks.
constexpr int Blink = 0x80;
/// The attribute of foreground on background.
constexpr int of(int foreground, int background) { return background * 16 + foreground; }
constexpr int Normal = of(White, Black);   ///< 07: what the screen uses where no window is
constexpr int Reverse = of(Black, White);  ///< 70
/// Passed as an attribute argument: the window's own attribute for that use.
constexpr int WindowDefault = -1;
}  // namespace attr

/// Which way windowAttributes moves the six attributes.
enum class AttributeAccess : int {
  Read = 4,   ///< window -> the six arguments
  Write = 5,  ///< the six arguments -> window (redrawn)
};

/// Six attributes of one colour set, in stored order.
struct Palette {
  uint8_t border, clear, text, dim, highlight, title;
};

/// One slot of the window table.
struct WindowEntry {
  int flags = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  uint8_t fill = ' ';
  int border = 0x07, clear = 0x07, text = 0x07, highlight = 0x70, dim = 0x07, title = 0x07;
  bool hasTitle = false;
  std::string titleText;
  int columns = 0, rows = 0;
  int cursorColumn = 0, cursorRow = 0;
  int viewRow = 0, viewColumn = 0;
  std::vector<Cell> buffer;  ///< rows * columns cells, row after row
  int leftMargin = 0, rightMargin = 0;

  /// True when one line on each side is border.
  bool bordered() const { return (flags & wf::Bordered) != 0; }
  /// The buffer cell at (row, column); the caller keeps both inside the buffer.
  Cell& cellAt(int row, int column) { return buffer[static_cast<size_t>(row) * columns + column]; }
};

/// Menu flags (bits).
namespace mf {
constexpr int Bar = 0x1;          ///< items side by side; Left and Right move the highlight
constexpr int Vertical = 0x2;     ///< one item per row; Up and Down move the highlight
constexpr int NoFrame = 0x4;      ///< no frame round the items
constexpr int TitleLeft = 0x8;    ///< title at the left of the top frame line
constexpr int TitleRight = 0x10;  ///< title at the right
constexpr int TitleCentre = 0x20; ///< title centred
constexpr int RedrawAll = 0x100;  ///< redraw every item after each action
}  // namespace mf

/// Menu item flags (bits).
namespace mif {
constexpr int Disabled = 0x1;     ///< drawn dim and skipped by the highlight
constexpr int Separator = 0x2;    ///< a separator line, never selected
constexpr int Submenu = 0x8;      ///< runs its submenu
constexpr int Closes = 0x10;      ///< the menu closes after the item's action
constexpr int Hidden = 0x20;      ///< not drawn, skipped
constexpr int HideMenu = 0x40;    ///< the menu window is hidden while the action runs
constexpr int RedrawAll = 0x100;  ///< redraw every item after the action
constexpr int Toggle = 0x200;     ///< toggle item with a check mark
}  // namespace mif

/// Bits of a menu action's result that runMenu acts on.
namespace actionresult {
constexpr int CloseMenu = 0x10;   ///< leave the menu (runMenu returns menuexit::Closed)
constexpr int RedrawAll = 0x100;  ///< redraw every item
}  // namespace actionresult

/// What runMenu returns.
namespace menuexit {
constexpr int NotOpened = 0;    ///< the menu's window could not be opened (or it does not fit)
constexpr int Esc = 128;        ///< left with Esc
constexpr int Closed = -1;      ///< an item's action closed the menu
constexpr int Damaged = 0x800;  ///< not one of this screen's menus
}  // namespace menuexit

struct Menu;
struct MenuItem;
/// The routine of a menu item; its result is the action result.
using MenuAction = std::function<int(Menu&)>;

/// One item of a menu.
struct MenuItem {
  std::string name;                   ///< the text shown; its first character is the item's letter key
  std::string keyText;                ///< shown right-aligned in a vertical menu
  KeyCode hotKey = 0;                 ///< a key that selects the item; 0 none
  MenuAction action;                  ///< called when the item is chosen
  Menu* submenu = nullptr;            ///< run when the item has no action
  uint16_t* toggle = nullptr;         ///< the flag a toggle item's check mark shows
  std::string helpText;               ///< shown in the help line while highlighted
  const void* helpContext = nullptr;  ///< handed to the help key while highlighted
  int flags = 0;                      ///< mif:: bits
  int number = 0;                     ///< position in the menu, from 1
  int row = 0, column = 0;            ///< where the item lies in the menu's window (set by runMenu)
};

/// A menu: its place and look, its items and the state of its loop.
struct Menu {
  int row = 0, column = 0;  ///< top-left corner on the screen
  int width = -1;           ///< outer width; -1 as wide as the items need
  std::string title;
  bool hasTitle = false;
  int flags = 0;  ///< mf:: bits
  int normal = attr::Normal, highlight = attr::Reverse, disabled = attr::Normal, border = attr::Normal;
  const void* helpContext = nullptr;             ///< for items that have none
  std::vector<std::unique_ptr<MenuItem>> items;  ///< in the order of adding
  int current = 0;                               ///< index of the highlighted item, -1 none
  WindowId window = -1;                          ///< the menu's window while runMenu runs
  int exitCode = 0;                              ///< what runMenu returns (menuexit::)
  int lastResult = 0;                            ///< the last action's result
  KeyCode lastKey = 0;                           ///< the last key the loop read
};

/// Field flags (bits); the low 7 bits are the access level (0 in the program).
namespace ff {
constexpr int ClearOnFirstKey = 0x80;  ///< the first printable key blanks the field
constexpr int AutoAccept = 0x100;      ///< Enter as soon as the last position is typed
constexpr int Text = 0x800;            ///< text field (the default)
constexpr int Integer = 0x1000;        ///< integer number field
constexpr int Real = 0x2000;           ///< real number field
}  // namespace ff

/// What runForm returns when there is no form to run; otherwise it returns the key that ended it.
constexpr int kNoForm = -1;

/// The library's last-error codes (Screen::lastError).
namespace err {
constexpr int MemoryShort = 1;
constexpr int NotAForm = 2;
constexpr int NoForm = 3;
constexpr int ItemNotFound = 4;
constexpr int FieldNotAccessible = 6;
constexpr int NotAField = 7;
constexpr int FormWithoutFields = 8;
constexpr int NotAMenu = 9;
constexpr int DamagedItemList = 10;
constexpr int NoOtherItem = 14;
constexpr int SlotInUse = 15;  ///< also: every slot taken
constexpr int NotOpen = 16;    ///< the window is not open (or not shown, for moveWindow)
constexpr int BadRectangle = 17;
constexpr int QueueFull = 18;
constexpr int BadArgument = 19;
constexpr int MenuTooLarge = 20;
}  // namespace err

/// Fills size - 1 blanks and a terminator into buffer; returns size.
int makeBlankString(char* buffer, int size);

/// Checks a field's text when the field is left; false keeps the field open.
using Validator = std::function<bool(const char*)>;

/// The optional parts of an entry field (addField); the defaults make a plain text field.
struct FieldOptions {
  Validator validator = nullptr;      ///< none by default
  const char* helpText = nullptr;     ///< shown in the help line while the field is edited
  const void* helpContext = nullptr;  ///< handed to the help key while the field is edited
  int editAttr = attr::WindowDefault; ///< while edited; default the window's highlight attribute
  int restAttr = attr::WindowDefault; ///< otherwise; default the window's dim attribute
  int displayLength = 0;              ///< screen columns; a longer field scrolls; 0 the whole text
  int flags = ff::Text;               ///< ff:: bits
};

/// The window library: one object owns the video state, the window table and stack, the screen
/// images, the key reader's bindings, the menus and the default form.
class Screen {
 public:
  /// A library drawing on display and reading keys from keyboard; no window is open yet.
  Screen(platform::Display& display, platform::Keyboard& keyboard);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // ---- Video ----
  /// Prepares slot 0, detects colour or monochrome, clears the screen (keepScreen 0).
  void initVideo(int keepScreen);
  /// Copies the monochrome attribute set over the ten palettes.
  void useMonochromeAttributes();
  /// True once the monochrome attribute set is in use.
  bool monochrome() const;
  /// 1 = rows in one move, 2 = cell by cell (the -F option sets 1).
  void setVideoMode(int mode);
  /// The video mode in force (1 or 2).
  int videoMode() const;
  /// Writes count cells to the display from (row, column).
  void putCells(int row, int column, const Cell* cells, int count);
  /// Reads count cells of the display from (row, column).
  void getCells(int row, int column, Cell* cells, int count) const;
  /// Puts the hardware cursor at (row, column); row 25, column 81 hides it.
  void placeHardwareCursor(int row, int column);
  /// The palette numbered 0..9 (as the monochrome option left it).
  const Palette& palette(int number) const;

  // ---- Windows ----
  /// Opens a window (wf:: flags, buffer rows x columns, palette 0..9 or -1 for id mod 10) and makes
  /// it current; its id, or -1 for a bad rectangle or palette, no free slot or memory short.
  WindowId openWindow(int top, int left, int bottom, int right, const char* title, int flags, int rows, int columns,
                      int palette, char fill);
  /// openWindow with the palette (lowest free id) mod 10 and blank fill; its id, or -1.
  WindowId openWindowAuto(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                          int columns);
  /// Closes the window and restores what lay under it; 0, or -1 when it is not open.
  int closeWindow(WindowId id);
  /// Closes every shown window from the top down and puts the cursor at row 23, column 0.
  void closeAllWindows();
  /// Makes id current (raising a shown window); the previous current id, or -1 when id is not open.
  int selectWindow(WindowId id);
  /// The id that output addresses by default (0 while no window is open).
  WindowId currentWindow() const;
  /// Puts the window on top of the screen stack; 0, or -1 when it is not open.
  int showWindow(WindowId id);
  /// Takes the window off the screen, keeping its buffer; 0, or -1 when it is not open.
  int hideWindow(WindowId id);
  /// Moves a shown window to a new rectangle; 0, -1 when it is not shown, -2 for a bad rectangle.
  int moveWindow(WindowId id, int top, int left, int bottom, int right);
  /// Reads or writes the window's six attributes; 0, -1 for another access value, -2 when the
  /// window is not open.
  int windowAttributes(WindowId id, int& border, int& clear, int& text, int& highlight, int& dim, int& title,
                       AttributeAccess access);
  /// The slot of an open window, or nullptr.
  WindowEntry* window(WindowId id);
  /// How many windows are open.
  int openWindowCount() const;

  // ---- Output ----
  // An attribute argument of attr::WindowDefault takes the window's own text (or clear) attribute.
  /// Moves the current window's cursor (and the global cursor) to (row, column).
  void setCursor(int row, int column);
  /// Moves the cursor of window id; 0, or -1 when it is not open.
  int setWindowCursor(WindowId id, int row, int column);
  /// The last position given to setCursor (the message box places itself by it).
  int globalCursorRow() const;
  /// The column of the last position given to setCursor.
  int globalCursorColumn() const;
  /// Writes one character at the current window's cursor and advances it.
  void putChar(int ch, int attr);
  /// Writes text at the current window's cursor and advances it.
  void putText(std::string_view text, int attr);
  /// Writes text at (row, column) of the current window in its text attribute.
  void printAt(int row, int column, std::string_view text);
  /// Writes text at (row, column) of the current window in attr.
  void printAtAttr(int row, int column, std::string_view text, int attr);
  /// Writes text at the current window's cursor in its text attribute.
  void printAtCursor(std::string_view text);
  /// Writes text at (row, column) of window id without selecting it; 0, or -1 when it is not open.
  int printInWindow(WindowId id, int row, int column, std::string_view text);
  /// printInWindow in attr; 0, or -1 when the window is not open.
  int printInWindowAttr(WindowId id, int row, int column, std::string_view text, int attr);
  /// Fills the window's buffer with its fill character in attr, cursor and view to (0,0); 0, or -1
  /// when it is not open.
  int clearWindow(WindowId id, int attr);
  /// clearWindow for the current window (the whole screen while no window is open).
  void clearCurrentWindow(int attr);
  /// Clears from the current window's cursor to the end of its buffer line.
  void clearToLineEnd(int attr);
  /// Recolours count cells from the window's cursor, keeping their characters; 0, or -1 when it is
  /// not open.
  int setCellAttributes(WindowId id, int attr, int count);
  /// Draws a frame (or a line when top = bottom or left = right) of border style 0..2 in the
  /// current window.
  void drawBox(int top, int left, int bottom, int right, int style, int attr);
  /// Draws the window (border and visible buffer part) into the screen image; 0, or -1 when it is
  /// not open.
  int refreshWindowImage(WindowId id);
  /// Copies the window's rectangle of the screen image to the display; 0, or -1 when it is not open.
  int copyWindowToScreen(WindowId id);
  /// The composed screen image cell at (row, column); the cells of one row lie side by side,
  /// so &screenImage(row, left) can be handed to putCells for right - left + 1 cells.
  const Cell& screenImage(int row, int column) const;
  /// While set, window operations change buffers only.
  bool updatesSuspended() const;
  /// Suspends or resumes screen updates (resuming redraws nothing by itself).
  void setUpdatesSuspended(bool suspended);
  /// The code (err::) of the last failure of any library routine.
  int lastError() const;

  // ---- Keys ----
  /// Waits for a key (running the idle routine), handles the help and move keys; the KeyCode.
  KeyCode getKey();
  /// True when a key is queued or waiting.
  bool keyAvailable();
  /// Queues a key for getKey; 0, or -1 when the queue already holds 99 keys.
  int pushKey(KeyCode code);
  /// A routine getKey calls while it waits for a key.
  using IdleHook = std::function<void()>;
  /// Installs the idle routine; the previous one.
  IdleHook setIdleHook(IdleHook hook);
  /// Sets the key that starts window move mode (0: none); the previous key.
  KeyCode setMoveKey(KeyCode code);
  /// Sets the key that calls the help handler; the previous key.
  KeyCode setHelpKey(KeyCode code);
  /// The routine the help key calls.
  using HelpHandler = std::function<void()>;
  /// Installs the help handler; the previous one.
  HelpHandler setHelpHandler(HelpHandler handler);
  /// Sets the help context in force; the previous one.
  const void* setHelpContext(const void* context);
  /// A routine every key passes through before getKey looks at it: it returns the code to use, or 0 to drop
  /// the key.
  using KeyFilter = std::function<KeyCode(KeyCode)>;
  /// Installs the key filter; the previous one.
  KeyFilter setKeyFilter(KeyFilter filter);
  /// Rings the bell (when beeping is on).
  void beep();
  /// The keyboard's Shift / Caps Lock flags byte (platform::kLeftShift etc.).
  uint8_t keyboardFlags();

  // ---- Menus ----
  /// A new menu at (row, column), width -1 to fit the items, mf:: flags and its four attributes.
  Menu* createMenu(int row, int column, int width, const char* title, int flags, int normal, int highlight,
                   int disabled, int border, const void* helpContext);
  /// Appends an item with mif:: flags; the item, or nullptr when menu is not one of this screen's.
  MenuItem* addMenuItem(Menu* menu, const char* name, const char* keyText, KeyCode hotKey, MenuAction action,
                        Menu* submenu, const char* helpText, const void* helpContext, int flags);
  /// The item whose name equals name exactly, or nullptr.
  MenuItem* findMenuItem(Menu* menu, std::string_view name);
  /// Runs the menu loop in the menu's own window until Esc or an item closes it; a menuexit:: value.
  int runMenu(Menu* menu);
  /// Chooses the window of the help line; the previous one.
  WindowId setHelpLineWindow(WindowId id);
  /// Sets the help line's position in its window; the previous one as row * 256 + column.
  int setHelpLinePosition(int row, int column);
  /// Writes text on the help line in attr, blanking what is left of a longer previous text.
  void showHelpText(const char* text, int attr);

  // ---- Entry fields, forms, message box ----
  /// Adds a text field over text (edited in place) under mask to the default form and shows it;
  /// 0, or -1 without a current window, with no text or a position outside the window.
  int addTextField(int row, int column, char* text, const char* mask);
  /// addTextField with the optional parts; 0, or -1 as there.
  int addField(int row, int column, char* text, const char* mask, const FieldOptions& options);
  /// Edits the default form's fields and releases them; the key that ended it (key::Enter,
  /// key::CtrlEnter or key::Esc; after Esc the texts are unchanged), kNoForm without fields.
  int runForm();
  /// Global insert mode of the fields (overwrite at start).
  bool fieldInsertMode() const;
  /// Shows a red box with title and message and waits for Esc; 0, or -1 when it cannot be opened.
  int showMessageBox(const char* title, const char* message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace screen
