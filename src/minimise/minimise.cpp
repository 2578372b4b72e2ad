// Two-level minimisation of a sum of products.

#include "minimise/minimise.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>

#include "minimise/cube.h"

namespace minimise {

using detail::Cube;
using detail::Cubes;
using detail::OutOfBudget;
using detail::Space;

namespace {

// Functions of at most this many inputs are also minimised exactly: all primes and
// a minimum cover of their minterms.
constexpr int kExactVariables = 14;
// More primes than this and the exact cover is not tried.
constexpr size_t kMaxPrimes = 3000;
// Rounds of reduce / expand / irredundant after the first expansion.
constexpr int kMaxRounds = 20;

bool contradiction(const std::string& cube) { return cube.empty() || cube[0] == '\0'; }

// A cover turned into cubes over the positions it uses.
struct Parsed {
  bool ok = false;
  size_t width = 0;
  std::vector<size_t> positions;  // position of each variable
  Cubes cubes;                    // the cubes that are not contradictions
  std::vector<size_t> source;     // index in the cover of each cube
  Space space{0};
};

bool widthOf(const Cover& cover, size_t& width) {
  for (const std::string& c : cover)
    if (!contradiction(c)) {
      width = c.size();
      return true;
    }
  return false;
}

Parsed parse(const Cover& cover, size_t width) {
  Parsed p;
  p.width = width;
  std::vector<char> used(width, 0);
  for (const std::string& c : cover) {
    if (contradiction(c)) continue;
    if (c.size() != width) return p;
    for (size_t i = 0; i < width; ++i) {
      if (c[i] != '-' && c[i] != '0' && c[i] != '1') return p;
      if (c[i] != '-') used[i] = 1;
    }
  }
  std::vector<int> variable(width, -1);
  for (size_t i = 0; i < width; ++i)
    if (used[i] != 0) {
      if (p.positions.size() == detail::kMaxVariables) return p;
      variable[i] = static_cast<int>(p.positions.size());
      p.positions.push_back(i);
    }
  p.space = Space(static_cast<int>(p.positions.size()));
  for (size_t k = 0; k < cover.size(); ++k) {
    const std::string& c = cover[k];
    if (contradiction(c)) continue;
    Cube cube = p.space.universe();
    for (size_t i = 0; i < width; ++i)
      if (c[i] != '-') cube = detail::fix(cube, variable[i], c[i] == '1' ? 1 : 0);
    p.cubes.push_back(cube);
    p.source.push_back(k);
  }
  p.ok = true;
  return p;
}

std::string text(const Parsed& p, const Cube& c) {
  std::string s(p.width, '-');
  for (size_t v = 0; v < p.positions.size(); ++v) {
    const int var = static_cast<int>(v);
    const bool z = detail::bit(c.zero, var), o = detail::bit(c.one, var);
    if (z != o) s[p.positions[v]] = o ? '1' : '0';
  }
  return s;
}

// Level 1 over the parsed cubes: indices (into p.cubes) of the cubes that stay.
// Its work is quadratic in the cover, which the translation bounds; it is the
// fallback of every other level, so it runs outside the budget.
std::vector<size_t> unabsorbed(const Parsed& p) {
  std::vector<size_t> kept;
  const Cubes& f = p.cubes;
  for (size_t i = 0; i < f.size(); ++i) {
    bool absorbed = false;
    for (size_t j = 0; j < f.size() && !absorbed; ++j)
      absorbed = j != i && detail::contains(f[j], f[i]) && (j < i || f[j] != f[i]);
    if (!absorbed) kept.push_back(i);
  }
  return kept;
}

struct Cost {
  size_t cubes;
  int literals;
  bool operator<(const Cost& o) const { return cubes != o.cubes ? cubes < o.cubes : literals < o.literals; }
};

Cost cost(const Space& space, const Cubes& f) {
  Cost c{f.size(), 0};
  for (const Cube& x : f) c.literals += space.literals(x);
  return c;
}

// Largest cubes first; ties in a fixed order.
void sortBySize(const Space& space, Cubes& f, bool largestFirst) {
  std::stable_sort(f.begin(), f.end(), [&](const Cube& a, const Cube& b) {
    const int la = space.literals(a), lb = space.literals(b);
    if (la != lb) return largestFirst ? la < lb : la > lb;
    return a < b;
  });
}

// Makes every cube prime: frees its literals one by one while the cube stays inside
// the function f, first those that let it reach most other cubes. Cubes inside an
// expanded cube are dropped.
Cubes expand(const Space& space, Cubes cover, const Cubes& f, Budget& budget) {
  sortBySize(space, cover, true);
  std::vector<char> gone(cover.size(), 0);
  Cubes out;
  for (size_t i = 0; i < cover.size(); ++i) {
    if (gone[i] != 0) continue;
    Cube c = cover[i];
    std::vector<std::pair<long, int>> order;  // (-reach, variable)
    for (int v = 0; v < space.count; ++v) {
      const bool z = detail::bit(c.zero, v), o = detail::bit(c.one, v);
      if (z == o) continue;
      long reach = 0;
      for (size_t j = 0; j < cover.size(); ++j)
        if (j != i && gone[j] == 0) reach += (z ? detail::bit(cover[j].one, v) : detail::bit(cover[j].zero, v)) ? 1 : 0;
      order.emplace_back(-reach, v);
    }
    detail::charge(budget, static_cast<long>(cover.size() * order.size()) + 1);
    std::sort(order.begin(), order.end());
    for (const auto& [reach, v] : order) {
      const Cube raised = detail::raise(c, v);
      if (detail::covered(space, raised, f, budget)) c = raised;
    }
    for (size_t j = i + 1; j < cover.size(); ++j)
      if (gone[j] == 0 && detail::contains(c, cover[j])) gone[j] = 1;
    bool duplicate = false;
    for (const Cube& x : out) duplicate = duplicate || detail::contains(x, c);
    if (!duplicate) out.push_back(c);
  }
  return out;
}

// Drops cubes covered by the others, trying the smallest first.
Cubes irredundant(const Space& space, Cubes cover, Budget& budget) {
  sortBySize(space, cover, false);
  std::vector<char> gone(cover.size(), 0);
  for (size_t i = 0; i < cover.size(); ++i) {
    detail::charge(budget, static_cast<long>(cover.size()));
    Cubes rest;
    for (size_t j = 0; j < cover.size(); ++j)
      if (j != i && gone[j] == 0) rest.push_back(cover[j]);
    if (detail::covered(space, cover[i], rest, budget)) gone[i] = 1;
  }
  Cubes out;
  for (size_t i = 0; i < cover.size(); ++i)
    if (gone[i] == 0) out.push_back(cover[i]);
  return out;
}

// Shrinks every cube to the smallest cube holding what only it covers, so that the
// next expansion can take other directions.
Cubes reduce(const Space& space, Cubes cover, Budget& budget) {
  sortBySize(space, cover, true);
  std::vector<char> gone(cover.size(), 0);
  for (size_t i = 0; i < cover.size(); ++i) {
    detail::charge(budget, static_cast<long>(cover.size()));
    Cubes rest;
    for (size_t j = 0; j < cover.size(); ++j)
      if (j != i && gone[j] == 0) rest.push_back(cover[j]);
    const Cubes outside = detail::complement(space, detail::cofactor(space, rest, cover[i]), budget);
    if (outside.empty())
      gone[i] = 1;
    else
      cover[i] = detail::intersect(cover[i], detail::supercube(outside));
  }
  Cubes out;
  for (size_t i = 0; i < cover.size(); ++i)
    if (gone[i] == 0) out.push_back(cover[i]);
  return out;
}

// The heuristic: expand, irredundant, then reduce / expand / irredundant while the
// cover gets cheaper. `best` holds the cheapest complete cover found so far, so an
// exhausted budget leaves a valid result behind.
void heuristic(const Space& space, const Cubes& f, Budget& budget, Cubes& best) {
  Cost bestCost = cost(space, best);
  auto consider = [&](const Cubes& cover) {
    const Cost c = cost(space, cover);
    if (c < bestCost) {
      best = cover;
      bestCost = c;
    }
  };
  Cubes cover = expand(space, f, f, budget);
  consider(cover);
  cover = irredundant(space, cover, budget);
  consider(cover);
  for (int round = 0; round < kMaxRounds; ++round) {
    const Cost before = cost(space, cover);
    cover = irredundant(space, expand(space, reduce(space, cover, budget), f, budget), budget);
    consider(cover);
    if (!(cost(space, cover) < before)) break;
  }
}

// All primes of f by iterated consensus: a pair of cubes at distance 1 adds its
// consensus unless a cube holds it; cubes held by another are dropped.
Cubes primes(const Space& space, const Cubes& f, Budget& budget) {
  Cubes p = f;
  std::vector<char> alive(p.size(), 1);
  size_t aliveCount = p.size();
  for (size_t i = 0; i < p.size(); ++i) {
    detail::charge(budget, static_cast<long>(i) + 1);
    for (size_t j = 0; j < i && alive[i] != 0; ++j) {
      if (alive[j] == 0 || space.distance(p[i], p[j]) != 1) continue;
      detail::charge(budget, static_cast<long>(p.size()) + 1);
      Cube c = detail::intersect(p[i], p[j]);
      for (int v = 0; v < space.count; ++v)
        if (!detail::bit(c.zero, v) && !detail::bit(c.one, v)) c = detail::raise(c, v);
      bool held = false;
      for (size_t k = 0; k < p.size() && !held; ++k) held = alive[k] != 0 && detail::contains(p[k], c);
      if (held) continue;
      for (size_t k = 0; k < p.size(); ++k)
        if (alive[k] != 0 && detail::contains(c, p[k])) {
          alive[k] = 0;
          --aliveCount;
        }
      p.push_back(c);
      alive.push_back(1);
      if (++aliveCount > kMaxPrimes) throw OutOfBudget{};
    }
  }
  Cubes out;
  for (size_t i = 0; i < p.size(); ++i)
    if (alive[i] != 0) out.push_back(p[i]);
  return out;
}

// Minimum set cover by branch and bound: rows are the minterms (each the list of
// columns, i.e. primes, that hold it). Stops quietly when the budget runs out.
class CoverSearch {
 public:
  CoverSearch(std::vector<std::vector<int>> rows, int columns, Budget& budget, size_t bound)
      : rows_(std::move(rows)), columnRows_(static_cast<size_t>(columns)), budget_(budget), bestSize_(bound) {
    for (size_t r = 0; r < rows_.size(); ++r)
      for (const int c : rows_[r]) columnRows_[static_cast<size_t>(c)].push_back(static_cast<int>(r));
  }

  /// A cover smaller than the bound, if one was found.
  const std::vector<int>& best() const { return best_; }

  void run() {
    std::vector<char> covered(rows_.size(), 0);
    std::vector<char> allowed(columnRows_.size(), 1);
    std::vector<int> chosen;
    search(covered, allowed, chosen);
  }

 private:
  void take(int column, std::vector<char>& covered, std::vector<int>& chosen) const {
    chosen.push_back(column);
    for (const int r : columnRows_[static_cast<size_t>(column)]) covered[static_cast<size_t>(r)] = 1;
  }

  int openColumns(size_t row, const std::vector<char>& allowed) const {
    int n = 0;
    for (const int c : rows_[row]) n += allowed[static_cast<size_t>(c)];
    return n;
  }

  void search(std::vector<char> covered, std::vector<char> allowed, std::vector<int> chosen) {
    if (stopped_ || !budget_.spend(static_cast<long>(rows_.size() + columnRows_.size()))) {
      stopped_ = true;
      return;
    }
    size_t branchRow = 0;
    for (;;) {
      if (chosen.size() >= bestSize_) return;
      // The open row with the fewest columns; a row with one column forces it.
      int fewest = -1;
      for (size_t r = 0; r < rows_.size(); ++r) {
        if (covered[r] != 0) continue;
        const int n = openColumns(r, allowed);
        if (fewest < 0 || n < fewest) {
          fewest = n;
          branchRow = r;
        }
      }
      if (fewest < 0) {
        best_ = chosen;
        bestSize_ = chosen.size();
        return;
      }
      if (fewest == 0) return;
      if (fewest > 1) break;
      for (const int c : rows_[branchRow])
        if (allowed[static_cast<size_t>(c)] != 0) take(c, covered, chosen);
    }
    // Lower bound: open rows that share no open column each need a cube of their own.
    std::vector<char> used(columnRows_.size(), 0);
    size_t independent = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
      if (covered[r] != 0) continue;
      bool clash = false;
      for (const int c : rows_[r]) clash = clash || (allowed[static_cast<size_t>(c)] != 0 && used[static_cast<size_t>(c)] != 0);
      if (clash) continue;
      ++independent;
      for (const int c : rows_[r]) used[static_cast<size_t>(c)] = 1;
    }
    if (chosen.size() + independent >= bestSize_) return;
    // Branch on the columns of the row, those covering most open rows first; once a
    // column has been tried, the later branches do without it.
    std::vector<std::pair<long, int>> order;
    for (const int c : rows_[branchRow]) {
      if (allowed[static_cast<size_t>(c)] == 0) continue;
      long gain = 0;
      for (const int r : columnRows_[static_cast<size_t>(c)]) gain += covered[static_cast<size_t>(r)] == 0 ? 1 : 0;
      order.emplace_back(-gain, c);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [gain, c] : order) {
      std::vector<char> nextCovered = covered;
      std::vector<int> nextChosen = chosen;
      take(c, nextCovered, nextChosen);
      search(std::move(nextCovered), allowed, std::move(nextChosen));
      if (stopped_) return;
      allowed[static_cast<size_t>(c)] = 0;
    }
  }

  std::vector<std::vector<int>> rows_;
  std::vector<std::vector<int>> columnRows_;
  Budget& budget_;
  size_t bestSize_;
  std::vector<int> best_;
  bool stopped_ = false;
};

// Exact minimisation of a function of few inputs; replaces `best` when it finds a
// cover with fewer cubes.
void exact(const Space& space, const Cubes& f, Budget& budget, Cubes& best) {
  const Cubes p = primes(space, f, budget);
  const size_t minterms = size_t{1} << space.count;
  std::vector<std::vector<int>> rowOf(minterms);
  for (size_t i = 0; i < p.size(); ++i) {
    const uint64_t free = p[i].zero[0] & p[i].one[0] & space.mask[0];
    const uint64_t ones = p[i].one[0] & ~p[i].zero[0] & space.mask[0];
    detail::charge(budget, 1L << std::popcount(free));
    uint64_t sub = 0;
    do {
      rowOf[ones | sub].push_back(static_cast<int>(i));
      sub = (sub - free) & free;
    } while (sub != 0);
  }
  std::vector<std::vector<int>> rows;
  for (auto& r : rowOf)
    if (!r.empty()) rows.push_back(std::move(r));
  rowOf.clear();
  detail::charge(budget, static_cast<long>(rows.size()) * 16);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // A row holding all columns of another row is covered whenever that one is.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  const long dominanceWork = static_cast<long>(rows.size() * rows.size());
  if (budget.left() > 4 * dominanceWork && budget.spend(dominanceWork)) {
    std::vector<std::vector<int>> kept;
    for (const auto& r : rows) {
      bool dominated = false;
      for (const auto& s : kept)
        if (std::includes(r.begin(), r.end(), s.begin(), s.end())) {
          dominated = true;
          break;
        }
      if (!dominated) kept.push_back(r);
    }
    rows.swap(kept);
  }
  CoverSearch search(std::move(rows), static_cast<int>(p.size()), budget, best.size());
  search.run();
  if (!search.best().empty()) {
    Cubes cover;
    for (const int c : search.best()) cover.push_back(p[static_cast<size_t>(c)]);
    best = cover;
  }
}

bool equivalentCubes(const Space& space, const Cubes& a, const Cubes& b, Budget& budget) {
  for (const Cube& c : a)
    if (!detail::covered(space, c, b, budget)) return false;
  for (const Cube& c : b)
    if (!detail::covered(space, c, a, budget)) return false;
  return true;
}

// A minimum or near-minimum cover of f, which holds no cube absorbed by another.
Cubes minimumCover(const Space& space, const Cubes& f, Budget& budget) {
  Cubes best = f;
  if (f.size() <= 1 || space.count == 0) return best;
  try {
    heuristic(space, f, budget, best);
  } catch (const OutOfBudget&) {
  }
  if (space.count <= kExactVariables) {
    try {
      exact(space, f, budget, best);
    } catch (const OutOfBudget&) {
    }
  }
  return best;
}

// Orders a cover by the first cube of `reference` each cube meets, then by text.
Cover ordered(const Parsed& p, const Cubes& cover, const Cubes& reference) {
  std::vector<std::pair<size_t, std::string>> keyed;
  for (const Cube& c : cover) {
    size_t first = 0;
    while (first < reference.size() && p.space.distance(c, reference[first]) != 0) ++first;
    keyed.emplace_back(first, text(p, c));
  }
  std::sort(keyed.begin(), keyed.end());
  Cover out;
  for (auto& [first, s] : keyed) out.push_back(std::move(s));
  return out;
}

// Splits a budget: the search may use three quarters of what is left, the rest
// stays for checking its result.
long searchShare(const Budget& budget) { return budget.left() - budget.left() / 4; }

}  // namespace

Cover minimise(const Cover& cubes, int level, Budget& budget) {
  if (level <= 0) return cubes;
  size_t width = 0;
  if (!widthOf(cubes, width)) return {};
  const Parsed p = parse(cubes, width);
  if (!p.ok) return cubes;
  const std::vector<size_t> kept = unabsorbed(p);
  Cover first;
  Cubes f;
  for (const size_t i : kept) {
    first.push_back(cubes[p.source[i]]);
    f.push_back(p.cubes[i]);
  }
  if (level == 1 || f.size() <= 1) return first;
  try {
    Budget search(searchShare(budget));
    const long given = search.left();
    const Cubes cover = minimumCover(p.space, f, search);
    budget.spend(given - search.left());
    if (cover.size() >= f.size()) return first;
    if (!equivalentCubes(p.space, cover, f, budget)) return first;
    return ordered(p, cover, f);
  } catch (const OutOfBudget&) {
    return first;
  } catch (const std::bad_alloc&) {
    return first;
  }
}

Cover minimise(const Cover& cubes, int level) {
  Budget budget;
  return minimise(cubes, level, budget);
}

std::optional<Cover> minimiseComplement(const Cover& cubes, size_t width, Budget& budget, size_t atMost) {
  const Parsed p = parse(cubes, width);
  if (!p.ok) return std::nullopt;
  try {
    Budget search(searchShare(budget));
    const long given = search.left();
    // A first cover far above the wanted size rarely minimises down to it.
    const size_t cap = atMost > (SIZE_MAX - 64) / 16 ? SIZE_MAX : 16 * atMost + 64;
    Cubes cover;
    try {
      cover = minimumCover(p.space, detail::complement(p.space, p.cubes, search, cap), search);
    } catch (const OutOfBudget&) {
      budget.spend(given - search.left());
      return std::nullopt;
    }
    budget.spend(given - search.left());
    if (cover.size() > atMost) return std::nullopt;
    // The complement is right when it meets no cube of f and the two fill the space.
    for (const Cube& x : cover)
      for (const Cube& y : p.cubes)
        if (p.space.distance(x, y) == 0) return std::nullopt;
    Cubes both = p.cubes;
    both.insert(both.end(), cover.begin(), cover.end());
    if (!detail::tautology(p.space, both, budget)) return std::nullopt;
    return ordered(p, cover, {});
  } catch (const OutOfBudget&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Cover> minimiseComplement(const Cover& cubes, size_t width) {
  Budget budget;
  return minimiseComplement(cubes, width, budget, SIZE_MAX);
}

namespace {

// Both covers over the positions either uses; false when malformed or of unequal width.
bool parseBoth(const Cover& a, const Cover& b, Parsed& pa, Parsed& pb) {
  size_t wa = 0, wb = 0;
  const bool ha = widthOf(a, wa), hb = widthOf(b, wb);
  if (ha && hb && wa != wb) return false;
  const size_t width = ha ? wa : wb;
  // One parse of both covers gives them the same variables.
  Cover joint = a;
  joint.insert(joint.end(), b.begin(), b.end());
  const Parsed pj = parse(joint, width);
  if (!pj.ok) return false;
  pa = pj;
  pb = pj;
  pa.cubes.clear();
  pb.cubes.clear();
  for (size_t k = 0; k < pj.cubes.size(); ++k) (pj.source[k] < a.size() ? pa : pb).cubes.push_back(pj.cubes[k]);
  return true;
}

}  // namespace

std::optional<bool> equivalent(const Cover& a, const Cover& b, Budget& budget) {
  Parsed pa, pb;
  if (!parseBoth(a, b, pa, pb)) return std::nullopt;
  try {
    return equivalentCubes(pa.space, pa.cubes, pb.cubes, budget);
  } catch (const OutOfBudget&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<bool> equivalent(const Cover& a, const Cover& b) {
  Budget budget;
  return equivalent(a, b, budget);
}

std::optional<bool> complementOf(const Cover& complement, const Cover& cubes, Budget& budget) {
  Parsed pc, pf;
  if (!parseBoth(complement, cubes, pc, pf)) return std::nullopt;
  try {
    for (const Cube& x : pc.cubes)
      for (const Cube& y : pf.cubes)
        if (pc.space.distance(x, y) == 0) return false;
    Cubes both = pf.cubes;
    both.insert(both.end(), pc.cubes.begin(), pc.cubes.end());
    return detail::tautology(pc.space, both, budget);
  } catch (const OutOfBudget&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace minimise
