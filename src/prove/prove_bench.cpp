// The time of --check (the proof of a chip against its source) and --test (the example's
// vectors on the chip model) per example, the compile not counted.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "chipmodel/vectors.h"
#include "support/compile_fixture.h"
#include "prove/prove.h"

namespace {

void run(benchmark::State& bench, const std::string& stem, bool vectors) {
  const std::string dir = ARDGAL_EXAMPLES_DIR "/";
  const std::string source = support::readFile(dir + stem + ".pld");
  auto compiled = support::compileText(source);
  std::string error;
  const auto chip = prove::compiledChip(*compiled->state, &error);
  const auto set = chipmodel::parseVectors(support::readFile(dir + stem + ".vec"), "T.vec",
                                           prove::declaredPins(*compiled->state));
  for (auto _ : bench) {
    if (vectors) {
      benchmark::DoNotOptimize(chipmodel::runVectors(*chip, set, "T.vec"));
    } else {
      benchmark::DoNotOptimize(prove::proveChip(*compiled->state, source, *chip));
    }
  }
  std::filesystem::remove_all(compiled->directory);
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* stem : {"addrdec", "busport", "counter", "mux20", "sevenseg", "shift20", "updown22", "voter22",
                           "handshake", "ripple"}) {
    benchmark::RegisterBenchmark((std::string("check/") + stem).c_str(), [stem](benchmark::State& s) { run(s, stem, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("test/") + stem).c_str(), [stem](benchmark::State& s) { run(s, stem, true); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
