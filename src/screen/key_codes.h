#pragma once
// Key codes: an ordinary key is its character code, an extended key 256 + scan code.

#include <cstdint>

namespace screen {

/// One key press: a character 1..255, or 256 + scan code for an extended key; 0 is no key.
using KeyCode = uint16_t;

/// The keys the program names: control characters, then extended keys (256 + scan code).
namespace key {
constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode CtrlEnter = 10;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode F1 = 315, F2 = 316, F3 = 317, F4 = 318, F5 = 319;
constexpr KeyCode F6 = 320, F7 = 321, F8 = 322, F9 = 323, F10 = 324;
constexpr KeyCode Home = 327, Up = 328, PgUp = 329, Left = 331, Right = 333;
constexpr KeyCode End = 335, Down = 336, PgDn = 337, Ins = 338, Del = 339;
constexpr KeyCode ShiftF1 = 340, ShiftF2 = 341, ShiftF3 = 342, ShiftF4 = 343, ShiftF5 = 344;
constexpr KeyCode ShiftF6 = 345, ShiftF7 = 346, ShiftF8 = 347, ShiftF9 = 348, ShiftF10 = 349;
constexpr KeyCode CtrlEnd = 373, CtrlPgDn = 374, CtrlHome = 375, CtrlPgUp = 388;
}  // namespace key

}  // namespace screen
