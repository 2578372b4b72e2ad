#pragma once
// Finds a screen row that is the row shown before with one cell inserted or deleted
// (a character typed or deleted in insert mode), so that the terminal can move the
// rest of the row itself instead of being sent it again.

#include "platform/terminal/display.h"

namespace platform {

/// How a new row follows from the old one.
struct RowShift {
  enum class Kind { None, Insert, Delete };
  Kind kind = Kind::None;
  /// First cell that differs: where a cell was inserted or deleted.
  int from = 0;
  /// Last cell that differs: for an insert the old cell there moved out of the row's
  /// changed part, for a delete the new cell there came in. Cells after it are alike.
  int to = 0;
};

/// Fewest cells that must move before a shift is used: moving fewer costs less than
/// the shift's own control sequences.
constexpr int kMinShiftedCells = 8;

/// The shift that turns before into now (both count cells long): an insert when the
/// differing span [from, to] of now is the old span moved one cell right, a delete when
/// it is the old span moved one cell left; None otherwise or when fewer than
/// kMinShiftedCells cells would move.
RowShift findRowShift(const Cell* before, const Cell* now, int count);

}  // namespace platform
