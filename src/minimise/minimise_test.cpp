// Tests of the two-level minimisation.

#include "minimise/minimise.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace minimise {
namespace {

// The width of a product term of the translation; the tests' signals sit at 2, 3, ...
constexpr size_t kWidth = 128;

// A cube over signals 2.. given as a short pattern: "1-0" is signal 2 true, 4 false.
std::string cube(const std::string& pattern) {
  std::string c(kWidth, '-');
  c.replace(2, pattern.size(), pattern);
  return c;
}

Cover cover(const std::vector<std::string>& patterns) {
  Cover out;
  for (const std::string& p : patterns) out.push_back(p.empty() ? std::string() : cube(p));
  return out;
}

// The function's value for an assignment of signals 2..2+n-1 (bit i = signal 2+i),
// evaluated directly, without the library.
bool evaluate(const Cover& f, unsigned assignment) {
  for (const std::string& c : f) {
    if (c.empty() || c[0] == '\0') continue;
    bool all = true;
    for (size_t pos = 0; pos < c.size() && all; ++pos) {
      if (c[pos] == '-') continue;
      const bool value = pos >= 2 && pos < 34 && ((assignment >> (pos - 2)) & 1U) != 0;
      all = (c[pos] == '1') == value;
    }
    if (all) return true;
  }
  return false;
}

// Whether two covers over the first n signals agree on every assignment.
bool sameTruthTable(const Cover& a, const Cover& b, int n, bool complemented = false) {
  for (unsigned m = 0; m < (1U << n); ++m)
    if (evaluate(a, m) != (evaluate(b, m) != complemented)) return false;
  return true;
}

TEST(MinimiseLevel1, DropsFalseRepeatedAndAbsorbedProductsKeepingOrder) {
  const std::string falseProduct("\0--", 3);
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  };
  const std::vector<Case> cases = {
      {"repeated", {"1-", "-1", "1-"}, {"1-", "-1"}},
      {"absorbed after", {"1-", "11"}, {"1-"}},
      {"absorbed before", {"11", "-0", "1-"}, {"-0", "1-"}},
      {"absorbed twice over", {"111", "11-", "1--"}, {"1--"}},
      {"false product", {"", "1-"}, {"1-"}},
      {"only false products", {"", ""}, {}},
      {"true product", {"10", "--", "0-"}, {"--"}},
      {"nothing to drop", {"10", "01"}, {"10", "01"}},
  };
  for (const Case& c : cases) EXPECT_EQ(minimise(cover(c.in), 1), cover(c.out)) << c.name;
  const Cover withMarker = {falseProduct + std::string(kWidth - 3, '-'), cube("-1")};
  EXPECT_EQ(minimise(withMarker, 1), cover({"-1"}));
  // Level 0 leaves even the false product in place.
  EXPECT_EQ(minimise(withMarker, 0), withMarker);
}

TEST(MinimiseLevel2, SixteenMintermsWithAOneBecomeA) {
  Cover f;
  for (unsigned m = 0; m < 16; ++m) {
    std::string p = "1";
    for (int i = 3; i >= 0; --i) p += ((m >> i) & 1U) != 0 ? '1' : '0';
    f.push_back(cube(p));
  }
  EXPECT_EQ(minimise(f, 1).size(), 16U);
  EXPECT_EQ(minimise(f, 2), cover({"1"}));
  EXPECT_EQ(minimise(f, 3), cover({"1"}));
  EXPECT_EQ(minimiseComplement(f, kWidth), cover({"0"}));
}

TEST(MinimiseLevel2, ParityOfFourStaysEightTermsAtEveryLevel) {
  Cover f;
  for (unsigned m = 0; m < 16; ++m) {
    if (__builtin_popcount(m) % 2 == 0) continue;
    std::string p;
    for (int i = 0; i < 4; ++i) p += ((m >> i) & 1U) != 0 ? '1' : '0';
    f.push_back(cube(p));
  }
  for (int level = 0; level <= 3; ++level) EXPECT_EQ(minimise(f, level), f) << "level " << level;
  const std::optional<Cover> c = minimiseComplement(f, kWidth);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->size(), 8U);
  EXPECT_TRUE(sameTruthTable(*c, f, 4, true));
  // A caller that wants fewer terms than f gets nothing.
  Budget budget;
  EXPECT_EQ(minimiseComplement(f, kWidth, budget, 7), std::nullopt);
}

TEST(MinimiseLevel2, ReachesKnownMinimumCovers) {
  struct Case {
    const char* name;
    std::vector<std::string> in;
    size_t minimum;
  };
  const std::vector<Case> cases = {
      {"adjacent pair", {"10", "11"}, 1},
      {"consensus term", {"11-", "0-1", "-11"}, 2},
      // Every prime is of the same size and none is essential: the heuristic can
      // stop at 4, the minimum is 3.
      {"cyclic", {"000", "001", "010", "101", "110", "111"}, 3},
      {"full adder carry", {"110", "101", "011", "111"}, 3},
      {"a variable against its complement", {"1-", "0-"}, 1},
      // Here expand / reduce ends at 5; the exact cover finds 4.
      {"seven minterms", {"0100", "1100", "0010", "0110", "0001", "0011", "1111"}, 4},
  };
  for (const Case& c : cases) {
    const Cover f = cover(c.in);
    const Cover m = minimise(f, 2);
    EXPECT_EQ(m.size(), c.minimum) << c.name;
    EXPECT_TRUE(sameTruthTable(m, f, 4)) << c.name;
  }
}

TEST(MinimiseLevel2, KeepsLevelOneWhenNothingIsGained) {
  const Cover f = cover({"1-0", "01-", "-01"});
  EXPECT_EQ(minimise(f, 2), minimise(f, 1));
}

// Random sums of products over n signals, the literals of each term drawn at random.
Cover randomFunction(std::mt19937& random, int n, int terms, int density) {
  Cover f;
  std::uniform_int_distribution<int> percent(0, 99);
  for (int t = 0; t < terms; ++t) {
    std::string p;
    for (int i = 0; i < n; ++i) p += percent(random) < density ? (percent(random) < 50 ? '0' : '1') : '-';
    f.push_back(cube(p));
  }
  // A repeated and an absorbed term, so level 1 has something to do.
  if (terms > 2) {
    f.push_back(f[1]);
    std::string narrower = f[0];
    for (size_t i = 2; i < narrower.size() && i < static_cast<size_t>(n) + 2; ++i)
      if (narrower[i] == '-') {
        narrower[i] = '1';
        break;
      }
    f.push_back(narrower);
  }
  return f;
}

TEST(MinimiseRandom, EveryLevelComputesTheFunctionAndNeverGrows) {
  std::mt19937 random(14);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 11;  // up to 12 inputs: checked on the whole truth table
    const int terms = 1 + (trial * 7) % 24;
    const Cover f = randomFunction(random, n, terms, 30 + trial % 50);
    const Cover l1 = minimise(f, 1), l2 = minimise(f, 2), l3 = minimise(f, 3);
    ASSERT_TRUE(sameTruthTable(l1, f, n)) << "trial " << trial;
    ASSERT_TRUE(sameTruthTable(l2, f, n)) << "trial " << trial;
    ASSERT_TRUE(sameTruthTable(l3, f, n)) << "trial " << trial;
    EXPECT_EQ(equivalent(l2, f), std::optional<bool>(true));
    EXPECT_LE(l1.size(), f.size());
    EXPECT_LE(l2.size(), l1.size());
    EXPECT_LE(l3.size(), l2.size());
    const std::optional<Cover> c = minimiseComplement(f, kWidth);
    ASSERT_TRUE(c.has_value()) << "trial " << trial;
    ASSERT_TRUE(sameTruthTable(*c, f, n, true)) << "trial " << trial;
    Budget budget;
    EXPECT_EQ(complementOf(*c, f, budget), std::optional<bool>(true));
    // Deterministic: the same input gives the same text.
    EXPECT_EQ(minimise(f, 2), l2);
  }
}

TEST(MinimiseRandom, WideFunctionsStayEqualAndNeverGrow) {
  std::mt19937 random(22);
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 16 + trial % 29;  // 16..44 inputs
    const Cover f = randomFunction(random, n, 4 + trial % 20, 10 + trial % 15);
    const Cover l1 = minimise(f, 1), l2 = minimise(f, 2);
    EXPECT_EQ(equivalent(l1, f), std::optional<bool>(true)) << "trial " << trial;
    EXPECT_EQ(equivalent(l2, f), std::optional<bool>(true)) << "trial " << trial;
    EXPECT_LE(l2.size(), l1.size());
    // A wrong cover is told apart: drop a term that level 2 kept.
    if (l2.size() > 1) {
      const Cover fewer(l2.begin() + 1, l2.end());
      EXPECT_EQ(equivalent(fewer, f), std::optional<bool>(false)) << "trial " << trial;
    }
  }
}

TEST(MinimiseBudget, AnExhaustedBudgetKeepsLevelOne) {
  std::mt19937 random(5);
  const Cover f = randomFunction(random, 10, 20, 50);
  Budget none(0);
  EXPECT_EQ(minimise(f, 2, none), minimise(f, 1));
  Budget none2(0);
  EXPECT_EQ(minimiseComplement(f, kWidth, none2), std::nullopt);
  for (long steps : {1000L, 30000L, 1000000L}) {
    Budget some(steps);
    const Cover m = minimise(f, 2, some);
    EXPECT_TRUE(sameTruthTable(m, f, 10)) << steps;
    EXPECT_LE(m.size(), minimise(f, 1).size());
  }
}

TEST(MinimiseInput, MalformedCoversAreLeftAlone) {
  const Cover badCharacter = {cube("1x"), cube("11")};
  const Cover unequalWidth = {cube("1"), "1-"};
  for (const Cover& bad : {badCharacter, unequalWidth}) {
    EXPECT_EQ(minimise(bad, 2), bad);
    EXPECT_EQ(minimiseComplement(bad, kWidth), std::nullopt);
    EXPECT_EQ(equivalent(bad, bad), std::nullopt);
  }
  EXPECT_EQ(equivalent(cover({"1"}), {"1-"}), std::nullopt);
}

TEST(MinimiseComplement, ConstantFunctions) {
  EXPECT_EQ(minimiseComplement({}, 4), Cover({"----"}));
  EXPECT_EQ(minimiseComplement({"----"}, 4), Cover());
  EXPECT_EQ(minimiseComplement({"1---", "0---"}, 4), Cover());
  EXPECT_EQ(equivalent({}, {""}), std::optional<bool>(true));
  EXPECT_EQ(equivalent({"1---", "0---"}, {"----"}), std::optional<bool>(true));
}

}  // namespace
}  // namespace minimise
