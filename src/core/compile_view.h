#pragma once
// What the compile stages show while they work (status texts, the equation
// being translated, data base messages). The interactive program shows them in
// its work window; the batch compiler and the tests use other views.

#include <string>
#include <string_view>

namespace core {

/// Where the compile stages show what they are doing.
class CompileView {
 public:
  virtual ~CompileView() = default;
  /// Writes text at (row, column) inside the work window.
  virtual void printAt(int row, int column, std::string_view text) = 0;
  /// Writes text at the work window's cursor; "\r" returns to column 0 of the row.
  virtual void printAtCursor(std::string_view text) = 0;
  /// Waits for one key press (screen only; other views return at once).
  virtual void waitForKey() {}
};

/// A view that shows nothing.
class NullView : public CompileView {
 public:
  void printAt(int, int, std::string_view) override {}
  void printAtCursor(std::string_view) override {}
};

/// A view that keeps a transcript of what was shown, for tests and the batch's -v.
class RecordingView : public CompileView {
 public:
  void printAt(int row, int column, std::string_view text) override {
    transcript += "@" + std::to_string(row) + "," + std::to_string(column) + ":" + std::string(text) + "\n";
  }
  void printAtCursor(std::string_view text) override { transcript += "+" + std::string(text) + "\n"; }
  void waitForKey() override { ++keyWaits; }
  /// Every text shown, one line each: "@row,column:text" or "+text".
  std::string transcript;
  /// How often waitForKey was called.
  int keyWaits = 0;
};

}  // namespace core
