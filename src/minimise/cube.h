#pragma once
// Cube algebra over at most 128 variables, two bits a variable: a cube allows the
// value 0 of a variable when its bit in `zero` is set and the value 1 when its bit
// in `one` is set ('-' allows both). A cube that allows neither value of some
// variable is empty.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "minimise/minimise.h"

namespace minimise::detail {

constexpr int kMaxVariables = 128;

/// Thrown when the work budget runs out; caught at the library's entry points.
struct OutOfBudget {};

inline void charge(Budget& budget, long steps) {
  if (!budget.spend(steps)) throw OutOfBudget{};
}

struct Cube {
  uint64_t zero[2] = {0, 0};
  uint64_t one[2] = {0, 0};
  bool operator==(const Cube&) const = default;
  auto operator<=>(const Cube&) const = default;
};

using Cubes = std::vector<Cube>;

/// The variables a cover works on: 0..count-1.
struct Space {
  int count = 0;
  uint64_t mask[2] = {0, 0};

  explicit Space(int variables);

  Cube universe() const {
    Cube c;
    for (int w = 0; w < 2; ++w) c.zero[w] = c.one[w] = mask[w];
    return c;
  }
  bool empty(const Cube& c) const {
    for (int w = 0; w < 2; ++w)
      if (((c.zero[w] | c.one[w]) & mask[w]) != mask[w]) return true;
    return false;
  }
  bool universal(const Cube& c) const {
    for (int w = 0; w < 2; ++w)
      if ((c.zero[w] & c.one[w] & mask[w]) != mask[w]) return false;
    return true;
  }
  int literals(const Cube& c) const;
  /// Number of variables where a and b allow no common value.
  int distance(const Cube& a, const Cube& b) const;
  /// c restricted to the cube p (p's variables made free); false when c and p do not meet.
  bool cofactor(const Cube& c, const Cube& p, Cube& out) const;
};

inline bool contains(const Cube& big, const Cube& small) {
  for (int w = 0; w < 2; ++w)
    if ((small.zero[w] & ~big.zero[w]) != 0 || (small.one[w] & ~big.one[w]) != 0) return false;
  return true;
}

inline Cube intersect(const Cube& a, const Cube& b) {
  Cube c;
  for (int w = 0; w < 2; ++w) {
    c.zero[w] = a.zero[w] & b.zero[w];
    c.one[w] = a.one[w] & b.one[w];
  }
  return c;
}

inline bool bit(const uint64_t* words, int v) { return ((words[v >> 6] >> (v & 63)) & 1U) != 0; }
inline void setBit(uint64_t* words, int v) { words[v >> 6] |= uint64_t{1} << (v & 63); }
inline void clearBit(uint64_t* words, int v) { words[v >> 6] &= ~(uint64_t{1} << (v & 63)); }

/// Cube with variable v made free.
inline Cube raise(Cube c, int v) {
  setBit(c.zero, v);
  setBit(c.one, v);
  return c;
}
/// Cube with variable v fixed to a value (0 or 1).
inline Cube fix(Cube c, int v, int value) {
  if (value != 0) clearBit(c.zero, v); else clearBit(c.one, v);
  return c;
}

/// The cubes of f that meet p, restricted to p (the cofactor f_p).
Cubes cofactor(const Space& space, const Cubes& f, const Cube& p);
/// Whether the cover is the constant true.
bool tautology(const Space& space, const Cubes& f, Budget& budget);
/// Whether the cube lies inside the cover.
bool covered(const Space& space, const Cube& c, const Cubes& f, Budget& budget);
/// A cover of the complement, free of cubes contained in another; gives up (as if
/// the budget had run out) when a partial result holds more than `cap` cubes.
Cubes complement(const Space& space, const Cubes& f, Budget& budget, size_t cap = SIZE_MAX);
/// Drops cubes contained in another (the first of equal cubes stays), keeping order.
Cubes absorb(const Cubes& f, Budget& budget);
/// Smallest cube containing every cube of f (f not empty).
Cube supercube(const Cubes& f);

}  // namespace minimise::detail
