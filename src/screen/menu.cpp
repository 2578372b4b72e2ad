// Menus: bar and vertical menus in their own window, the menu loop and the help line.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "screen/screen_impl.h"

namespace screen {

namespace {

constexpr int kItemDisabled = 0x1;
constexpr int kItemSeparator = 0x2;
constexpr int kItemCloses = 0x10;
constexpr int kItemHidden = 0x20;
constexpr int kItemHideMenu = 0x40;
constexpr int kRedrawAll = 0x100;
constexpr int kItemToggle = 0x200;

constexpr int kMenuBar = 0x1;
constexpr int kMenuNoFrame = 0x4;
constexpr int kTitleRight = 0x10;
constexpr int kTitleCentre = 0x20;

constexpr int kResultEsc = 128;
constexpr int kResultDamaged = 0x800;

constexpr uint8_t kBarSeparator = 0xB3;
constexpr uint8_t kTeeDown = 0xC2, kTeeUp = 0xC1;
constexpr uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4, kLine = 0xC4;
constexpr uint8_t kCheckMark = 0xFB;

bool selectable(const MenuItem& item) {
  return (item.flags & (kItemDisabled | kItemSeparator | kItemHidden)) == 0;
}

int nameLength(const MenuItem& item) {
  return (item.flags & kItemSeparator) ? 1 : static_cast<int>(item.name.size());
}

}  // namespace

bool Screen::Impl::ownsMenu(const Menu* menu) const {
  return menu != nullptr &&
         std::any_of(menus.begin(), menus.end(), [menu](const auto& m) { return m.get() == menu; });
}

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
  const int previous = impl_->helpLineRow * 256 + impl_->helpLineColumn;
  impl_->helpLineRow = row;
  impl_->helpLineColumn = column;
  return previous;
}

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
  bool toggles = false;
};

MenuLayout layOut(Menu& menu) {
  MenuLayout out;
  out.framed = (menu.flags & kMenuNoFrame) == 0;
  const int e = out.framed ? 2 : 0;
  const int first = out.framed ? 1 : 0;
  const bool bar = (menu.flags & kMenuBar) != 0;
  if (bar) {
    const int usable = (menu.width == -1 || menu.width > 80) ? 79 : menu.width - 1;
    int row = first, column = first, lastEnd = 0, lastRow = first;
    for (auto& item : menu.items) {
      if (item->flags & kItemHidden) continue;
      const int length = nameLength(*item);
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
    out.width = menu.width == -1 ? lastEnd + e + 1 : menu.width;
  } else {
    int longestName = 0, longestKey = 0;
    for (auto& item : menu.items) {
      if (item->flags & kItemToggle) out.toggles = true;
      longestName = std::max(longestName, static_cast<int>(item->name.size()));
      longestKey = std::max(longestKey, static_cast<int>(item->keyText.size()));
    }
    int row = first;
    const int column = first + (out.toggles ? 2 : 0);
    for (auto& item : menu.items) {
      if (item->flags & kItemHidden) continue;
      item->row = row++;
      item->column = column;
    }
    out.height = row + (out.framed ? 1 : 0);
    const int needed = column + longestName + (longestKey ? longestKey + 2 : 0) + (out.framed ? 1 : 0) + 1;
    out.width = menu.width == -1 ? needed : menu.width;
  }
  out.width = std::min(out.width, kColumns - std::max(0, menu.column));
  return out;
}

}  // namespace

int Screen::runMenu(Menu* menu) {
  Impl& s = *impl_;
  if (!s.ownsMenu(menu)) return s.fail(err::NotAMenu, kResultDamaged);
  const MenuLayout layout = layOut(*menu);
  if (menu->row < 0 || menu->column < 0 || menu->row + layout.height > kRows || layout.width < 1)
    return s.fail(err::MenuTooLarge, 0);
  const bool bar = (menu->flags & kMenuBar) != 0;
  const WindowId id = openWindowAuto(menu->row, menu->column, menu->row + layout.height - 1,
                                     menu->column + layout.width - 1, nullptr, wf::Fixed, 0, 0);
  if (id < 0) return 0;
  menu->window = id;
  const int winWidth = layout.width;
  const int winHeight = layout.height;
  clearWindow(id, menu->normal);
  if (layout.framed) {
    drawBox(0, 0, winHeight - 1, winWidth - 1, 1, menu->border);
    if (menu->hasTitle && !menu->title.empty()) {
      std::string title = menu->title;
      int column = 1;
      if (static_cast<int>(title.size()) >= winWidth - 2) {
        title.resize(static_cast<size_t>(std::max(0, winWidth - 2)));
      } else if (menu->flags & kTitleCentre) {
        column = (winWidth - static_cast<int>(title.size()) - 2) / 2 + 1;
      } else if (menu->flags & kTitleRight) {
        column = winWidth - static_cast<int>(title.size()) - 1;
      }
      s.writeRaw(id, 0, column, title, menu->border);
    }
  }

  const int itemWidth = winWidth - (layout.framed ? 2 : 0);
  auto drawItem = [&](const MenuItem& item) {
    if (item.flags & kItemHidden) return;
    if (item.flags & kItemSeparator) {
      if (bar) {
        s.writeRaw(id, item.row, item.column, std::string(1, static_cast<char>(kBarSeparator)), menu->border);
        if (layout.framed && winHeight == 3) {
          s.writeRaw(id, 0, item.column, std::string(1, static_cast<char>(kTeeDown)), menu->border);
          s.writeRaw(id, 2, item.column, std::string(1, static_cast<char>(kTeeUp)), menu->border);
        }
      } else {
        std::string line(static_cast<size_t>(winWidth), static_cast<char>(kLine));
        if (layout.framed) {
          line.front() = static_cast<char>(kTeeRight);
          line.back() = static_cast<char>(kTeeLeft);
        }
        s.writeRaw(id, item.row, 0, line, menu->border);
      }
      return;
    }
    const int a = (item.flags & kItemDisabled) ? menu->disabled : menu->normal;
    if (bar) {
      s.writeRaw(id, item.row, item.column, item.name, a);
    } else {
      std::string text(static_cast<size_t>(std::max(0, itemWidth)), ' ');
      const int start = item.column - (layout.framed ? 1 : 0);
      if ((item.flags & kItemToggle) && item.toggle && *item.toggle) text[0] = static_cast<char>(kCheckMark);
      text.replace(static_cast<size_t>(std::min(start, itemWidth)),
                   std::min(item.name.size(), static_cast<size_t>(std::max(0, itemWidth - start))), item.name);
      if (!item.keyText.empty() && static_cast<int>(item.keyText.size()) < itemWidth) {
        text.replace(text.size() - item.keyText.size() - 1, item.keyText.size(), item.keyText);
      }
      text.resize(static_cast<size_t>(std::max(0, itemWidth)));
      s.writeRaw(id, item.row, layout.framed ? 1 : 0, text, a);
    }
  };
  auto colour = [&](int index, bool highlighted) {
    if (index < 0) return;
    const MenuItem& item = *menu->items[static_cast<size_t>(index)];
    if (!highlighted) {
      drawItem(item);
      return;
    }
    if (bar) {
      setWindowCursor(id, item.row, item.column);
      setCellAttributes(id, menu->highlight, nameLength(item));
    } else {
      setWindowCursor(id, item.row, layout.framed ? 1 : 0);
      setCellAttributes(id, menu->highlight, itemWidth);
    }
  };
  auto drawAll = [&]() {
    for (auto& item : menu->items) drawItem(*item);
  };
  const int count = static_cast<int>(menu->items.size());
  // The next selectable item after (or before) from, wrapping round; -1 when none.
  auto step = [&](int from, int direction) {
    for (int n = 1; n <= count; ++n) {
      const int i = ((from + direction * n) % count + count) % count;
      if (i != from && selectable(*menu->items[static_cast<size_t>(i)])) return i;
    }
    return -1;
  };
  // The first selectable item after the current one, wrapping round, that matches.
  auto search = [&](auto matches) {
    for (int n = 1; n <= count; ++n) {
      const int i = (std::max(menu->current, 0) + n) % count;
      const MenuItem& item = *menu->items[static_cast<size_t>(i)];
      if (selectable(item) && matches(item)) return i;
    }
    return -1;
  };

  drawAll();
  menu->current = -1;
  for (int i = 0; i < count; ++i) {
    if (selectable(*menu->items[static_cast<size_t>(i)])) {
      menu->current = i;
      break;
    }
  }
  showWindow(id);
  colour(menu->current, true);

  const void* outerContext = s.helpContext;
  menu->exitCode = 0;
  bool running = true;
  while (running) {
    MenuItem* item = menu->current >= 0 ? menu->items[static_cast<size_t>(menu->current)].get() : nullptr;
    const void* context = item && item->helpContext ? item->helpContext
                          : menu->helpContext        ? menu->helpContext
                                                     : outerContext;
    s.helpContext = context;
    if (item && window(s.helpLineWindow)) showHelpText(item->helpText.c_str(), -1);

    const KeyCode k = getKey();
    menu->lastKey = k;
    const KeyCode previousKey = bar ? key::Left : key::Up;
    const KeyCode nextKey = bar ? key::Right : key::Down;
    if (k == key::Esc) {
      menu->exitCode = kResultEsc;
      running = false;
      continue;
    }
    if (k == previousKey || k == nextKey) {
      const int to = menu->current < 0 ? -1 : step(menu->current, k == nextKey ? 1 : -1);
      if (to < 0) {
        s.lastError = err::NoOtherItem;
      } else {
        colour(menu->current, false);
        menu->current = to;
      }
    } else if (k == key::Enter) {
      // A disabled item (say, one the last action switched off) is not run.
      if (item == nullptr || !selectable(*item)) {
        beep();
        continue;
      }
      colour(menu->current, false);
      int result = 0;
      const bool hide = (item->flags & kItemHideMenu) != 0;
      if (item->action) {
        if (hide) hideWindow(id);
        result = item->action(*menu);
      } else if (item->submenu) {
        result = runMenu(item->submenu);
      }
      menu->lastResult = result;
      if (!window(id)) return menu->exitCode = -1;  // the action closed the menu's window
      selectWindow(id);
      if ((result & 0x10) || ((item->flags & kItemCloses) && (result & 0xFF) < 128)) {
        menu->exitCode = -1;
        running = false;
        continue;
      }
      if ((menu->flags | result | item->flags) & kRedrawAll) {
        drawAll();
      } else {
        drawItem(*item);
      }
      if (hide) showWindow(id);
    } else {
      int found = -1;
      if (k != 0) found = search([k](const MenuItem& i) { return i.hotKey != 0 && i.hotKey == k; });
      if (found < 0 && k > ' ' && k < 256) {
        const int letter = std::toupper(k);
        found = search([letter](const MenuItem& i) {
          return !i.name.empty() && std::toupper(static_cast<unsigned char>(i.name[0])) == letter;
        });
      }
      if (found >= 0) {
        colour(menu->current, false);
        menu->current = found;
      }
    }
    colour(menu->current, true);
  }
  closeWindow(id);
  menu->window = -1;
  s.helpContext = outerContext;
  return menu->exitCode;
}

}  // namespace screen
