// Tests of the attribute styles in colour and monochrome.

#include "platform/terminal/attribute_style.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AttributeStyleTest, PcColoursTakeTheTerminalsNumbers) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(terminalColour(pc), expected[pc]) << pc;
}

TEST(AttributeStyleTest, AttributesOnColourAndMonochromeTerminals) {
  struct Case {
    uint8_t attr;
    int colours;
    bool mono;
    TerminalStyle style;
  };
  // {foreground, background, bold, underline, reverse, blink, hidden}
  using S = TerminalStyle;
  const Case cases[] = {
      {0x1E, 16, false, S{11, 4}},       // yellow on blue
      {0x1E, 8, false, S{3, 4, true}},   // bright by bold with 8 colours
      {0x47, 256, false, S{7, 1}},       // light grey on red
      {0x30, 16, false, S{0, 6}},        // black on cyan
      {0x8C, 16, false, S{9, 0, false, false, false, true}},  // blinking light red
      {0x70, 16, true, S{-1, -1, false, false, true}},
      {0x01, 16, true, S{-1, -1, false, true}},
      {0x09, 16, true, S{-1, -1, true, true}},
      {0x0F, 16, true, S{-1, -1, true}},
      {0x07, 16, true, S{}},
      {0x1E, 16, true, S{-1, -1, true}},   // colours are dropped
      {0x00, 16, true, S{-1, -1, false, false, false, false, true}},
      {0x70, 0, false, S{-1, -1, false, false, true}},   // no colours: monochrome display
      {0x01, 0, false, S{-1, -1, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalStyle(c.attr, c.colours, c.mono), c.style)
        << "attr " << std::hex << int(c.attr) << " colours " << std::dec << c.colours << " mono " << c.mono;
  }
}

}  // namespace
}  // namespace platform
