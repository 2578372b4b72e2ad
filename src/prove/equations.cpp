// The proof's reader of the source's equations and the graph it reads them into.

#include "prove/equations.h"

#include <algorithm>
#include <memory>

#include "frontend/design_reader.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"
#include "core/signal_codes.h"

namespace prove {

using chipmodel::Word;
using frontend::TokenCode;
using Kind = Expressions::Node::Kind;

// ---- the graph ----

int Expressions::add(Node node) {
  // A node's id is its index in nodes_, so ids stay valid as the graph grows, but the push_back
  // may move the vector: a reference obtained from node() must not be used after a call that can
  // add a node.
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size()) - 1;
}

int Expressions::intern(Node node) {
  // The key copies the operands because the node is moved into the graph before the key is stored.
  // It holds neither pin nor value, so constants and literals cannot go through here.
  auto key = std::make_pair(static_cast<int>(node.kind), node.operands);
  const auto found = combinations_.find(key);
  if (found != combinations_.end()) return found->second;
  const int id = add(std::move(node));
  combinations_.emplace(std::move(key), id);
  return id;
}

int Expressions::constant(bool value) {
  int& id = constants_[value ? 1 : 0];
  if (id < 0) id = add({Kind::Constant, 0, value, {}});
  return id;
}

int Expressions::literal(int pin) {
  const auto found = literals_.find(pin);
  if (found != literals_.end()) return found->second;
  const int id = add({Kind::Literal, pin, false, {}});
  literals_.emplace(pin, id);
  return id;
}

// Negating a Not returns its operand and negating a constant gives the other constant, so no Not
// node ever stands on a Not or a constant. The map makes !x one node however often it is asked
// for.
int Expressions::negation(int id) {
  const Node& n = node(id);
  if (n.kind == Kind::Constant) return constant(!n.value);
  if (n.kind == Kind::Not) return n.operands.front();
  const auto found = negations_.find(id);
  if (found != negations_.end()) return found->second;
  const int negated = add({Kind::Not, 0, false, {id}});
  negations_.emplace(id, negated);
  return negated;
}

int Expressions::conjunction(std::vector<int> operands) { return combine(Kind::And, std::move(operands)); }

int Expressions::disjunction(std::vector<int> operands) { return combine(Kind::Or, std::move(operands)); }

// A true constant turns the XOR into the other side's negation, a false one into the other side
// itself. The smaller id goes first, so a ^ b and b ^ a share one node.
int Expressions::exclusive(int a, int b) {
  if (node(a).kind == Kind::Constant) return node(a).value ? negation(b) : b;
  if (node(b).kind == Kind::Constant) return node(b).value ? negation(a) : a;
  if (a == b) return constant(false);
  return intern({Kind::Xor, 0, false, {std::min(a, b), std::max(a, b)}});
}

int Expressions::combine(Kind kind, std::vector<int> operands) {
  // AND: a false operand decides, a true one drops out; OR the other way round.
  const bool deciding = kind == Kind::Or;
  std::vector<int> flat;
  flat.reserve(operands.size());
  for (const int id : operands) {
    const Node& n = node(id);
    if (n.kind == kind) {
      // One level of merging is enough: a stored node of this kind was flattened here itself, so
      // none of its operands is of the same kind.
      flat.insert(flat.end(), n.operands.begin(), n.operands.end());
    } else if (n.kind == Kind::Constant) {
      if (n.value == deciding) return constant(deciding);
    } else {
      flat.push_back(id);
    }
  }
  // The order matters three times: unique removes only neighbouring duplicates, binary_search
  // needs sorted ids, and intern finds an equal node only by an equal list. Operands {7, 3, 7}
  // become {3, 7}, the same node as {3, 7}.
  std::sort(flat.begin(), flat.end());
  flat.erase(std::unique(flat.begin(), flat.end()), flat.end());
  for (const int id : flat) {
    const Node& n = node(id);
    if (n.kind == Kind::Not && std::binary_search(flat.begin(), flat.end(), n.operands.front()))
      return constant(deciding);
  }
  // Nothing left means that there were no operands or only neutral ones: an AND of true and true
  // is true, an empty OR is false.
  if (flat.empty()) return constant(!deciding);
  if (flat.size() == 1) return flat.front();
  return intern({kind, 0, false, std::move(flat)});
}

// ---- evaluation ----

Evaluator::Evaluator(const Expressions& graph, const std::vector<int>& roots) {
  // The nodes the roots reach, oldest first, so that operands come before their users.
  constexpr size_t kUnseen = ~size_t{0};
  std::vector<size_t> slot(graph.size(), kUnseen);
  std::vector<int> reached;
  std::vector<int> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    if (slot[static_cast<size_t>(id)] != kUnseen) continue;
    // The zero only marks the node as seen; the loop below replaces it with the node's index in
    // steps_. A node shared by several users may be stacked more than once but is taken once.
    slot[static_cast<size_t>(id)] = 0;
    reached.push_back(id);
    for (const int operand : graph.node(id).operands) stack.push_back(operand);
  }
  // Operands have smaller ids than their users, so ascending ids guarantee that an operand's slot
  // is final when a later step copies it.
  std::sort(reached.begin(), reached.end());
  steps_.reserve(reached.size());
  for (const int id : reached) {
    const Expressions::Node& n = graph.node(id);
    Step step{n.kind, n.pin, n.value, {}};
    step.operands.reserve(n.operands.size());
    for (const int operand : n.operands) step.operands.push_back(slot[static_cast<size_t>(operand)]);
    slot[static_cast<size_t>(id)] = steps_.size();
    steps_.push_back(std::move(step));
  }
  for (const int root : roots) rootSlots_.push_back(slot[static_cast<size_t>(root)]);
  values_.assign(steps_.size(), 0);
}

// Each bit position of a word is a separate set of input values, so one bitwise operation
// evaluates 64 cases. Steps read only values_ entries before their own, already written in this
// run.
void Evaluator::run(const chipmodel::PinWords& inputs) {
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& s = steps_[i];
    Word v = 0;
    switch (s.kind) {
      case Kind::Constant: v = s.value ? ~Word{0} : 0; break;
      case Kind::Literal: v = inputs[static_cast<size_t>(s.pin)]; break;
      case Kind::Not: v = ~values_[s.operands.front()]; break;
      case Kind::And:
        v = ~Word{0};
        for (const size_t k : s.operands) v &= values_[k];
        break;
      case Kind::Or:
        for (const size_t k : s.operands) v |= values_[k];
        break;
      case Kind::Xor: v = values_[s.operands[0]] ^ values_[s.operands[1]]; break;
    }
    values_[i] = v;
  }
}

// ---- the reader ----

namespace {

// Reads one right-hand side a token at a time by operator precedence (! before & before
// |), with explicit stacks instead of recursion, so that no nesting or length the
// compiler accepts can exhaust it. A chain of & (or |) becomes one node of all its
// operands.
class RhsReader {
 public:
  RhsReader(const core::CompileState& state, Expressions& graph, Equation& equation)
      : state_(state), graph_(graph), equation_(equation) {}

  /// Takes the next token; false once the right-hand side cannot be read.
  bool take(TokenCode t) {
    if (failed_) return false;
    if (expectOperand_) {
      if (t == frontend::Not) {
        ops_.push_back({Op::Not, 0});
      } else if (t == frontend::OpenParen) {
        ops_.push_back({Op::Paren, 0});
      } else if (t == frontend::NotOpenParen) {
        // This single token stands for both signs. The Not lies under the Paren, so it waits until
        // the parenthesis is closed and then negates the whole group.
        ops_.push_back({Op::Not, 0});
        ops_.push_back({Op::Paren, 0});
      } else if (frontend::isOperand(t)) {
        if (!operand(t)) return fail();
        expectOperand_ = false;
      } else {
        return fail();
      }
      return true;
    }
    // An operand or a closed group has just ended, so its pending negations apply before any
    // operator can take it into a chain: !a & b is (!a) & b.
    applyNots();
    if (t == frontend::And) {
      openChain(Op::And);
    } else if (t == frontend::Or) {
      // The product before | must become one value first. In a & b | c, a and b collapse into one
      // node, which then is the first operand of the OR chain.
      closeChain(Op::And);
      openChain(Op::Or);
    } else if (t == frontend::CloseParen) {
      closeChain(Op::And);
      closeChain(Op::Or);
      if (ops_.empty() || ops_.back().op != Op::Paren) return fail();
      ops_.pop_back();
      // expectOperand_ stays false, because the closed group now stands as a finished operand;
      // what follows must be an operator or another closing parenthesis.
      return true;
    } else {
      return fail();
    }
    expectOperand_ = true;
    return true;
  }

  /// Ends the right-hand side; false when it is incomplete.
  bool finish() {
    // Still expecting an operand means an empty right-hand side or one that ends in an operator.
    if (failed_ || expectOperand_) return false;
    applyNots();
    closeChain(Op::And);
    closeChain(Op::Or);
    if (!ops_.empty() || values_.size() != 1) return false;
    equation_.root = values_.front();
    return true;
  }

 private:
  enum class Op { Paren, Not, And, Or };
  struct Pending {
    Op op;
    size_t first;  // And / Or: the index in values_ of the chain's first operand
  };

  bool fail() {
    failed_ = true;
    return false;
  }
  void applyNots() {
    while (!ops_.empty() && ops_.back().op == Op::Not) {
      ops_.pop_back();
      values_.back() = graph_.negation(values_.back());
    }
  }
  void openChain(Op op) {
    // A chain already on top simply goes on. For a | b & c, the OR opens with first = 0 and the
    // AND above it with first = 1, so closing the AND takes b and c and leaves a.
    if (ops_.empty() || ops_.back().op != op) ops_.push_back({op, values_.size() - 1});
  }
  void closeChain(Op op) {
    if (ops_.empty() || ops_.back().op != op) return;
    const size_t first = ops_.back().first;
    ops_.pop_back();
    std::vector<int> operands(values_.begin() + static_cast<std::ptrdiff_t>(first), values_.end());
    values_.resize(first);
    values_.push_back(op == Op::And ? graph_.conjunction(std::move(operands)) : graph_.disjunction(std::move(operands)));
  }
  bool operand(int code) {
    const core::SignalEntry& e = state_.device.entry(code);
    if (core::isConstantColumn(e.column)) {
      values_.push_back(graph_.constant(e.column == core::kColumnVcc));
      return true;
    }
    const int pin = (e.signal & core::kFunctionSignalBit) != 0 ? (e.signal & 0xFF) : code;
    if (pin < 1 || pin > chipmodel::kMaxPins) return false;
    // The pin is recorded even if simplification later removes its literal: a & !a has a constant
    // root but still lists a's pin.
    equation_.pins.insert(pin);
    values_.push_back(graph_.literal(pin));
    return true;
  }

  const core::CompileState& state_;
  Expressions& graph_;
  Equation& equation_;
  std::vector<Pending> ops_;
  std::vector<int> values_;
  bool expectOperand_ = true;
  bool failed_ = false;
};

}  // namespace

SourceEquations readEquations(const core::CompileState& compiled, std::string_view text) {
  SourceEquations result;
  auto state = std::make_unique<core::CompileState>();
  state->pinTable = compiled.pinTable;
  state->device = compiled.device;
  state->pinCount = compiled.pinCount;
  state->buriedCount = compiled.buriedCount;
  state->sourceStream.openMemoryInput(std::string(text));
  state->messageStream.openMemory();
  // A source with the larger constructs is read through the design reader's model; the
  // model of every equation is built only for such a source.
  {
    const std::string source = frontend::textModeSource(text);
    const frontend::Design probe = frontend::readDesign(*state, source, frontend::DesignModel::Rewrite);
    if (probe.extended || !probe.errors.empty())
      return readDesignEquations(*state, frontend::readDesign(*state, source, frontend::DesignModel::Whole));
  }
  frontend::rewindSource(*state);
  // The two tokens before the current one. At the "=" of !X = ..., previous is X and before is the
  // Not, which gives the equation's sign.
  TokenCode before = frontend::EndOfStatement, previous = frontend::EndOfStatement;
  int previousLine = 1;
  for (;;) {
    TokenCode t = frontend::nextToken(*state);
    if (t == frontend::EndOfFile) break;
    if (t == frontend::PinKeyword || t == frontend::DeviceKeyword || t == frontend::NameKeyword ||
        t == frontend::TitleKeyword || t == frontend::SignatureKeyword) {
      int c;
      // Skipped by character up to the ";", so an "=" inside such a statement does not start an
      // equation. The end of the source also stops an unclosed one.
      do {
        c = frontend::readChar(*state);
      } while (c != ';' && !state->endOfSource);
      t = frontend::EndOfStatement;
    } else if (t == frontend::Assign) {
      Equation eq;
      eq.line = previousLine;
      eq.signal = previous;
      eq.negative = before == frontend::Not;
      RhsReader reader(compiled, result.graph, eq);
      bool readable = frontend::isOperand(previous);
      bool complete = false;
      for (;;) {
        const TokenCode c = frontend::nextToken(*state);
        if (c == frontend::EndOfStatement) {
          complete = true;
          break;
        }
        if (c == frontend::EndOfFile) break;
        // take comes first in the expression so that it sees each token even when the target is
        // unreadable. After a failure the loop still runs to the ";", and reading resumes at the
        // next statement.
        readable = reader.take(c) && readable;
      }
      if (!complete || !readable || !reader.finish()) {
        result.errors.push_back({eq.line, "the equation cannot be read for the proof"});
        // The source ended before the ";", so there is nothing further to read; the finding is
        // already recorded.
        if (!complete) break;
      } else {
        result.equations.push_back(std::move(eq));
      }
      t = frontend::EndOfStatement;
    }
    before = previous;
    previous = t;
    // Taken after the token is read, so that an equation reports its target's line even when the
    // "=" stands on a later one.
    previousLine = state->lineNumber;
  }
  return result;
}

}  // namespace prove
