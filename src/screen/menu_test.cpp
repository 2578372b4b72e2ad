// Tests of menus: layout, title, highlight moves, letters, actions and the help line.

#include <string>

#include "screen/screen_test_support.h"
#include "support/terminal_doubles.h"

namespace screen {
namespace {

constexpr const char* kTitle = "  ARDOVAN Microelectronics: DOR OZURIDAVE ";
constexpr int kNormal = 0x1F, kHighlight = 0x70, kDisabled = 0x1B, kBorder = 0x1B;

// The program's main menu over its top and help windows.
class MenuTest : public ScreenTest {
 protected:
  MenuTest() {
    screen.openWindow(0, 0, 3, 79, nullptr, 0x84, 9, 78, 7, ' ');
    helpWindow = screen.openWindow(3, 0, 3, 79, nullptr, 0x0C, 1, 80, 7, ' ');
    screen.setHelpLineWindow(helpWindow);
    screen.setHelpLinePosition(0, 1);
    menu = screen.createMenu(0, 0, 80, kTitle, 0x121, kNormal, kHighlight, kDisabled, kBorder, nullptr);
    struct Item {
      const char *name, *help;
      int flags;
    } const items[] = {
        {"NEW SOURCE ", "Get a source file and compile it", 0x100},
        {"JEDEC ", "Create a jedec fuse file for use in programming a part", 0x101},
        {"LIST ", "Create a document file with device pinout and translated equations", 0x101},
        {"DIR ", "Print a disk directory", 0x100},
        {"ChDIR ", "Select a different directory ", 0x100},
        {"EDIT ", "Simple screen edit of a file", 0x100},
    };
    for (const Item& i : items) {
      screen.addMenuItem(
          menu, i.name, nullptr, 0,
          [this, name = std::string(i.name)](Menu&) {
            ran.push_back(name);
            return 0;
          },
          nullptr, i.help, nullptr, i.flags);
    }
  }
  int runWith(std::initializer_list<KeyCode> script) {
    for (KeyCode k : script) keys.push(k);
    keys.push(key::Esc);
    return screen.runMenu(menu);
  }

  WindowId helpWindow = 0;
  Menu* menu = nullptr;
  std::vector<std::string> ran;
};

TEST_F(MenuTest, LayoutOfTheBarMenu) {
  snapshotWhileWaiting();
  keys.pushIdle(1);
  EXPECT_EQ(runWith({}), 128);
  ASSERT_EQ(shots.size(), 1u);
  const support::MemoryDisplay& d = shots[0];
  EXPECT_EQ(d.rowText(1), "\xB3NEW SOURCE   JEDEC   LIST   DIR   ChDIR   EDIT " + std::string(31, ' ') + "\xB3");
  EXPECT_EQ(d.rowText(0, 19, 42), kTitle);  // 42 characters: column 19
  EXPECT_EQ(d.cell(0, 0).ch, 0xDA);
  EXPECT_EQ(d.cell(2, 79).ch, 0xD9);
  EXPECT_EQ(d.cell(0, 19).attr, kBorder);
  EXPECT_EQ(d.cell(1, 1).attr, kHighlight);   // NEW SOURCE is highlighted, its 11 cells
  EXPECT_EQ(d.cell(1, 11).attr, kHighlight);
  EXPECT_EQ(d.cell(1, 12).attr, kNormal);
  EXPECT_EQ(d.cell(1, 14).attr, kDisabled);  // JEDEC
  EXPECT_EQ(d.cell(1, 29).attr, kNormal);    // DIR
  EXPECT_EQ(d.rowText(3, 1, 32), "Get a source file and compile it");
  // The menu's window is gone afterwards; the top window shows again.
  EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(MenuTest, TitlePlacement) {
  struct Case {
    int length, column;
  } const cases[] = {{46, 17}, {42, 19}, {78, 1}, {90, 1}};
  for (const Case& c : cases) {
    const std::string title(static_cast<size_t>(c.length), 'T');
    Menu* m = screen.createMenu(0, 0, 80, title.c_str(), 0x121, kNormal, kHighlight, kDisabled, kBorder, nullptr);
    screen.addMenuItem(m, "ONE ", nullptr, 0, nullptr, nullptr, "", nullptr, 0);
    shots.clear();
    snapshotWhileWaiting();
    keys.pushIdle(1);
    keys.push(key::Esc);
    EXPECT_EQ(screen.runMenu(m), 128);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].cell(0, c.column - 1).ch, c.column == 1 ? 0xDA : 0xC4) << c.length;
    EXPECT_EQ(shots[0].cell(0, c.column).ch, 'T') << c.length;
    EXPECT_EQ(shots[0].cell(0, 79).ch, 0xBF) << c.length;  // never over the corner
  }
}

TEST_F(MenuTest, HighlightSkipsDisabledItemsAndFollowsLetters) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    int current;
  } const cases[] = {
      {{key::Right}, 3},              // NEW SOURCE -> DIR over JEDEC and LIST
      {{key::Left}, 5},               // wraps to EDIT
      {{key::Left, key::Right}, 0},   // and back
      {{'J'}, 0},                     // disabled items cannot be reached by letter
      {{'l'}, 0},
      {{'d'}, 3},                     // lower case as upper case
      {{'c'}, 4},
      {{'E', 'n'}, 0},
      {{key::F5}, 0},                 // other keys change nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runWith(c.keys), 128);
    EXPECT_EQ(menu->current, c.current) << "first key " << *c.keys.begin();
  }
  EXPECT_TRUE(ran.empty());
}

TEST_F(MenuTest, EnterRunsActionAndRedrawsEnabledItems) {
  // The action enables JEDEC and LIST, as a successful compile does.
  menu->items[0]->action = [this](Menu& m) {
    ran.push_back("compile");
    screen.findMenuItem(&m, "JEDEC ")->flags &= ~1;
    screen.findMenuItem(&m, "LIST ")->flags &= ~1;
    return 0;
  };
  snapshotWhileWaiting();
  keys.push(key::Enter);
  keys.pushIdle(1);
  EXPECT_EQ(runWith({key::Right}), 128);
  EXPECT_EQ(menu->current, 1);  // JEDEC now
  ASSERT_EQ(ran.size(), 1u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].cell(1, 14).attr, kNormal);
  EXPECT_EQ(shots[0].cell(1, 22).attr, kNormal);
  EXPECT_EQ(runWith({'j', key::Enter}), 128);
  EXPECT_EQ(ran.back(), "JEDEC ");
}

TEST_F(MenuTest, ShorterHelpTextLeavesNoTrace) {
  snapshotWhileWaiting();
  keys.push(key::Left);  // EDIT: "Simple screen edit of a file"
  keys.push(key::Left);  // ChDIR
  keys.push(key::Left);  // DIR: "Print a disk directory"
  keys.pushIdle(1);
  runWith({});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rowText(3), " Print a disk directory" + std::string(57, ' '));
}

TEST_F(MenuTest, ClosingItemsAndFailures) {
  menu->items[3]->flags |= 0x10;  // DIR closes the menu after its action
  EXPECT_EQ(runWith({'D', key::Enter}), -1);
  EXPECT_EQ(ran.back(), "DIR ");
  EXPECT_EQ(screen.findMenuItem(menu, "JEDEC"), nullptr);
  EXPECT_EQ(screen.lastError(), err::ItemNotFound);
  EXPECT_NE(screen.findMenuItem(menu, "LIST "), nullptr);
  Menu stranger;
  EXPECT_EQ(screen.runMenu(&stranger), 0x800);
  EXPECT_EQ(screen.addMenuItem(&stranger, "X", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(screen.lastError(), err::NotAMenu);
  // A menu that does not fit on the screen cannot open its window.
  Menu* low = screen.createMenu(23, 0, 80, nullptr, 0x121, kNormal, kHighlight, kDisabled, kBorder, nullptr);
  screen.addMenuItem(low, "X", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(screen.runMenu(low), 0);
}

TEST_F(MenuTest, HelpContextPerItemAndRestored) {
  int outer = 0, item = 0;
  screen.setHelpContext(&outer);
  menu->items[3]->helpContext = &item;
  const void* seen = nullptr;
  menu->items[3]->action = [&](Menu&) {
    seen = screen.setHelpContext(nullptr);
    screen.setHelpContext(seen);
    return 0;
  };
  runWith({'D', key::Enter});
  EXPECT_EQ(seen, &item);
  EXPECT_EQ(screen.setHelpContext(nullptr), &outer);
}

}  // namespace
}  // namespace screen
