/*
 * Recounts the cursor's line, column and window row from the text and returns at the first
 * mismatch with the stored values. Range checks come first because later checks index the text
 * with those values.
 */
#pragma once
// Test helper: the invariants the EditorState keeps between key presses.

#include <string>

#include "editor/edit_buffer.h"

namespace editor {

/// An empty string when every invariant holds, else what is broken.
inline std::string checkInvariants(const EditorState& s) {
  const uint8_t* t = s.text.get();
  if (t == nullptr) return "no text block";
  if (s.textLength < 0 || s.textLength > s.capacity) return "textLength out of range";
  if (t[s.textLength] != kEndOfTextMark) return "no end-of-text mark at textEnd";
  if (s.cursorIndex < 0 || s.cursorIndex > s.textLength) return "cursor outside the text";
  if (s.topIndex < 0 || s.topIndex > s.cursorIndex) return "top after the cursor";
  if (s.topIndex > 0 && t[s.topIndex - 1] != kLineEnd) return "top not at a line start";
  int lines = 0, column = 0, topLine = 0;
  // Lines and columns count from 0; every byte before the cursor except a line end adds one
  // column.
  for (int i = 0; i < s.cursorIndex; ++i) {
    if (t[i] == kEndOfTextMark) return "cursor behind the first 26";
    if (i == s.topIndex) topLine = lines;
    if (t[i] == kLineEnd) {
      ++lines;
      column = 0;
    } else {
      ++column;
    }
  }
  // The loop stops before cursorIndex, so it never meets a top equal to the cursor. With one line
  // end before both, topLine becomes 1 and the expected row is 1 - 1 = 0.
  if (s.topIndex == s.cursorIndex) topLine = lines;
  if (s.cursorLine != lines) return "cursorLine " + std::to_string(s.cursorLine) + " != " + std::to_string(lines);
  if (s.cursorColumn != column)
    return "cursorColumn " + std::to_string(s.cursorColumn) + " != " + std::to_string(column);
  if (s.cursorRow != lines - topLine) return "cursorRow does not match top";
  if (s.cursorRow < 0 || s.cursorRow >= kWindowRows) return "cursorRow outside the window";
  return {};
}

}  // namespace editor
