// The proof's reading of a source that uses the language's larger constructs: the
// design reader's model of it, each construct evaluated here by what it means, not by
// the plain equations the compile rewrites it into. XOR is XOR; a group test compares
// the group's value with its bounds bit by bit; a table output is the OR of the rows
// that set it, each row a comparison of the inputs with its value; an intermediate name
// is its definition; an active-low name is the complement of its pin.

#include <algorithm>
#include <map>

#include "core/signal_codes.h"
#include "frontend/design_reader.h"
#include "frontend/tokenizer.h"
#include "prove/equations.h"

namespace prove {

namespace {

using frontend::DesignNode;

class DesignConverter {
 public:
  DesignConverter(const core::CompileState& state, const frontend::Design& design, Expressions& graph)
      : state_(state), design_(design), graph_(graph) {}

  /// The graph node of a design node and the pins it reads; -1 when it cannot be read.
  int convert(int id, std::set<int>& pins, int depth = 0) {
    if (id < 0 || depth > kMaxDepth) return -1;
    if (const auto found = memo_.find(id); found != memo_.end()) {
      pins.insert(found->second.second.begin(), found->second.second.end());
      return found->second.first;
    }
    std::set<int> own;
    const int result = build(design_.nodes[static_cast<size_t>(id)], own, depth);
    if (result >= 0) memo_[id] = {result, own};
    pins.insert(own.begin(), own.end());
    return result;
  }

 private:
  static constexpr int kMaxDepth = 4000;

  int build(const DesignNode& n, std::set<int>& pins, int depth) {
    switch (n.kind) {
      case DesignNode::Kind::Constant:
        return graph_.constant(n.value);
      case DesignNode::Kind::Name:
        return literal(n.code, n.activeLow, pins);
      case DesignNode::Kind::Not: {
        const int a = convert(n.a, pins, depth + 1);
        return a < 0 ? -1 : graph_.negation(a);
      }
      case DesignNode::Kind::And:
      case DesignNode::Kind::Or:
      case DesignNode::Kind::Xor: {
        const int a = convert(n.a, pins, depth + 1);
        const int b = convert(n.b, pins, depth + 1);
        if (a < 0 || b < 0) return -1;
        if (n.kind == DesignNode::Kind::And) return graph_.conjunction({a, b});
        if (n.kind == DesignNode::Kind::Or) return graph_.disjunction({a, b});
        return graph_.exclusive(a, b);
      }
      case DesignNode::Kind::Intermediate: {
        const int def = design_.intermediate(n.word);
        if (def < 0) return -1;
        const frontend::DesignEquation& eq = design_.equations[static_cast<size_t>(def)];
        const int value = convert(eq.root, pins, depth + 1);
        return value < 0 ? -1 : eq.negative ? graph_.negation(value) : value;
      }
      case DesignNode::Kind::GroupTest:
        return groupTest(n, pins);
    }
    return -1;
  }

  int literal(int code, bool activeLow, std::set<int>& pins) {
    if (!frontend::isOperand(static_cast<frontend::TokenCode>(code))) return -1;
    const core::SignalEntry& e = state_.device.entry(code);
    if (core::isConstantColumn(e.column)) return graph_.constant(e.column == core::kColumnVcc);
    const int pin = (e.signal & core::kFunctionSignalBit) != 0 ? (e.signal & 0xFF) : code;
    if (pin < 1 || pin > chipmodel::kMaxPins) return -1;
    pins.insert(pin);
    const int level = graph_.literal(pin);
    return activeLow ? graph_.negation(level) : level;
  }

  // low <= value <= high, the group's value read from its members (lowest bit first):
  // at each bit, value >= low so far holds when the bit is 1 and low's is 0, or both are
  // equal and it held below; value <= high likewise.
  int groupTest(const DesignNode& n, std::set<int>& pins) {
    const frontend::DesignGroup& g = design_.groups[static_cast<size_t>(n.group)];
    std::vector<const frontend::GroupMember*> byBit;
    for (const frontend::GroupMember& m : g.members) byBit.push_back(&m);
    std::sort(byBit.begin(), byBit.end(), [](auto* x, auto* y) { return x->bit < y->bit; });
    int atLeast = graph_.constant(true);
    int atMost = graph_.constant(true);
    for (size_t r = 0; r < byBit.size(); ++r) {
      const int v = literal(byBit[r]->code, byBit[r]->activeLow, pins);
      if (v < 0) return -1;
      const bool lowBit = ((n.low >> r) & 1u) != 0;
      const bool highBit = ((n.high >> r) & 1u) != 0;
      atLeast = lowBit ? graph_.conjunction({v, atLeast}) : graph_.disjunction({v, atLeast});
      const int notV = graph_.negation(v);
      atMost = highBit ? graph_.disjunction({notV, atMost}) : graph_.conjunction({notV, atMost});
    }
    return graph_.conjunction({atLeast, atMost});
  }

  const core::CompileState& state_;
  const frontend::Design& design_;
  Expressions& graph_;
  std::map<int, std::pair<int, std::set<int>>> memo_;
};

}  // namespace

SourceEquations readDesignEquations(const core::CompileState& state, const frontend::Design& design) {
  SourceEquations result;
  for (const frontend::DesignError& e : design.errors)
    result.errors.push_back({e.at.line, e.text.starts_with('\n') ? e.text.substr(1) : e.text});
  DesignConverter converter(state, design, result.graph);
  for (size_t i = 0; i < design.equations.size(); ++i) {
    if (design.definesIntermediate(static_cast<int>(i))) continue;
    const frontend::DesignEquation& d = design.equations[i];
    Equation eq;
    eq.line = d.at.line;
    eq.signal = d.code;
    eq.negative = d.negative;
    eq.root = converter.convert(d.root, eq.pins);
    if (eq.root < 0 || !frontend::isOperand(static_cast<frontend::TokenCode>(d.code))) {
      result.errors.push_back({eq.line, "the equation cannot be read for the proof"});
      continue;
    }
    result.equations.push_back(std::move(eq));
  }
  return result;
}

}  // namespace prove
