// Time of the whole syntax check (three passes and the data base lookup) on a large
// source: 127 declarations and equations of many terms.

#include <benchmark/benchmark.h>

#include <string>

#include "support/syntax_fixture.h"

namespace {

std::string largeSource(int terms) {
  std::string s = "DEVICE GAL20V8;\n";
  for (int pin = 1; pin <= 127; ++pin) s += "PIN " + std::to_string(pin) + " = S" + std::to_string(pin) + ";\n";
  for (int out = 15; out <= 22; ++out) {
    s += "S" + std::to_string(out) + " = ";
    for (int t = 0; t < terms; ++t) {
      if (t > 0) s += " | ";
      s += "(S" + std::to_string(2 + t % 10) + " & !S" + std::to_string(2 + (t + 3) % 10) + ")";
    }
    s += ";\n";
  }
  return s;
}

void BM_SyntaxCheck(benchmark::State& state) {
  const std::string source = largeSource(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    support::TestCompile t(source);
    if (!t.checkSyntax()) {
      state.SkipWithError(t.messages().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_SyntaxCheck)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
