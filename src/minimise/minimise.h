#pragma once
// Two-level minimisation of sums of products.
//
// A cube is a string of '0', '1' and '-' over signal positions: '1' the true
// literal, '0' the complemented one, '-' the signal is not in the product. A
// cover (a list of cubes) is their sum. An empty string, or one whose first
// character is NUL, is a product that contains a signal and its complement
// (the constant false). Every cube of a cover has the same width.
//
// Every result is checked equal to the function it came from before it is
// returned; a result that cannot be checked within the work budget is not used.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace minimise {

using Cover = std::vector<std::string>;

/// Work allowance of a minimisation, in steps of roughly one cube operation. One
/// allowance may be shared by all functions of a design to bound the whole design:
/// a function that finds it spent keeps its cheaper result.
class Budget {
 public:
  /// One function: at most about a quarter of a second on a current PC.
  static constexpr long kDefaultSteps = 20'000'000;
  /// A whole design, shared by its functions: well under a second.
  static constexpr long kDesignSteps = 60'000'000;

  explicit Budget(long steps = kDefaultSteps) : left_(steps > 0 ? steps : 0) {}
  /// Takes steps from the allowance; false (and the allowance spent) when it is short.
  bool spend(long steps) {
    if (steps > left_) {
      left_ = 0;
      return false;
    }
    left_ -= steps;
    return true;
  }
  long left() const { return left_; }

 private:
  long left_;
};

/// Level 0: the cover as given.
/// Level 1: false products, repeated products and products absorbed by another
///   (A | A&B is A) are dropped; the rest keep their order and their text.
/// Level 2 and above: a minimum or near-minimum cover, never more cubes than level 1
///   (level 1's result when it is not smaller). Its order is deterministic: by the
///   first level 1 cube each cube meets.
/// A cover with cubes of unequal width or other characters, or using more than 128
/// positions, is returned unchanged.
Cover minimise(const Cover& cubes, int level, Budget& budget);
Cover minimise(const Cover& cubes, int level);

/// A cover of the complement of the function over `width` positions, minimised as
/// level 2 does; nothing when the cover is malformed, the budget runs out first or
/// the cover would need more than `atMost` cubes (a complement far larger than that
/// is given up early, which keeps the choice of polarity cheap).
std::optional<Cover> minimiseComplement(const Cover& cubes, std::size_t width, Budget& budget,
                                        std::size_t atMost = SIZE_MAX);
std::optional<Cover> minimiseComplement(const Cover& cubes, std::size_t width);

/// Whether two covers of the same width compute the same function (exact); nothing
/// when a cover is malformed or the budget runs out first.
std::optional<bool> equivalent(const Cover& a, const Cover& b, Budget& budget);
std::optional<bool> equivalent(const Cover& a, const Cover& b);

/// Whether `complement` is exactly the complement of `cubes` (same conditions).
std::optional<bool> complementOf(const Cover& complement, const Cover& cubes, Budget& budget);

}  // namespace minimise
