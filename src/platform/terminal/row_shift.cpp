// Detection of a row that moved by one cell; see row_shift.h.

#include "platform/terminal/row_shift.h"

#include <algorithm>

namespace platform {

// Trims the equal cells off both ends of the rows, then compares what is left against itself
// offset by one cell.
RowShift findRowShift(const Cell* before, const Cell* now, int count) {
  RowShift shift;
  int from = 0;
  while (from < count && before[from] == now[from]) ++from;
  int to = count - 1;
  while (to > from && before[to] == now[to]) --to;
  // Identical or empty rows also end here, with from equal to count.
  if (from >= count || to - from < kMinShiftedCells) return shift;
  shift.from = from;
  shift.to = to;
  // Leaves out now[from], the new cell, and before[to], the one pushed out.
  if (std::equal(before + from, before + to, now + from + 1)) {
    shift.kind = RowShift::Kind::Insert;
  } else if (std::equal(before + from + 1, before + to + 1, now + from)) {
    shift.kind = RowShift::Kind::Delete;
  }
  return shift;
}

}  // namespace platform
