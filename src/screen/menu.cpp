// Menus: bar and vertical menus in their own window, the menu loop and the help line.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "screen/screen_impl.h"

namespace screen {

namespace {

// Builds menus from items, lays them out and runs them until a key or an action ends them.
// createMenu and addMenuItem fill objects that the screen owns; runMenu computes the layout, opens
// a window and hands each key to a MenuRun, whose answer tells the loop whether to recolour, read
// on or leave. The layout writes positions into the items themselves, so it has to come before any
// drawing. A submenu is a nested runMenu call with its own window, while the help context and the
// help line are shared through the screen's state.
constexpr uint8_t kBarSeparator = 0xB3;
constexpr uint8_t kTeeDown = 0xC2, kTeeUp = 0xC1;
constexpr uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4, kLine = 0xC4;
constexpr uint8_t kCheckMark = 0xFB;

bool selectable(const MenuItem& item) {
  return (item.flags & (mif::Disabled | mif::Separator | mif::Hidden)) == 0;
}

// A separator counts as one column whatever its name, because a bar draws it as a single line
// character.
int nameLength(const MenuItem& item) {
  return (item.flags & mif::Separator) ? 1 : static_cast<int>(item.name.size());
}

}  // namespace

// Compares addresses only and does not read through menu, so a pointer that is no menu of this
// screen is refused without being followed.
bool Screen::Impl::ownsMenu(const Menu* menu) const {
  return menu != nullptr &&
         std::any_of(menus.begin(), menus.end(), [menu](const auto& m) { return m.get() == menu; });
}

// Stores the values as given; position and size are checked when runMenu opens the menu. The list
// holds pointers, so the returned address stays valid when more menus are added.
Menu* Screen::createMenu(int row, int column, int width, const char* title, int flags, int normal, int highlight,
                         int disabled, int border, const void* helpContext) {
  auto menu = std::make_unique<Menu>();
  menu->row = row;
  menu->column = column;
  menu->width = width;
  menu->hasTitle = title != nullptr;
  if (title) menu->title = title;
  menu->flags = flags;
  menu->normal = normal;
  menu->highlight = highlight;
  menu->disabled = disabled;
  menu->border = border;
  menu->helpContext = helpContext;
  impl_->menus.push_back(std::move(menu));
  return impl_->menus.back().get();
}

// Items are numbered from 1 in the order they are added, and null texts leave the strings empty.
// The submenu is not checked here; runMenu refuses it later if this screen does not own it.
MenuItem* Screen::addMenuItem(Menu* menu, const char* name, const char* keyText, KeyCode hotKey, MenuAction action,
                              Menu* submenu, const char* helpText, const void* helpContext, int flags) {
  if (!impl_->ownsMenu(menu)) {
    impl_->lastError = err::NotAMenu;
    return nullptr;
  }
  auto item = std::make_unique<MenuItem>();
  if (name) item->name = name;
  if (keyText) item->keyText = keyText;
  item->hotKey = hotKey;
  item->action = std::move(action);
  item->submenu = submenu;
  if (helpText) item->helpText = helpText;
  item->helpContext = helpContext;
  item->flags = flags;
  item->number = static_cast<int>(menu->items.size()) + 1;
  menu->items.push_back(std::move(item));
  return menu->items.back().get();
}

// The name must match exactly, including case. Of several equal names the first added is returned,
// and hidden or disabled items are found too.
MenuItem* Screen::findMenuItem(Menu* menu, std::string_view name) {
  if (!impl_->ownsMenu(menu)) {
    impl_->lastError = err::NotAMenu;
    return nullptr;
  }
  for (auto& item : menu->items)
    if (item->name == name) return item.get();
  impl_->lastError = err::ItemNotFound;
  return nullptr;
}

WindowId Screen::setHelpLineWindow(WindowId id) { return std::exchange(impl_->helpLineWindow, id); }

int Screen::setHelpLinePosition(int row, int column) {
  // The old position is packed into one number: row 24, column 5 comes back as 24 * 256 + 5 =
  // 6149.
  const int previous = impl_->helpLineRow * 256 + impl_->helpLineColumn;
  impl_->helpLineRow = row;
  impl_->helpLineColumn = column;
  return previous;
}

// A null text only puts the cursor at the start of the help line and leaves what is shown there. A
// negative attr stands for the window's own text attribute.
void Screen::showHelpText(const char* text, int attr) {
  Impl& s = *impl_;
  WindowEntry* w = window(s.helpLineWindow);
  if (w == nullptr) return;
  if (text == nullptr) {
    setWindowCursor(s.helpLineWindow, s.helpLineRow, s.helpLineColumn);
    return;
  }
  const int length = static_cast<int>(std::strlen(text));
  s.writeRaw(s.helpLineWindow, s.helpLineRow, s.helpLineColumn, text, attr < 0 ? w->text : attr);
  // Covers what a longer earlier text left behind: after 20 characters, a text of 12 is followed
  // by 8 fill characters.
  if (s.helpLineLength > length) {
    const std::string rest(static_cast<size_t>(s.helpLineLength - length), static_cast<char>(w->fill));
    s.writeRaw(s.helpLineWindow, s.helpLineRow, s.helpLineColumn + length, rest, w->clear);
  }
  s.helpLineLength = length;
  setWindowCursor(s.helpLineWindow, s.helpLineRow, s.helpLineColumn + length);
}

namespace {

/// Where each item goes, and how large the menu's window is.
struct MenuLayout {
  int height = 0, width = 0;  // of the window
  bool framed = true;
  // Set if an item has a check mark; names then start two columns further in.
  bool toggles = false;
};

// Gives each item that is not hidden its row and column, counted from the window's corner, and
// returns the window's size. A frame moves the first item in by one row and one column.
MenuLayout layOut(Menu& menu) {
  MenuLayout out;
  out.framed = (menu.flags & mf::NoFrame) == 0;
  const int e = out.framed ? 2 : 0;
  const int first = out.framed ? 1 : 0;
  const bool bar = (menu.flags & mf::Bar) != 0;
  if (bar) {
    // A width of -1 asks for a window that fits the items; it wraps at 79 columns, as a width
    // above 80 does.
    const int usable = (menu.width == -1 || menu.width > 80) ? 79 : menu.width - 1;
    int row = first, column = first, lastEnd = 0, lastRow = first;
    for (auto& item : menu.items) {
      if (item->flags & mif::Hidden) continue;
      const int length = nameLength(*item);
      // An item that does not fit starts a new row, unless it is already the first there, so an
      // overlong name leaves no empty row. With a frame and width 30 the limit is 29 - 2 = 27: at
      // column 20, a length of 7 stays and 8 wraps.
      if (column + length > usable - e && column > first) {
        ++row;
        column = first;
      }
      item->row = row;
      item->column = column;
      lastEnd = std::max(lastEnd, column + length - 1);
      lastRow = row;
      column += length + 2;
    }
    out.height = lastRow + (out.framed ? 1 : 0) + 1;
    // Framed names of 4 and 5 letters start at columns 1 and 7 and end at 11, giving a width of
    // 14: one blank column and the frame follow the last name.
    out.width = menu.width == -1 ? lastEnd + e + 1 : menu.width;
  } else {
    int longestName = 0, longestKey = 0;
    // Hidden items are measured too, so hiding or showing one leaves the fitted width alone.
    for (auto& item : menu.items) {
      if (item->flags & mif::Toggle) out.toggles = true;
      longestName = std::max(longestName, static_cast<int>(item->name.size()));
      longestKey = std::max(longestKey, static_cast<int>(item->keyText.size()));
    }
    int row = first;
    const int column = first + (out.toggles ? 2 : 0);
    for (auto& item : menu.items) {
      if (item->flags & mif::Hidden) continue;
      item->row = row++;
      item->column = column;
    }
    out.height = row + (out.framed ? 1 : 0);
    // With a frame and no toggles, a longest name of 8 and key text of 4 need 1 + 8 + 6 + 1 + 1 =
    // 17 columns, which leaves two blanks between them and one before the frame.
    const int needed = column + longestName + (longestKey ? longestKey + 2 : 0) + (out.framed ? 1 : 0) + 1;
    out.width = menu.width == -1 ? needed : menu.width;
  }
  // Cuts the window at the screen's right edge: a menu at column 70 of 80 gets at most 10 columns.
  out.width = std::min(out.width, kColumns - std::max(0, menu.column));
  return out;
}

}  // namespace

// One run of one menu: its drawing, its highlight and its reaction to keys. It holds references to
// the menu and the layout, so both must outlive it, as they do in runMenu.
class Screen::Impl::MenuRun {
 public:
  MenuRun(Screen& screen, Screen::Impl& state, Menu& menu, const MenuLayout& layout, WindowId id)
      : screen_(screen),
        s_(state),
        menu_(menu),
        layout_(layout),
        id_(id),
        bar_((menu.flags & mf::Bar) != 0),
        itemWidth_(layout.width - (layout.framed ? 2 : 0)),
        count_(static_cast<int>(menu.items.size())) {}

  /// What the loop does after a key.
  enum class Next {
    Highlight,     ///< recolour the current item and read the next key
    ReadKey,       ///< read the next key at once
    Leave,         ///< the exit code is set: close the window and return it
    WindowClosed,  ///< an action closed the menu's window: return at once
  };

  /// Clears the window, draws frame, title and items, shows it and highlights the first
  /// selectable item.
  void drawWindow() {
    screen_.clearWindow(id_, menu_.normal);
    if (layout_.framed) drawFrameAndTitle();
    drawAll();
    menu_.current = firstSelectable();
    // The window was opened without wf::Shown and appears only now, with its content complete.
    screen_.showWindow(id_);
    colour(menu_.current, true);
  }

  /// Puts the current item's help context in force and shows its help text.
  void showHelp(const void* outerContext) {
    const MenuItem* item = currentItem();
    // The nearest context wins: the item's, then the menu's, then the one in force outside. It is
    // set before each key is read because getKey consults it for the help key.
    s_.helpContext = item && item->helpContext ? item->helpContext
                     : menu_.helpContext       ? menu_.helpContext
                                               : outerContext;
    if (item && screen_.window(s_.helpLineWindow)) screen_.showHelpText(item->helpText.c_str(), -1);
  }

  /// Acts on one key read in the loop.
  Next handleKey(KeyCode k) {
    if (k == key::Esc) {
      menu_.exitCode = menuexit::Esc;
      return Next::Leave;
    }
    // The pair of arrows that does not fit the menu's direction goes on to jumpToItemFor, where it
    // can serve as a hot key.
    const KeyCode previousKey = bar_ ? key::Left : key::Up;
    const KeyCode nextKey = bar_ ? key::Right : key::Down;
    if (k == previousKey || k == nextKey) {
      moveHighlight(k == nextKey ? 1 : -1);
      return Next::Highlight;
    }
    if (k == key::Enter) return chooseCurrent();
    jumpToItemFor(k);
    return Next::Highlight;
  }

  /// Draws the item at index in the highlight attribute (highlighted) or as it normally looks.
  void colour(int index, bool highlighted) {
    // An index of -1 means that no item can be selected, so there is nothing to colour.
    if (index < 0) return;
    const MenuItem& item = *menu_.items[static_cast<size_t>(index)];
    // Taking the highlight away means redrawing the item in its own attribute, while setting it
    // changes attributes only and leaves the characters.
    if (!highlighted) {
      drawItem(item);
      return;
    }
    if (bar_) {
      screen_.setWindowCursor(id_, item.row, item.column);
      screen_.setCellAttributes(id_, menu_.highlight, nameLength(item));
    } else {
      screen_.setWindowCursor(id_, item.row, layout_.framed ? 1 : 0);
      screen_.setCellAttributes(id_, menu_.highlight, itemWidth_);
    }
  }

 private:
  MenuItem* currentItem() const {
    return menu_.current >= 0 ? menu_.items[static_cast<size_t>(menu_.current)].get() : nullptr;
  }

  void drawFrameAndTitle() {
    const int width = layout_.width;
    screen_.drawBox(0, 0, layout_.height - 1, width - 1, 1, menu_.border);
    if (!menu_.hasTitle || menu_.title.empty()) return;
    std::string title = menu_.title;
    int column = 1;
    // A title that fills the inner width or more is cut to it and starts at column 1. In a width
    // of 20, a title of 6 starts at (20 - 6 - 2) / 2 + 1 = 7 when centred and at 13 when set
    // right.
    if (static_cast<int>(title.size()) >= width - 2) {
      title.resize(static_cast<size_t>(std::max(0, width - 2)));
    } else if (menu_.flags & mf::TitleCentre) {
      column = (width - static_cast<int>(title.size()) - 2) / 2 + 1;
    } else if (menu_.flags & mf::TitleRight) {
      column = width - static_cast<int>(title.size()) - 1;
    }
    s_.writeRaw(id_, 0, column, title, menu_.border);
  }

  void drawSeparator(const MenuItem& item) {
    if (bar_) {
      s_.writeRaw(id_, item.row, item.column, std::string(1, static_cast<char>(kBarSeparator)), menu_.border);
      // Only in a framed window of three rows does the separator touch both borders, so only there
      // do tee pieces join it to the frame.
      if (layout_.framed && layout_.height == 3) {
        s_.writeRaw(id_, 0, item.column, std::string(1, static_cast<char>(kTeeDown)), menu_.border);
        s_.writeRaw(id_, 2, item.column, std::string(1, static_cast<char>(kTeeUp)), menu_.border);
      }
      return;
    }
    std::string line(static_cast<size_t>(layout_.width), static_cast<char>(kLine));
    // The line spans the whole window, so its end characters replace the side borders on that row
    // and must join up with them.
    if (layout_.framed) {
      line.front() = static_cast<char>(kTeeRight);
      line.back() = static_cast<char>(kTeeLeft);
    }
    s_.writeRaw(id_, item.row, 0, line, menu_.border);
  }

  // A vertical menu's row: check mark, name and right-aligned key text across the inner width.
  std::string verticalRow(const MenuItem& item) const {
    std::string text(static_cast<size_t>(std::max(0, itemWidth_)), ' ');
    // item.column counts from the window's edge but text from the inner edge, so the frame's
    // column is taken off.
    const int start = item.column - (layout_.framed ? 1 : 0);
    if ((item.flags & mif::Toggle) && item.toggle && *item.toggle) text[0] = static_cast<char>(kCheckMark);
    text.replace(static_cast<size_t>(std::min(start, itemWidth_)),
                 std::min(item.name.size(), static_cast<size_t>(std::max(0, itemWidth_ - start))), item.name);
    // A key text that would not leave a blank column is left out. In 15 columns, one of 4
    // characters starts at 15 - 4 - 1 = 10.
    if (!item.keyText.empty() && static_cast<int>(item.keyText.size()) < itemWidth_) {
      text.replace(text.size() - item.keyText.size() - 1, item.keyText.size(), item.keyText);
    }
    // An overlong name has made text longer: with 10 columns, start 2 and 12 letters it has grown
    // to 14, and is cut back so that it does not run over the frame.
    text.resize(static_cast<size_t>(std::max(0, itemWidth_)));
    return text;
  }

  void drawItem(const MenuItem& item) {
    // layOut gives a hidden item no position, so it must not be drawn.
    if (item.flags & mif::Hidden) return;
    if (item.flags & mif::Separator) {
      drawSeparator(item);
      return;
    }
    const int a = (item.flags & mif::Disabled) ? menu_.disabled : menu_.normal;
    if (bar_) {
      s_.writeRaw(id_, item.row, item.column, item.name, a);
    } else {
      s_.writeRaw(id_, item.row, layout_.framed ? 1 : 0, verticalRow(item), a);
    }
  }

  void drawAll() {
    for (auto& item : menu_.items) drawItem(*item);
  }

  int firstSelectable() const {
    for (int i = 0; i < count_; ++i)
      if (selectable(*menu_.items[static_cast<size_t>(i)])) return i;
    return -1;
  }

  // The next selectable item after (or before) from, wrapping round; -1 when none.
  int step(int from, int direction) const {
    for (int n = 1; n <= count_; ++n) {
      // Adding count_ before the second remainder keeps the index from going negative: one step
      // back from 0 among 5 items gives (-1 + 5) % 5 = 4.
      const int i = ((from + direction * n) % count_ + count_) % count_;
      if (i != from && selectable(*menu_.items[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }

  // The first selectable item after the current one, wrapping round, that matches.
  template <typename Matches>
  int search(Matches matches) const {
    for (int n = 1; n <= count_; ++n) {
      // The current item is tested last, so pressing the same letter again walks through the items
      // that share it. With no current item the search starts behind index 0.
      const int i = (std::max(menu_.current, 0) + n) % count_;
      const MenuItem& item = *menu_.items[static_cast<size_t>(i)];
      if (selectable(item) && matches(item)) return i;
    }
    return -1;
  }

  // Left / Right (Up / Down): on to the previous or next selectable item.
  void moveHighlight(int direction) {
    // When no other item can be selected, the highlight stays where it is and only lastError is
    // set.
    const int to = menu_.current < 0 ? -1 : step(menu_.current, direction);
    if (to < 0) {
      s_.lastError = err::NoOtherItem;
      return;
    }
    colour(menu_.current, false);
    menu_.current = to;
  }

  // Any other key: highlight the item with that hot key, else the one whose name starts with
  // that letter; the item is not run.
  void jumpToItemFor(KeyCode k) {
    int found = -1;
    // Hot keys are tried on the whole menu before first letters, so a hot key wins even over a
    // nearer item whose name starts with that character.
    if (k != 0) found = search([k](const MenuItem& i) { return i.hotKey != 0 && i.hotKey == k; });
    // Only codes 33 to 255 are compared with names; extended keys begin at 256, beyond what
    // toupper accepts.
    if (found < 0 && k > ' ' && k < 256) {
      const int letter = std::toupper(k);
      found = search([letter](const MenuItem& i) {
        return !i.name.empty() && std::toupper(static_cast<unsigned char>(i.name[0])) == letter;
      });
    }
    if (found >= 0) {
      colour(menu_.current, false);
      menu_.current = found;
    }
  }

  // Enter: runs the current item's action (or submenu), then closes the menu or redraws it.
  Next chooseCurrent() {
    MenuItem* item = currentItem();
    // A disabled item (say, one the last action switched off) is not run.
    if (item == nullptr || !selectable(*item)) {
      screen_.beep();
      return Next::ReadKey;
    }
    colour(menu_.current, false);
    int result = 0;
    const bool hide = (item->flags & mif::HideMenu) != 0;
    // An item with both an action and a submenu runs only the action. A submenu's exit code takes
    // the place of the action's result in the tests below.
    if (item->action) {
      if (hide) screen_.hideWindow(id_);
      result = item->action(menu_);
    } else if (item->submenu) {
      result = screen_.runMenu(item->submenu);
    }
    menu_.lastResult = result;
    // The action may have closed this window, so that is checked before id_ is used again.
    if (!screen_.window(id_)) {
      menu_.exitCode = menuexit::Closed;
      return Next::WindowClosed;
    }
    // The action or submenu may have left another window selected.
    screen_.selectWindow(id_);
    // CloseMenu in the result closes the menu from whichever item it came; an item flagged Closes
    // does so only if the result's low byte is below menuexit::Esc.
    if ((result & actionresult::CloseMenu) || ((item->flags & mif::Closes) && (result & 0xFF) < menuexit::Esc)) {
      menu_.exitCode = menuexit::Closed;
      return Next::Leave;
    }
    // Without the redraw bit only the chosen item is drawn again, so an action that changes other
    // items must return RedrawAll for them to show it.
    if ((menu_.flags | result | item->flags) & mif::RedrawAll) {
      drawAll();
    } else {
      drawItem(*item);
    }
    // A menu hidden for its action comes back only after the redraw, so its old content is not
    // seen.
    if (hide) screen_.showWindow(id_);
    return Next::Highlight;
  }

  Screen& screen_;
  Screen::Impl& s_;
  Menu& menu_;
  const MenuLayout& layout_;
  const WindowId id_;
  const bool bar_;
  const int itemWidth_;  // inner width: a vertical menu's highlight bar
  // Counted once at the start, so the highlight stays among the items that layOut has placed.
  const int count_;
};

// The loop tests the menu's, the item's and the action result's redraw bit at once.
static_assert(mf::RedrawAll == mif::RedrawAll && mif::RedrawAll == actionresult::RedrawAll);

// Lays the menu out afresh on each run, so items added, hidden or renamed since the last one are
// taken into account.
int Screen::runMenu(Menu* menu) {
  Impl& s = *impl_;
  if (!s.ownsMenu(menu)) return s.fail(err::NotAMenu, menuexit::Damaged);
  const MenuLayout layout = layOut(*menu);
  // layOut cuts the width to the screen but not the height, so a menu that is too tall is refused
  // here: row 20 with height 6 does not fit 25 rows.
  if (menu->row < 0 || menu->column < 0 || menu->row + layout.height > kRows || layout.width < 1)
    return s.fail(err::MenuTooLarge, menuexit::NotOpened);
  const WindowId id = openWindowAuto(menu->row, menu->column, menu->row + layout.height - 1,
                                     menu->column + layout.width - 1, nullptr, wf::Fixed, 0, 0);
  if (id < 0) return menuexit::NotOpened;
  menu->window = id;
  Impl::MenuRun run(*this, s, *menu, layout, id);
  run.drawWindow();

  // showHelp overwrites the shared context on each turn, so the outer one is kept as the fallback
  // for items and menus without their own.
  const void* outerContext = s.helpContext;
  menu->exitCode = 0;
  for (;;) {
    run.showHelp(outerContext);
    const KeyCode k = getKey();
    // Stored before the key is handled, so an action can see in its menu which key started it.
    menu->lastKey = k;
    const Impl::MenuRun::Next next = run.handleKey(k);
    if (next == Impl::MenuRun::Next::WindowClosed) return menu->exitCode;
    if (next == Impl::MenuRun::Next::Leave) break;
    // handleKey has already taken the colour off the old item and set menu->current; the item now
    // current gets it here, also after a redraw.
    if (next == Impl::MenuRun::Next::Highlight) run.colour(menu->current, true);
  }
  closeWindow(id);
  menu->window = -1;
  s.helpContext = outerContext;
  return menu->exitCode;
}

}  // namespace screen
