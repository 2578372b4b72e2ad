// Opens the terminal, draws a test card (box lines of the three styles, the glyphs
// of codes 0..255, the sixteen colours) and waits for keys, showing the code and the
// shift state of each. Esc ends it. Used to try keys by hand and to measure the bytes
// sent for one changed cell (tools/measure_cell_bytes.py).

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

void print(platform::Display& d, int row, int column, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    platform::Cell cell{static_cast<uint8_t>(text[i]), attr};
    d.putCells(row, column + static_cast<int>(i), &cell, 1);
  }
}

void box(platform::Display& d, int top, int left, int bottom, int right, const char* chars, uint8_t attr) {
  // chars: vertical, horizontal, top-left, top-right, bottom-left, bottom-right
  const auto c = [&](int i) { return std::string(1, chars[i]); };
  for (int col = left + 1; col < right; ++col) {
    print(d, top, col, c(1), attr);
    print(d, bottom, col, c(1), attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    print(d, row, left, c(0), attr);
    print(d, row, right, c(0), attr);
  }
  print(d, top, left, c(2), attr);
  print(d, top, right, c(3), attr);
  print(d, bottom, left, c(4), attr);
  print(d, bottom, right, c(5), attr);
}

}  // namespace

int main(int argc, char** argv) {
  const bool mono = argc > 1 && std::strcmp(argv[1], "-B") == 0;
  std::string error;
  auto terminal = platform::Terminal::open(&error);
  if (!terminal) platform::fatalError(error.c_str());
  platform::Display& d = terminal->display();
  platform::Keyboard& k = terminal->keyboard();
  d.setMonochrome(mono);

  box(d, 0, 0, 24, 79, "\xBA\xCD\xC9\xBB\xC8\xBC", 0x1F);
  box(d, 2, 2, 6, 20, "\xB3\xC4\xDA\xBF\xC0\xD9", 0x0B);
  box(d, 2, 22, 6, 40, "\xB3\xCD\xD5\xB8\xD4\xBE", 0x0E);
  print(d, 4, 4, "single", 0x0A);
  print(d, 4, 24, "mixed", 0x0A);
  print(d, 1, 2, d.hasColour() ? "colour display" : "monochrome display", 0x07);
  for (int code = 0; code < 256; ++code) {
    const std::string ch(1, static_cast<char>(code));
    print(d, 8 + code / 32, 2 + (code % 32) * 2, ch, 0x07);
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) print(d, 17 + bg % 4, 2 + (bg / 4) * 36 + fg * 2, "\xFE", static_cast<uint8_t>(bg * 16 + fg));
  }
  print(d, 22, 2, "Press keys; Esc ends.", 0x70);
  d.placeCursor(22, 24);

  for (;;) {
    while (!k.waitForKey()) {
      char flags[40];
      std::snprintf(flags, sizeof flags, "shift flags %02X", k.shiftFlags());
      print(d, 22, 60, flags, 0x07);
    }
    const uint16_t key = k.readKey();
    char line[40];
    std::snprintf(line, sizeof line, "key %5u      ", key);
    print(d, 22, 40, line, 0x0F);
    if (key == 27) break;
  }
  terminal->restore();
  return 0;
}
