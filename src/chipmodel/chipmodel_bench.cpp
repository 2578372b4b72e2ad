// How long the chip model takes to go through every input combination of an output:
// the work of a fuse-map check.

#include <benchmark/benchmark.h>

#include <string>

#include "chipmodel/chip.h"

namespace {

// A 22V10 whose largest cell (pin 19, 16 rows) reads all 22 array inputs: the worst
// case of an exhaustive check (2^22 combinations).
chipmodel::Chip worstCase() {
  std::string fuses(5892, '0');
  for (int k = 0; k < 10; ++k) fuses[static_cast<size_t>(5809 + 2 * k)] = '1';  // all combinational
  for (int row = 49; row <= 65; ++row) {
    const size_t start = static_cast<size_t>(row) * 44;
    fuses.replace(start, 44, 44, '1');
    for (int c = 0; c < 44; c += 2) {
      if ((c / 2 + row) % 3 != 0) fuses[start + static_cast<size_t>(c) + static_cast<size_t>(row % 2)] = '0';
    }
  }
  fuses.replace(49 * 44, 44, 44, '1');  // enable
  return *chipmodel::Chip::fromFuses(chipmodel::DeviceKind::Gal22V10, fuses, nullptr);
}

void BM_ExhaustiveOutput22Inputs(benchmark::State& state) {
  const chipmodel::Chip chip = worstCase();
  const std::vector<int> inputs = chip.pinsRead(19, chipmodel::Chip::Function::Value);
  const uint64_t words = (uint64_t{1} << inputs.size()) / 64;
  for (auto _ : state) {
    chipmodel::Word ones = 0;
    for (uint64_t w = 0; w < words; ++w) {
      chipmodel::PinWords in{};
      for (size_t v = 0; v < inputs.size(); ++v) in[static_cast<size_t>(inputs[v])] = chipmodel::enumerationWord(static_cast<int>(v), w);
      ones ^= chip.evaluateArray(in).value[19];
    }
    benchmark::DoNotOptimize(ones);
  }
  state.counters["inputs"] = static_cast<double>(inputs.size());
}
BENCHMARK(BM_ExhaustiveOutput22Inputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
