// Cube algebra: the operations on cubes and covers that the minimisation is built from.

#include "minimise/cube.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace minimise::detail {

Space::Space(int variables) : count(variables) {
  for (int v = 0; v < variables && v < kMaxVariables; ++v) setBit(mask, v);
}

int Space::literals(const Cube& c) const {
  int n = 0;
  for (int w = 0; w < 2; ++w) n += std::popcount(mask[w] & ~(c.zero[w] & c.one[w]));
  return n;
}

int Space::distance(const Cube& a, const Cube& b) const {
  int n = 0;
  for (int w = 0; w < 2; ++w) n += std::popcount(mask[w] & ~((a.zero[w] & b.zero[w]) | (a.one[w] & b.one[w])));
  return n;
}

bool Space::cofactor(const Cube& c, const Cube& p, Cube& out) const {
  if (distance(c, p) != 0) return false;
  for (int w = 0; w < 2; ++w) {
    out.zero[w] = c.zero[w] | (mask[w] & ~p.zero[w]);
    out.one[w] = c.one[w] | (mask[w] & ~p.one[w]);
  }
  return true;
}

Cubes cofactor(const Space& space, const Cubes& f, const Cube& p) {
  Cubes out;
  out.reserve(f.size());
  Cube c;
  for (const Cube& x : f)
    if (space.cofactor(x, p, c)) out.push_back(c);
  return out;
}

namespace {

// Literal counts per variable: how many cubes need the value 0 and how many 1.
struct Polarities {
  uint64_t has0[2] = {0, 0};
  uint64_t has1[2] = {0, 0};
};

Polarities polarities(const Space& space, const Cubes& f) {
  Polarities p;
  for (const Cube& c : f)
    for (int w = 0; w < 2; ++w) {
      p.has0[w] |= c.zero[w] & ~c.one[w] & space.mask[w];
      p.has1[w] |= c.one[w] & ~c.zero[w] & space.mask[w];
    }
  return p;
}

// The variable to split on: the one with the most literals, among the binate
// variables when there are any; -1 when no cube has a literal.
int splitVariable(const Space& space, const Cubes& f) {
  const Polarities p = polarities(space, f);
  bool anyBinate = false;
  for (int w = 0; w < 2; ++w) anyBinate = anyBinate || (p.has0[w] & p.has1[w]) != 0;
  int best = -1;
  long bestCount = 0;
  for (int v = 0; v < space.count; ++v) {
    if (anyBinate ? !(bit(p.has0, v) && bit(p.has1, v)) : !(bit(p.has0, v) || bit(p.has1, v))) continue;
    long n = 0;
    for (const Cube& c : f) n += (bit(c.zero, v) && bit(c.one, v)) ? 0 : 1;
    if (n > bestCount) {
      best = v;
      bestCount = n;
    }
  }
  return best;
}

}  // namespace

bool tautology(const Space& space, const Cubes& input, Budget& budget) {
  Cubes f = input;
  for (;;) {
    charge(budget, static_cast<long>(f.size()) + 1);
    if (f.empty()) return false;
    double volume = 0;
    for (const Cube& c : f) {
      if (space.universal(c)) return true;
      volume += std::ldexp(1.0, -space.literals(c));
    }
    // The cubes cannot fill the space when their volumes add up to less than it
    // (the margin is far above the rounding of a few thousand powers of two).
    if (volume < 1.0 - 1e-9) return false;
    // A variable with literals of one polarity only: the cover is a tautology iff
    // it is one with that variable at its other value, where those cubes vanish.
    const Polarities p = polarities(space, f);
    uint64_t unate[2];
    bool anyUnate = false;
    for (int w = 0; w < 2; ++w) {
      unate[w] = p.has0[w] ^ p.has1[w];
      anyUnate = anyUnate || unate[w] != 0;
    }
    if (!anyUnate) break;
    Cubes kept;
    for (const Cube& c : f) {
      bool keep = true;
      for (int w = 0; w < 2; ++w) keep = keep && (unate[w] & ~(c.zero[w] & c.one[w])) == 0;
      if (keep) kept.push_back(c);
    }
    f.swap(kept);
  }
  const int v = splitVariable(space, f);
  const Cube universe = space.universe();
  return tautology(space, cofactor(space, f, fix(universe, v, 1)), budget) &&
         tautology(space, cofactor(space, f, fix(universe, v, 0)), budget);
}

bool covered(const Space& space, const Cube& c, const Cubes& f, Budget& budget) {
  return tautology(space, cofactor(space, f, c), budget);
}

Cubes absorb(const Cubes& f, Budget& budget) {
  charge(budget, static_cast<long>(f.size()) * static_cast<long>(f.size()) / 4 + 1);
  Cubes out;
  for (size_t i = 0; i < f.size(); ++i) {
    bool absorbed = false;
    for (size_t j = 0; j < f.size() && !absorbed; ++j)
      absorbed = j != i && contains(f[j], f[i]) && (j < i || f[j] != f[i]);
    if (!absorbed) out.push_back(f[i]);
  }
  return out;
}

Cube supercube(const Cubes& f) {
  Cube s;
  for (const Cube& c : f)
    for (int w = 0; w < 2; ++w) {
      s.zero[w] |= c.zero[w];
      s.one[w] |= c.one[w];
    }
  return s;
}

Cubes complement(const Space& space, const Cubes& f, Budget& budget, size_t cap) {
  charge(budget, static_cast<long>(f.size()) + 1);
  const Cube universe = space.universe();
  if (f.empty()) return {universe};
  for (const Cube& c : f)
    if (space.universal(c)) return {};
  if (f.size() == 1) {
    // De Morgan: one cube per literal, with the literal's other value.
    Cubes out;
    for (int v = 0; v < space.count; ++v) {
      const bool z = bit(f[0].zero, v), o = bit(f[0].one, v);
      if (z != o) out.push_back(fix(universe, v, z ? 1 : 0));
    }
    return out;
  }
  const int v = splitVariable(space, f);
  const Cubes high = complement(space, cofactor(space, f, fix(universe, v, 1)), budget, cap);
  const Cubes low = complement(space, cofactor(space, f, fix(universe, v, 0)), budget, cap);
  charge(budget, static_cast<long>(high.size() + low.size()) * 4 + 1);
  // A cube in both halves does not depend on v.
  Cubes sortedLow = low;
  std::sort(sortedLow.begin(), sortedLow.end());
  Cubes sortedHigh = high;
  std::sort(sortedHigh.begin(), sortedHigh.end());
  Cubes out;
  for (const Cube& c : high)
    out.push_back(std::binary_search(sortedLow.begin(), sortedLow.end(), c) ? c : fix(c, v, 1));
  for (const Cube& c : low)
    if (!std::binary_search(sortedHigh.begin(), sortedHigh.end(), c)) out.push_back(fix(c, v, 0));
  Cubes result = absorb(out, budget);
  if (result.size() > cap) throw OutOfBudget{};
  return result;
}

}  // namespace minimise::detail
