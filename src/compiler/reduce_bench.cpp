// Whole compiles at -O2 and -O3: the examples, and the largest functions each chip holds
// (every output's rows filled from all the inputs and feedbacks it can read, 22 on the
// GAL22V10), written with redundant products so that the minimiser has work. No design
// may take more than a second; the design allowance of the minimiser bounds it.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/compile_fixture.h"

namespace {

using support::compileText;
using support::recompile;

void compileAtLevel(benchmark::State& bench, const std::string& source, int level) {
  auto run = compileText(source);
  run->state->reduceLevel = level;
  for (auto _ : bench) {
    recompile(*run, source);
    benchmark::DoNotOptimize(run->outcome.jedecAvailable);
  }
  int terms = 0;
  for (const core::OutputSum& s : run->state->outputSums) terms += s.terms;
  bench.counters["terms"] = terms;
  bench.counters["fits"] = run->outcome.jedecAvailable ? 1 : 0;
  std::filesystem::remove_all(run->directory);
}

struct Chip {
  const char* name;
  std::vector<int> inputs;
  std::vector<std::pair<int, int>> cells;  // pin, rows for OR terms
};

// Every cell written with `extra` products beyond its rows, over all the signals it can read.
std::string widestDesign(const Chip& chip, int extra, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = std::string("DEVICE ") + chip.name + ";\n";
  std::vector<std::string> names;
  for (const int pin : chip.inputs) {
    names.push_back("I" + std::to_string(pin));
    text += "PIN " + std::to_string(pin) + " = " + names.back() + ";\n";
  }
  for (const auto& [pin, rows] : chip.cells) {
    names.push_back("O" + std::to_string(pin));
    text += "PIN " + std::to_string(pin) + " = " + names.back() + ";\n";
  }
  for (const auto& [pin, rows] : chip.cells) {
    std::vector<std::string> products;
    for (int t = 0; t < rows + extra; ++t) {
      std::string p;
      for (const std::string& n : names) {
        if (n == "O" + std::to_string(pin) || random() % 3 != 0) continue;
        p += (p.empty() ? "" : " & ") + std::string(random() % 2 ? "!" : "") + n;
      }
      if (!products.empty() && random() % 3 == 0) p = products[random() % products.size()] + " & " + names[random() % names.size()];
      products.push_back(p.empty() ? names.front() : p);
    }
    std::string sum;
    for (const std::string& p : products) sum += (sum.empty() ? "" : " | ") + p;
    text += "O" + std::to_string(pin) + " = " + sum + ";\n";
  }
  return text;
}

const Chip kChips[] = {
    // Complex mode: pins 12 and 19 are outputs without feedback, 13-18 are read back.
    {"GAL16V8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, {{19, 7}, {18, 7}, {17, 7}, {16, 7}, {15, 7}, {14, 7}, {13, 7}, {12, 7}}},
    {"GAL20V8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 23}, {{22, 7}, {21, 7}, {20, 7}, {19, 7}, {18, 7}, {17, 7}, {16, 7}, {15, 7}}},
    {"GAL22V10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {{23, 8}, {22, 10}, {21, 12}, {20, 14}, {19, 16}, {18, 16}, {17, 14}, {16, 12}, {15, 10}, {14, 8}}},
};

void registerAll() {
  const std::vector<std::string> names = support::filesWithExtension(ARDGAL_EXAMPLES_DIR, ".pld");
  for (const int level : {0, 2, 3}) {
    for (const std::string& name : names) {
      const std::string source = support::readFile(std::string(ARDGAL_EXAMPLES_DIR) + "/" + name);
      benchmark::RegisterBenchmark(("example/" + name + "/O" + std::to_string(level)).c_str(),
                                   [source, level](benchmark::State& s) { compileAtLevel(s, source, level); })
          ->Unit(benchmark::kMillisecond);
    }
    for (const Chip& chip : kChips) {
      for (const int extra : {4, 40}) {
        const std::string source = widestDesign(chip, extra, 14);
        benchmark::RegisterBenchmark(
            (std::string("widest/") + chip.name + "/+" + std::to_string(extra) + "/O" + std::to_string(level)).c_str(),
            [source, level](benchmark::State& s) { compileAtLevel(s, source, level); })
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
