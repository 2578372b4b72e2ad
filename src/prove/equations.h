#pragma once
// The source's equations as the proof reads them: with the compile's own tokenizer and
// pin table, right-hand sides as written (not their translation), into a graph of
// shared nodes. Equal subexpressions are one node, a product or sum holds each operand
// once and one with x and !x is a constant, so the work of evaluating an equation
// follows its distinct literals, not how often the source repeats them. The reader
// keeps no recursion and no cap of its own: whatever the compiler takes, it takes.

#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "chipmodel/chip.h"
#include "core/compile_state.h"
#include "prove/prove.h"

namespace prove {

/// Right-hand sides as nodes; a node's operands are always older nodes.
class Expressions {
 public:
  struct Node {
    enum class Kind { Constant, Literal, Not, And, Or, Xor };
    Kind kind = Kind::Constant;
    int pin = 0;         ///< Literal: the pin whose level (or register, by the chip's sense) it reads
    bool value = false;  ///< Constant
    std::vector<int> operands;
  };
  int constant(bool value);
  int literal(int pin);
  int negation(int node);
  /// The AND (OR) of the operands: nested ones merged, each operand once, constants
  /// folded, x with !x the constant.
  int conjunction(std::vector<int> operands);
  int disjunction(std::vector<int> operands);
  /// The exclusive OR of two nodes, constants folded.
  int exclusive(int a, int b);
  const Node& node(int id) const { return nodes_[static_cast<size_t>(id)]; }
  /// The node count, for the evaluators' tables.
  size_t size() const { return nodes_.size(); }

 private:
  int combine(Node::Kind kind, std::vector<int> operands);
  int add(Node node);
  /// A node of operands (not a constant or literal), made once.
  int intern(Node node);
  std::vector<Node> nodes_;
  // Every node once: constants and literals by value, negations by operand, products and
  // sums by their sorted operands.
  int constants_[2] = {-1, -1};
  std::map<int, int> literals_, negations_;
  std::map<std::pair<int, std::vector<int>>, int> combinations_;
};

/// Evaluates some roots of a graph for 64 input values at a time, visiting only the
/// nodes they reach.
class Evaluator {
 public:
  Evaluator(const Expressions& graph, const std::vector<int>& roots);
  /// Runs the nodes on the array inputs (a word per pin); then value(k) is root k's.
  void run(const chipmodel::PinWords& inputs);
  chipmodel::Word value(size_t root) const { return values_[rootSlots_[root]]; }

 private:
  struct Step {
    Expressions::Node::Kind kind;
    int pin = 0;
    bool value = false;
    std::vector<size_t> operands;
  };
  std::vector<Step> steps_;
  std::vector<size_t> rootSlots_;
  std::vector<chipmodel::Word> values_;
};

/// One equation: its line, the target's signal number, whether the target is negated
/// (`!X = ...`), the root of its right-hand side and the pins it reads.
struct Equation {
  int line = 0;
  int signal = 0;
  bool negative = false;
  int root = 0;
  std::set<int> pins;
};

struct SourceEquations {
  Expressions graph;
  std::vector<Equation> equations;
  std::vector<Finding> errors;  ///< equations that cannot be read
};

/// Reads the equations of the source text as the translation finds them: statements
/// skipped, an equation from its "=" to its ";", names by the compile's pin table and
/// device record.
SourceEquations readEquations(const core::CompileState& compiled, std::string_view text);

}  // namespace prove

namespace frontend {
struct Design;
}

namespace prove {

/// The equations of a source that uses XOR, constants, intermediate names, groups,
/// active-low pins or tables, read from the design reader's model of it
/// (design_equations.cpp).
SourceEquations readDesignEquations(const core::CompileState& state, const frontend::Design& design);

}  // namespace prove
