// Speed of the multiply-out and of whole compiles of the examples.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "support/compile_fixture.h"
#include "frontend/tokenizer.h"
#include "translate/translate.h"

namespace {

using core::CompileState;

// Fills the cells with a right-hand side of literals (signal numbers), And, Or and groups.
class Cells {
 public:
  void literal(int s) { cells_.push_back(static_cast<int16_t>(s)); }
  void op(int16_t code) { cells_.push_back(code); }
  void load(CompileState& state) const {
    state.tokens()[0] = frontend::Assign;
    for (size_t i = 0; i < cells_.size(); ++i) state.tokens()[i + 1] = cells_[i];
    state.tokens()[cells_.size() + 1] = frontend::EndOfStatement;
  }

 private:
  std::vector<int16_t> cells_;
};

void runTranslation(benchmark::State& bench, const Cells& cells, int expectedError) {
  auto state = std::make_unique<CompileState>();
  state->messageStream.openMemory();
  for (auto _ : bench) {
    cells.load(*state);
    core::ProductTerm* terms = nullptr;
    const int error = translate::translateBuffer(*state, true, terms);
    if (error != expectedError) bench.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(terms);
    core::releaseTermList(terms);
  }
}

// (S1 | S2) & (S3 | S4) & ... : 2^pairs terms.
void BM_MultiplyOutPairs(benchmark::State& bench) {
  Cells cells;
  const int pairs = static_cast<int>(bench.range(0));
  for (int i = 0; i < pairs; ++i) {
    if (i > 0) cells.op(frontend::And);
    cells.op(frontend::OpenParen);
    cells.literal(2 * i + 1);
    cells.op(frontend::Or);
    cells.literal(2 * i + 2);
    cells.op(frontend::CloseParen);
  }
  runTranslation(bench, cells, pairs <= 12 ? 0 : translate::kErrorTooManyTerms);
  bench.SetLabel(std::to_string(1 << pairs) + " terms");
}
BENCHMARK(BM_MultiplyOutPairs)->Arg(6)->Arg(10)->Arg(12)->Arg(13)->Unit(benchmark::kMillisecond);

// (A | A | ...) & (!A | !A | ...): every pair is a contradiction, the largest product a
// right-hand side of 9999 cells can ask for.
void BM_MultiplyOutContradictions(benchmark::State& bench) {
  Cells cells;
  const int n = 2000;
  for (int sign : {1, -1}) {
    if (sign < 0) cells.op(frontend::And);
    cells.op(frontend::OpenParen);
    for (int i = 0; i < n; ++i) {
      if (i > 0) cells.op(frontend::Or);
      cells.literal(sign * 2);
    }
    cells.op(frontend::CloseParen);
  }
  runTranslation(bench, cells, 0);
  bench.SetLabel("4000000 merges");
}
BENCHMARK(BM_MultiplyOutContradictions)->Unit(benchmark::kMillisecond);

std::vector<std::string> exampleSources() {
  std::vector<std::string> sources;
  const std::string directory = ARDGAL_EXAMPLES_DIR;
  for (const std::string& name : support::filesWithExtension(directory, ".pld"))
    sources.push_back(support::readFile(directory + "/" + name));
  return sources;
}

// Every example from the source to the assembled fuse map, files included.
void BM_CompileExamples(benchmark::State& bench) {
  const std::vector<std::string> sources = exampleSources();
  auto run = support::compileText(sources.empty() ? "" : sources.front());
  for (auto _ : bench) {
    for (const std::string& source : sources) {
      support::recompile(*run, source);
      if (!run->outcome.jedecAvailable) bench.SkipWithError("an example did not compile");
    }
  }
  bench.SetLabel(std::to_string(sources.size()) + " examples");
}
BENCHMARK(BM_CompileExamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
