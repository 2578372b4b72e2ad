// The time of --check (the proof of a chip against its source) and --test (the example's
// vectors on the chip model) per example, the compile not counted; and the worst case
// found for the proof, side by side with the compile of the same design.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "chipmodel/vectors.h"
#include "support/compile_fixture.h"
#include "prove/prove.h"

namespace {

// Files, compile, chip model and vectors are prepared ahead of the loop, so only runVectors or
// proveChip is timed. The stem picks both the .pld and the .vec file, and each example needs both,
// whichever measurement runs.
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
      // DoNotOptimize keeps the result in use; otherwise the compiler could drop the measured
      // work.
      benchmark::DoNotOptimize(chipmodel::runVectors(*chip, set, "T.vec"));
    } else {
      benchmark::DoNotOptimize(prove::proveChip(*compiled->state, source, *chip));
    }
  }
  // Runs after the timed loop, so the removal is not measured.
  std::filesystem::remove_all(compiled->directory);
}

// The worst case found: 65 products over all 22 signals of a GAL22V10, one equation
// each, every literal written 227 times (a product then fills the compiler's token
// cells): about 1.8 MB of source. The proof's work follows the distinct literals.
std::string worstCase() {
  const int signals[22] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  std::string text = "DEVICE GAL22V10;\n";
  for (const int pin : signals) text += "PIN " + std::to_string(pin) + " = P" + std::to_string(pin) + ";\n";
  // Products per output, 65 in all, each cell within its rows.
  const std::pair<int, int> outputs[] = {{19, 16}, {18, 16}, {20, 14}, {17, 14}, {21, 5}};
  uint32_t random = 12345;
  for (const auto& [pin, products] : outputs) {
    for (int p = 0; p < products; ++p) {
      std::string product;
      bool negated[22];
      for (bool& n : negated) n = ((random = random * 1103515245u + 12345u) >> 16 & 1) != 0;
      for (int repeat = 0; repeat < 227; ++repeat) {
        for (int k = 0; k < 22; ++k) {
          product += product.empty() ? "" : " & ";
          product += (negated[k] ? "!P" : "P") + std::to_string(signals[k]);
        }
      }
      text += "P" + std::to_string(pin) + " = " + product + ";\n";
    }
  }
  return text;
}

void worst(benchmark::State& bench, bool check) {
  const std::string source = worstCase();
  auto compiled = support::compileText(source);
  if (!compiled->outcome.jedecAvailable) {
    bench.SkipWithError("the worst case does not compile");
    return;
  }
  std::string error;
  const auto chip = prove::compiledChip(*compiled->state, &error);
  for (auto _ : bench) {
    if (check) {
      benchmark::DoNotOptimize(prove::proveChip(*compiled->state, source, *chip));
    } else {
      benchmark::DoNotOptimize(support::compileText(source));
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
  benchmark::RegisterBenchmark("worst/compile", [](benchmark::State& s) { worst(s, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("worst/check", [](benchmark::State& s) { worst(s, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
