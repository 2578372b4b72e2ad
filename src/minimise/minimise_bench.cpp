// Speed of the minimisation on the largest functions a cell can hold.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "minimise/minimise.h"

namespace {

using minimise::Cover;

constexpr size_t kWidth = 128;

// `terms` random products over `inputs` signals, each literal present with the given
// chance in percent.
Cover randomSum(int inputs, int terms, int density, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  Cover f;
  for (int t = 0; t < terms; ++t) {
    std::string c(kWidth, '-');
    for (int i = 0; i < inputs; ++i)
      if (percent(random) < density) c[static_cast<size_t>(2 + i)] = percent(random) < 50 ? '0' : '1';
    f.push_back(c);
  }
  return f;
}

// A < B for two numbers of `bits` bits as the translation multiplies it out: for each
// bit, the higher bits equal (each a_j b_j | !a_j !b_j), then !a_i b_i.
Cover lessThan(int bits) {
  Cover f;
  for (int i = bits - 1; i >= 0; --i) {
    const int higher = bits - 1 - i;
    for (unsigned pick = 0; pick < (1U << higher); ++pick) {
      std::string c(kWidth, '-');
      for (int h = 0; h < higher; ++h) {
        const int j = bits - 1 - h;
        const char v = ((pick >> h) & 1U) != 0 ? '1' : '0';
        c[static_cast<size_t>(2 + j)] = v;
        c[static_cast<size_t>(2 + bits + j)] = v;
      }
      c[static_cast<size_t>(2 + i)] = '0';
      c[static_cast<size_t>(2 + bits + i)] = '1';
      f.push_back(c);
    }
  }
  return f;
}

void run(benchmark::State& bench, const Cover& f, int level) {
  size_t terms = 0;
  for (auto _ : bench) {
    minimise::Budget budget;
    Cover m = minimise::minimise(f, 2, budget);
    terms = m.size();
    if (level == 3 && terms > 0) {
      // As a caller choosing the polarity: only a smaller complement is of use.
      const std::optional<Cover> c = minimise::minimiseComplement(f, kWidth, budget, terms - 1);
      if (c && c->size() < terms) terms = c->size();
    }
    benchmark::DoNotOptimize(m);
  }
  bench.SetLabel(std::to_string(f.size()) + " -> " + std::to_string(terms) + " terms");
}

void BM_RandomSum22(benchmark::State& bench) {
  run(bench, randomSum(22, 16, static_cast<int>(bench.range(1)), 1), static_cast<int>(bench.range(0)));
}
BENCHMARK(BM_RandomSum22)->Args({2, 20})->Args({3, 20})->Args({2, 40})->Args({3, 40})->Unit(benchmark::kMillisecond);

// Many small terms over 22 inputs: what a multiplied-out product of sums leaves.
void BM_RandomSum22Wide(benchmark::State& bench) {
  run(bench, randomSum(22, 64, 30, 2), static_cast<int>(bench.range(0)));
}
BENCHMARK(BM_RandomSum22Wide)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_RandomSum12(benchmark::State& bench) {
  run(bench, randomSum(12, 40, 50, 3), static_cast<int>(bench.range(0)));
}
BENCHMARK(BM_RandomSum12)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LessThan(benchmark::State& bench) {
  run(bench, lessThan(static_cast<int>(bench.range(1))), static_cast<int>(bench.range(0)));
}
BENCHMARK(BM_LessThan)->Args({2, 4})->Args({3, 4})->Args({2, 8})->Args({3, 8})->Unit(benchmark::kMillisecond);

// !(A & B & ... ) over 8 inputs as written: 8 terms, its complement 1.
void BM_Polarity(benchmark::State& bench) {
  Cover f;
  for (int i = 0; i < 8; ++i) {
    std::string c(kWidth, '-');
    c[static_cast<size_t>(2 + i)] = '0';
    f.push_back(c);
  }
  run(bench, f, 3);
}
BENCHMARK(BM_Polarity)->Unit(benchmark::kMillisecond);

// The worst design: 24 outputs, each the heaviest function above, at level 3 with
// one allowance for the whole design.
void BM_DesignOfHeavyFunctions(benchmark::State& bench) {
  std::vector<Cover> functions;
  for (unsigned seed = 0; seed < 24; ++seed) functions.push_back(randomSum(22, 64, 30, 100 + seed));
  size_t terms = 0, before = 0;
  for (auto _ : bench) {
    minimise::Budget budget(minimise::Budget::kDesignSteps);
    terms = before = 0;
    for (const Cover& f : functions) {
      const Cover m = minimise::minimise(f, 2, budget);
      size_t best = m.size();
      if (best > 0) {
        const std::optional<Cover> c = minimise::minimiseComplement(f, kWidth, budget, best - 1);
        if (c) best = c->size();
      }
      terms += best;
      before += f.size();
    }
  }
  bench.SetLabel(std::to_string(before) + " -> " + std::to_string(terms) + " terms");
}
BENCHMARK(BM_DesignOfHeavyFunctions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
