// Costs of the editor's inner steps on a text near its capacity: the block move of one
// typed character, the redraw of one line and of the whole window, and a search that
// walks the whole text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/edit_buffer.h"

namespace {

using editor::CellGrid;
using editor::EditorState;

std::string nearlyFullText() {
  std::string t;
  while (t.size() < 28600) t += "\tq = a & b | !c & d;  /* term */\n";
  t.resize(28600);
  return t;
}

struct Fixture {
  Fixture() : cells(editor::kWindowRows * editor::kBufferColumns) {
    s.initEditorState();
    s.loadBytes(nearlyFullText());
    grid = CellGrid{cells.data(), editor::kWindowRows, editor::kBufferColumns};
  }
  EditorState s;
  std::vector<platform::Cell> cells;
  CellGrid grid;
};

void BM_TypeAndDeleteAtTextStart(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.s.openGap();
    f.s.at(f.s.cursorIndex) = 'x';
    f.s.drawCursorLine(f.grid);
    f.s.deleteAtCursor();
    benchmark::DoNotOptimize(f.cells.data());
  }
}
BENCHMARK(BM_TypeAndDeleteAtTextStart);

void BM_DrawWholeWindow(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.s.drawWindow(f.grid);
    benchmark::DoNotOptimize(f.cells.data());
  }
}
BENCHMARK(BM_DrawWholeWindow);

void BM_FindMissingText(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.s.find("not in the text"));
}
BENCHMARK(BM_FindMissingText);

void BM_GoToLastLine(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.s.goToTop();
    while (f.s.moveDown() == 0) {
    }
    f.s.keepCursorInView();
    benchmark::DoNotOptimize(f.s.cursorIndex);
  }
}
BENCHMARK(BM_GoToLastLine);

}  // namespace

BENCHMARK_MAIN();
