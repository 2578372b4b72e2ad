// The memory display and the scripted keyboard that the tests draw on and type with.

#include "support/terminal_doubles.h"

#include <cstdio>
#include <cstdlib>

namespace support {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;

MemoryDisplay::MemoryDisplay() = default;

// Clips cell by cell, so a run from column -2 shows its third cell at column 0, and cellsWritten_
// counts just the cells stored.
void MemoryDisplay::putCells(int row, int column, const Cell* cells, int count) {
  if (row < 0 || row >= kScreenRows) return;
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    if (c < 0 || c >= kScreenColumns) continue;
    cells_[row][c] = cells[i];
    ++cellsWritten_;
  }
}

void MemoryDisplay::getCells(int row, int column, Cell* cells, int count) const {
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    // Positions off the screen yield a default Cell, so all count entries get filled.
    cells[i] = (row >= 0 && row < kScreenRows && c >= 0 && c < kScreenColumns) ? cells_[row][c] : Cell{};
  }
}

void MemoryDisplay::placeCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

std::string MemoryDisplay::rowText(int row, int from, int length) const {
  std::string text;
  if (row < 0 || row >= kScreenRows) return text;
  for (int c = from; c < from + length && c < kScreenColumns; ++c) {
    if (c >= 0) text += static_cast<char>(cells_[row][c].ch);
  }
  return text;
}

bool MemoryDisplay::hasTextAt(int row, int column, const std::string& text) const {
  // Text running past the right edge never matches, because rowText returns a shorter string.
  return rowText(row, column, static_cast<int>(text.size())) == text;
}

void ScriptedKeyboard::push(uint16_t key, uint8_t flags) { steps_.push_back({key, flags, 0}); }

void ScriptedKeyboard::pushIdle(int polls) {
  // A step with idle 0 counts as a key press, so a pause of 0 or fewer polls must not be queued.
  if (polls > 0) steps_.push_back({0, flags_, polls});
}

bool ScriptedKeyboard::keyAvailable() {
  if (!steps_.empty() && steps_.front().idle > 0) {
    // After pushIdle(2), two calls answer false; the second removes the step, so the third sees
    // what follows.
    if (--steps_.front().idle == 0) steps_.pop_front();
    ++idlePolls_;
    return false;
  }
  return true;  // a key, or the Esc that ends a used-up script
}

// Drops pending pauses without counting them in idlePolls_.
uint16_t ScriptedKeyboard::readKey() {
  while (!steps_.empty() && steps_.front().idle > 0) steps_.pop_front();
  if (steps_.empty()) {
    // The first 10000 reads past the end return Esc; the next one aborts.
    if (++overruns_ > 10000) {
      std::fprintf(stderr, "ScriptedKeyboard: script used up, the program keeps reading keys\n");
      std::abort();
    }
    return 27;
  }
  const uint16_t key = steps_.front().key;
  steps_.pop_front();
  return key;
}

uint8_t ScriptedKeyboard::shiftFlags() {
  // Pauses are skipped, so the next key's flags already show during the pause before it. A key
  // pushed without flags reports 0, not flags_.
  for (const Step& s : steps_) {
    if (s.idle == 0) return s.flags;
  }
  return flags_;
}

int ScriptedKeyboard::pending() const {
  int n = 0;
  for (const Step& s : steps_) n += s.idle == 0;
  return n;
}

}  // namespace support
