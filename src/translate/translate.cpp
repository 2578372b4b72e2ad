// Translation of every equation into a sum of products over the equation token buffer.

#include "translate/translate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "core/signal_codes.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"

namespace translate {

using frontend::And;
using frontend::CloseParen;
using core::CompileState;
using frontend::EndOfStatement;
using frontend::NotOpenParen;
using frontend::OpenParen;
using frontend::Or;

namespace {

// A literal is a signal number, negative when complemented. The range keeps its magnitude a valid
// cube index, and 0 is excluded because it could not carry a sign.
bool isLiteral(int16_t v) { return v != 0 && v >= -(core::kTermPositions - 1) && v <= core::kTermPositions - 1; }
bool isGroup(int16_t v) { return v == OpenParen || v == NotOpenParen; }
bool isOperator(int16_t v) { return v == And || v == Or; }

// The translation of one right-hand side over the equation token buffer.
class Translator {
 public:
  // Tree nodes point into this buffer, and the passes rewrite its cells, so a run uses up the
  // tokens. The error and merge counts are never reset: each translation needs its own Translator.
  explicit Translator(CompileState& state) : cells_(state.tokens()) {}

  // Returns 0 and hands the caller the term list, or returns an error code and leaves terms null.
  // An empty list with 0 is a valid result, for a sum whose products all contradict themselves.
  int run(bool asWritten, core::ProductTerm*& terms);
  /// The message of the first fault, in the message file's layout, or empty.
  const std::string& message() const { return message_; }

 private:
  void fail(const char* message, int code) {
    // The first fault is kept. Later ones are usually its consequences, and the passes test error_
    // to stop early.
    if (error_ != 0) return;
    if (message != nullptr) message_ = message;
    error_ = code;
  }
  int position(const core::ExprNode* node) const { return static_cast<int>(node->token - cells_); }

  bool validate();
  int stepOver(int p) const;
  core::ExprNode* parseProduct(int p, int& next);
  core::ExprNode* parseSum(int p, int16_t terminator);
  core::ExprNode* expandGroups(core::ExprNode* node);
  core::ExprNode* expandChild(core::ExprNode* child);
  void complementTree(core::ExprNode* node);
  bool giveLeafTerm(core::ExprNode* node, const char* message);
  void makeLeafTerms(core::ExprNode* node);
  void combineTerms(core::ExprNode* node);
  void concatSums(core::ExprNode* node, core::ExprNode* a, core::ExprNode* b);
  void multiplySums(core::ExprNode* node, core::ExprNode* a, core::ExprNode* b);

  std::string message_;
  // Borrowed from the compile state, not owned.
  int16_t* cells_;
  int end_ = 0;  // the cell of the EndOfStatement
  int error_ = 0;
  long merges_ = 0;  // term pairs merged so far in this equation
};

// The buffer must hold a well-formed right-hand side before the parser walks it: the
// parser steps over groups by counting parentheses and trusts the operand positions.
// The syntax check normally guarantees this; a damaged source must not make the walk
// run past the right-hand side.
bool Translator::validate() {
  end_ = 0;
  // Cell 0 is skipped because translateEquation puts the Assign token there; the right-hand side
  // starts at cell 1.
  for (int i = 1; i < core::kTokenCells; ++i) {
    if (cells_[i] == EndOfStatement) {
      end_ = i;
      break;
    }
  }
  if (end_ == 0) return false;
  // Operands and operators must alternate. After a literal or a closing parenthesis an operator or
  // another close may follow, so an empty group fails: its close arrives while an operand is still
  // wanted.
  int depth = 0;
  bool wantOperand = true;
  for (int i = 1; i < end_; ++i) {
    const int16_t v = cells_[i];
    if (wantOperand) {
      if (isGroup(v)) {
        ++depth;
      } else if (isLiteral(v)) {
        wantOperand = false;
      } else {
        return false;
      }
    } else if (isOperator(v)) {
      wantOperand = true;
    } else if (v == CloseParen && depth > 0) {
      --depth;
    } else {
      return false;
    }
  }
  return !wantOperand && depth == 0;
}

// Returns the cell after the operand that starts at p. For a group in cells 3 to 7 it returns 8;
// nested groups are counted, so only the matching close ends the walk.
int Translator::stepOver(int p) const {
  if (!isGroup(cells_[p])) return p + 1;
  int depth = 0;
  do {
    if (isGroup(cells_[p])) ++depth;
    if (cells_[p] == CloseParen) --depth;
    ++p;
  } while (depth > 0 && p < end_);
  return p;
}

// Builds a tree for factors joined by And and sets next to the cell that ends the product. A*B*C*D
// becomes (A*B)*(C*D). Groups stay single leaves that point at their opening parenthesis, to be
// expanded later.
core::ExprNode* Translator::parseProduct(int p, int& next) {
  core::ExprNode* node = core::newNode();
  if (node == nullptr) {
    fail("\n allocate error 1", kErrorNoMemory);
    return nullptr;
  }
  // scanFactor: the first factor, the operator after it and, for And, the second factor.
  const int first = p;
  const int op = stepOver(p);
  node->token = &cells_[first];
  next = op;
  if (cells_[op] == And) {
    const int second = op + 1;
    core::ExprNode* left = core::newNode();
    core::ExprNode* right = core::newNode();
    if (left == nullptr || right == nullptr) {
      core::freeNode(left);
      core::freeNode(right);
      fail("\n allocate error 2", kErrorNoMemory);
      // The partial node is returned, not freed, so that it stays attached to the tree that run
      // releases after a failure.
      return node;
    }
    left->token = &cells_[first];
    right->token = &cells_[second];
    node->token = &cells_[op];
    node->left = left;
    node->right = right;
    next = stepOver(second);
  }
  const int16_t after = cells_[next];
  // Validation leaves And as the only other possibility, so the code below can take this cell as
  // the operator of a further product.
  if (after == EndOfStatement || after == Or || after == CloseParen) return node;
  core::ExprNode* product = core::newNode();
  if (product == nullptr) {
    fail("\n allocate error 3", kErrorNoMemory);
    return node;
  }
  product->token = &cells_[next];
  product->left = node;
  // The start cell is passed by value, so the recursive call can overwrite next without disturbing
  // its own starting point.
  product->right = parseProduct(next + 1, next);
  return product;
}

// Parses products joined by Or up to the terminator, which is CloseParen inside a group and
// EndOfStatement at the top. The result leans right: A+B+C becomes A+(B+C). Inner groups are
// stepped over whole, so their closes are not mistaken for this one.
core::ExprNode* Translator::parseSum(int p, int16_t terminator) {
  int q = p;
  core::ExprNode* product = parseProduct(p, q);
  if (error_ != 0) return product;
  if (cells_[q] == terminator) return expandGroups(product);
  core::ExprNode* sum = core::newNode();
  if (sum == nullptr) {
    fail("\n allocate error 4", kErrorNoMemory);
    return product;
  }
  sum->token = &cells_[q];
  sum->left = product;
  // The rest of the sum comes back already expanded; only the first product still
  // holds groups.
  sum->right = parseSum(q + 1, terminator);
  if (error_ != 0) return sum;
  sum->left = expandChild(sum->left);
  return sum;
}

// Literals come back unchanged, and so does everything after a fault. The caller must store the
// result, since a group node is replaced by another node.
core::ExprNode* Translator::expandChild(core::ExprNode* child) {
  if (child == nullptr || error_ != 0) return child;
  const int16_t v = *child->token;
  if (isGroup(v) || isOperator(v)) return expandGroups(child);
  return child;
}

core::ExprNode* Translator::expandGroups(core::ExprNode* node) {
  if (node == nullptr || error_ != 0) return node;
  const int16_t v = *node->token;
  if (isLiteral(v)) return node;
  if (isGroup(v)) {
    // Parsing starts just inside the parenthesis and recurses through parseSum, so the inner tree
    // has no groups left when it returns.
    core::ExprNode* inner = parseSum(position(node) + 1, CloseParen);
    // The complement is applied after the inner expansion, so a negated group nested in another is
    // turned once for each level.
    if (v == NotOpenParen && error_ == 0) complementTree(inner);
    core::freeNode(node);
    return inner;
  }
  node->right = expandChild(node->right);
  node->left = expandChild(node->left);
  return node;
}

// De Morgan's rule, applied in the buffer cells the nodes point to: !(A*B+C) becomes (!A+!B)*!C.
// The grouping now lives only in the tree, so these cells must not be parsed again. Each node has
// its own cell, so none is turned twice.
void Translator::complementTree(core::ExprNode* node) {
  if (node == nullptr) return;
  int16_t& v = *node->token;
  if (isLiteral(v)) {
    v = static_cast<int16_t>(-v);
  } else if (v == And) {
    v = Or;
  } else if (v == Or) {
    v = And;
  } else if (v == OpenParen) {
    v = NotOpenParen;
  } else if (v == NotOpenParen) {
    v = OpenParen;
  }
  complementTree(node->left);
  complementTree(node->right);
}

// Turns a literal into a sum of one term: -5 puts '0' at cube[5], and 7 puts '1' at cube[7]. The
// cell is then marked kReduced, which tells combineTerms that nothing is left to do there.
bool Translator::giveLeafTerm(core::ExprNode* node, const char* message) {
  core::ProductTerm* term = core::newTerm();
  if (term == nullptr) {
    fail(message, kErrorNoMemory);
    return false;
  }
  const int16_t s = *node->token;
  term->cube[std::abs(s)] = s > 0 ? '1' : '0';
  node->terms = term;
  node->termCount = 1;
  *node->token = core::kReduced;
  return true;
}

// Gives every literal leaf its own term and leaves the operators for combineTerms. The complement
// must already be done, because the literals' signs are lost from the cells here.
void Translator::makeLeafTerms(core::ExprNode* node) {
  if (node == nullptr || error_ != 0) return;
  if (isLiteral(*node->token)) {
    giveLeafTerm(node, "\n allocate error 5");
    return;
  }
  if (core::ExprNode* left = node->left; left != nullptr) {
    if (isLiteral(*left->token)) {
      if (!giveLeafTerm(left, "\n allocate error 6")) return;
    } else {
      makeLeafTerms(left);
    }
  }
  if (core::ExprNode* right = node->right; right != nullptr && error_ == 0) {
    if (isLiteral(*right->token)) {
      giveLeafTerm(right, "\n allocate error 7");
    } else {
      makeLeafTerms(right);
    }
  }
}

void Translator::concatSums(core::ExprNode* node, core::ExprNode* a, core::ExprNode* b) {
  // Tested before anything moves, so on failure both children still own their terms.
  if (a->termCount + b->termCount > core::kMaxTermsPerSum) {
    fail("\n Too many product terms in expansion", kErrorTooManyTerms);
    return;
  }
  node->termCount = a->termCount + b->termCount;
  if (a->terms == nullptr) {
    node->terms = b->terms;
  } else {
    // The lists are joined without copying: all terms of a come first, then those of b. Equal
    // terms are kept.
    core::ProductTerm* tail = a->terms;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = b->terms;
    node->terms = a->terms;
  }
  // Ownership has moved to the node. Without this, releasing the children would also free the
  // terms now in the joined list.
  a->terms = b->terms = nullptr;
  a->termCount = b->termCount = 0;
}

// True when one term has '0' and the other '1' at some position. The characters
// '-', '0' and '1' differ from each other by 0x01 only for '0' against '1', so the
// test looks for a byte 0x01 in x XOR y, eight positions at a time.
bool contradicts(const core::ProductTerm& x, const core::ProductTerm& y) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  // Each step loads eight whole bytes, so the cube must extend to a multiple of eight positions.
  for (int i = 0; i < core::kTermPositions; i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, x.cube + i, 8);
    std::memcpy(&b, y.cube + i, 8);
    const uint64_t v = (a ^ b) ^ kOnes;  // a zero byte where the two are '0' and '1'
    // The usual zero-byte test: the result is nonzero exactly when some byte of v is 0. '0' ^ '1'
    // is 0x01, which kOnes turns to 0, while '-' ^ '0' is 0x1D and does not vanish.
    if (((v - kOnes) & ~v & kHighs) != 0) return true;
  }
  return false;
}

// The product of two sums: every term of a with every term of b, in that order;
// products of a signal with its complement are dropped.
void Translator::multiplySums(core::ExprNode* node, core::ExprNode* a, core::ExprNode* b) {
  core::ProductTerm* head = nullptr;
  core::ProductTerm** tail = &head;
  int count = 0;
  core::ProductTerm* spare = nullptr;
  for (const core::ProductTerm* x = a->terms; x != nullptr && error_ == 0; x = x->next) {
    for (const core::ProductTerm* y = b->terms; y != nullptr; y = y->next) {
      // A term left unused by a contradiction serves the next pair, so dropped products cost no
      // allocation.
      if (spare == nullptr && (spare = core::newTerm()) == nullptr) {
        fail("\n allocate error 8", kErrorNoMemory);
        break;
      }
      // Dropped pairs count too, over the whole equation. This bounds the work even where few
      // terms survive.
      if (++merges_ > core::kMaxMergesPerEquation) {
        fail("\n Too many product terms in expansion", kErrorTooManyTerms);
        break;
      }
      // mergeTerms: '-' takes the other side's character; '0' against '1' is empty.
      if (contradicts(*x, *y)) continue;
      for (int i = 0; i < core::kTermPositions; ++i) {
        // For example, "1-0" with "-10" gives "110". Where both sides are set they agree, since
        // contradicting pairs were skipped above. (A+B)*(!A+C) thus leaves A*C, !A*B and B*C.
        spare->cube[i] = x->cube[i] == '-' ? y->cube[i] : x->cube[i];
      }
      if (++count > core::kMaxTermsPerSum) {
        fail("\n Too many product terms in expansion", kErrorTooManyTerms);
        break;
      }
      spare->next = nullptr;
      *tail = spare;
      tail = &spare->next;
      spare = nullptr;
    }
  }
  // Frees the term that was allocated but never linked, whether the last pair was dropped or a
  // limit stopped the loop.
  core::releaseTermList(spare);
  if (error_ != 0) {
    core::releaseTermList(head);
    head = nullptr;
    count = 0;
  }
  // The results are new terms, so both operands are released on success as well as on failure.
  core::releaseTermList(a->terms);
  core::releaseTermList(b->terms);
  a->terms = b->terms = nullptr;
  a->termCount = b->termCount = 0;
  node->terms = head;
  node->termCount = count;
}

// Works from the leaves up: both children become plain sums before their operator is applied, and
// the node then holds the result as a leaf would.
void Translator::combineTerms(core::ExprNode* node) {
  if (node == nullptr || error_ != 0 || *node->token == core::kReduced) return;
  core::ExprNode* left = node->left;
  core::ExprNode* right = node->right;
  if (left == nullptr || right == nullptr) {
    fail(nullptr, kErrorBadToken);
    return;
  }
  combineTerms(left);
  combineTerms(right);
  if (error_ != 0) return;
  if (*node->token == And) {
    multiplySums(node, left, right);
  } else {
    concatSums(node, left, right);
  }
  // After a failure the children stay attached, and run releases them with the rest of the tree.
  if (error_ != 0) return;
  *node->token = core::kReduced;
  // The children's terms were taken over; free what is left of them.
  for (core::ExprNode* child : {left, right}) {
    core::releaseTree(child);
    core::freeNode(child);
  }
  // Clears the links to the freed children, so a later release of the tree does not reach them.
  node->left = node->right = nullptr;
}

int Translator::run(bool asWritten, core::ProductTerm*& terms) {
  terms = nullptr;
  if (!validate()) return kErrorBadToken;
  core::ExprNode* root = parseSum(1, EndOfStatement);
  // Complementing the whole tree gives the sum for the opposite output polarity. It has to come
  // before the leaf terms are made, while the cells still hold literals and operators.
  if (error_ == 0 && !asWritten) complementTree(root);
  if (error_ == 0) makeLeafTerms(root);
  if (error_ == 0) combineTerms(root);
  if (error_ != 0) {
    if (root != nullptr) {
      core::releaseTree(root);
      core::freeNode(root);
    }
    return error_;
  }
  // The list passes to the caller; only the root node itself is freed.
  terms = root->terms;
  core::freeNode(root);
  return 0;
}

// Reads the rest of a statement whose text the translation does not need.
void skipStatement(CompileState& state) {
  while (true) {
    const int c = frontend::readChar(state);
    // The end of the source also ends the skip, so a last statement without its semicolon cannot
    // loop forever.
    if (c == ';' || c == 255 || state.endOfSource) return;
  }
}

// True when the output signal (a pin or its .D) belongs to a pin declared active low: its
// equations were read with the "!" turned, so the source wrote the other polarity.
bool declaredActiveLow(const CompileState& state, int signal) {
  // A pin function's signal word holds its code in the high byte and the pin below it.
  const uint16_t word = state.device.entry(signal).signal;
  int pin = signal;
  // A function signal other than .D gets -1 in place of a pin number, so it is not looked up under
  // the pin it belongs to.
  if ((word & core::kFunctionSignalBit) != 0) pin = word >> 8 == core::kFunctionD ? word & 0xFF : -1;
  for (int i = 0; i < state.pinTable.used && i < core::kPinTableSize; ++i)
    if (state.pinTable.entries[i].number == pin) return state.pinTable.entries[i].activeLow;
  return false;
}

// A second equation for an output is ORed into the first one's sum: say so, and which
// polarity the output gets, as the source writes it. The message file has never said it:
// standard error only.
void warnSecondEquation(CompileState& state, const core::EquationRecord& first, const core::EquationRecord& second) {
  const int signal = std::abs(second.output);
  std::string name = frontend::signalNameText(state, signal);
  name.erase(0, name.find_first_not_of(' '));
  const std::string firstLine = std::to_string(first.line);
  std::string text = "second equation for output " + name + ": its terms are ORed into those of the equation on line " +
                     firstLine;
  // The polarity is mentioned only when the two equations were written with different signs.
  if (first.writtenNegated != second.writtenNegated) {
    const bool fixed = state.device.entry(signal).polarity != core::Polarity::Programmable;
    const bool turned = declaredActiveLow(state, signal);
    // The stored sign is turned back for an active-low pin: an equation recorded as negated there
    // is shown without the "!".
    const std::string wins = first.writtenNegated != turned ? "!" + name : name;
    const std::string loses = second.writtenNegated != turned ? "!" + name : name;
    if (fixed) {
      text += ", each turned to the pin's fixed polarity";
    } else {
      text += ", whose polarity wins: the output is " + wins + ", not " + loses;
    }
  }
  core::Diagnostic d(core::Severity::Warning, second.line, text);
  d.at = second.at;
  d.inMessageFile = false;
  state.diagnostics.report(std::move(d));
}

bool isSkippedKeyword(frontend::TokenCode t) {
  return t == frontend::PinKeyword || t == frontend::DeviceKeyword || t == frontend::NameKeyword ||
         t == frontend::TitleKeyword || t == frontend::SignatureKeyword;
}

}  // namespace

// With a message pointer the caller gets the text and must report it; without one it is reported
// here. A malformed buffer returns kErrorBadToken with an empty message, so the code has to be
// checked as well.
int translateBuffer(CompileState& state, bool asWritten, core::ProductTerm*& terms, std::string* message) {
  Translator translator(state);
  const int result = translator.run(asWritten, terms);
  if (message != nullptr) {
    *message = translator.message();
  } else if (!translator.message().empty()) {
    state.diagnostics.error(translator.message());
  }
  return result;
}

// Reads the right-hand side from the token after the Assign up to the end of the statement, then
// translates it. A reading error returns at once with terms null and the message empty.
int translateEquation(CompileState& state, bool asWritten, core::ProductTerm*& terms, std::string* message,
                      core::EquationRecord* record) {
  if (message != nullptr) message->clear();
  terms = nullptr;
  int16_t* cells = state.tokens();
  // Gives the look-back at cells[i - 1] a defined token when the first operand is read.
  cells[0] = frontend::Assign;
  int i = 0;
  while (true) {
    ++i;
    if (i >= core::kTokenCells) return kErrorTooLong;
    const frontend::TokenCode t = frontend::nextToken(state);
    if (t == Or || t == And || t == frontend::Not || t == CloseParen) {
      cells[i] = t;
    } else if (t == OpenParen) {
      if (cells[i - 1] == frontend::Not) {
        // The negation is folded into the operand: stepping back overwrites the Not, so "!(" takes
        // one cell as NotOpenParen and "!A" one cell as the negative signal number.
        --i;
        cells[i] = NotOpenParen;
      } else {
        cells[i] = OpenParen;
      }
    } else if (frontend::isOperand(t)) {
      if (record != nullptr) {
        bool known = false;
        // Each signal is recorded once, at its first use; t has no sign yet, so A and !A count as
        // the same one.
        for (const auto& read : record->reads) known = known || read.first == t;
        if (!known) record->reads.emplace_back(t, state.tokenStart);
      }
      if (cells[i - 1] == frontend::Not) {
        --i;
        cells[i] = static_cast<int16_t>(-t);
      } else {
        cells[i] = t;
      }
    } else if (t == EndOfStatement) {
      cells[i] = t;
      break;
    } else if (t == frontend::EndOfFile) {
      return kErrorEndOfFile;
    } else {
      return kErrorBadToken;
    }
  }
  return translateBuffer(state, asWritten, terms, message);
}

bool translateEquations(CompileState& state) {
  core::EquationRecord* pending = core::newEquation();
  if (pending == nullptr) {
    state.diagnostics.error(
        "\n Insufficient memory for assembly at line " + std::to_string(core::messageFileLine(state.lineNumber)),
        state.lineNumber);
    return false;
  }
  state.equationList = nullptr;
  core::EquationRecord** tail = &state.equationList;
  int equations = 0;
  // An output is recognised only when its Assign arrives, so two tokens are remembered: the signal
  // and a possible Not before it.
  frontend::TokenCode before = EndOfStatement;     // the token before the current one
  frontend::TokenCode twoBefore = EndOfStatement;  // and the one before that
  core::SourceLocation beforeAt, twoBeforeAt;      // where they start
  // The first equation of each output signal, for the warning about a second one.
  std::map<int, const core::EquationRecord*> firstEquation;
  while (true) {
    const int lineBefore = state.lineNumber;
    const frontend::TokenCode t = frontend::nextToken(state);
    if (isSkippedKeyword(t)) {
      skipStatement(state);
      twoBefore = before;
      twoBeforeAt = beforeAt;
      // Resetting this keeps the skipped statement from supplying the output name of the next
      // equation.
      before = EndOfStatement;
      continue;
    }
    if (t == frontend::EndOfFile) break;
    if (t != frontend::Assign) {
      twoBefore = before;
      twoBeforeAt = beforeAt;
      before = t;
      beforeAt = state.tokenStart;
      continue;
    }
    if (!isLiteral(before) || before < 0) {
      state.diagnostics.error({}, lineBefore, core::LineForm::InEquation);
      delete pending;
      return false;
    }
    if (equations == core::kMaxOutputs) {
      core::Diagnostic d(core::Severity::Error, lineBefore,
                         "\n Too many equations, more than 65, at equation on line #" +
                             std::to_string(core::messageFileLine(lineBefore)));
      d.at = twoBefore == frontend::Not ? twoBeforeAt : beforeAt;
      state.diagnostics.report(std::move(d));
      delete pending;
      return false;
    }
    // From here the list owns the record. Failures further down leave it there for
    // releaseTranslation and must not delete it.
    core::EquationRecord* equation = pending;
    pending = nullptr;
    *tail = equation;
    tail = &equation->next;
    equation->line = lineBefore;
    equation->output = static_cast<int16_t>(twoBefore == frontend::Not ? -before : before);
    equation->at = twoBefore == frontend::Not ? twoBeforeAt : beforeAt;
    // Must be taken before the switch below, which can change the sign of output.
    equation->writtenNegated = equation->output < 0;
    if (state.view != nullptr) {
      state.view->printAt(1, 2, "Translating equation for ");
      frontend::showSignalName(state, equation->output, *state.view);
    }
    bool asWritten = true;
    const int magnitude = std::abs(equation->output);
    // A fixed polarity decides the output's sign, and the sum is complemented if the source wrote
    // the other one. On a FixedLow output 19, an equation for 19 is stored as -19 with asWritten
    // false.
    switch (state.device.entry(magnitude).polarity) {
      case core::Polarity::FixedHigh:
        asWritten = equation->output > 0;
        equation->output = static_cast<int16_t>(magnitude);
        break;
      case core::Polarity::FixedLow:
        asWritten = equation->output < 0;
        equation->output = static_cast<int16_t>(-magnitude);
        break;
      default:
        break;
    }
    std::string message;
    if (translateEquation(state, asWritten, equation->terms, &message, equation) != 0) {
      core::Diagnostic d(core::Severity::Error, equation->line, message, core::LineForm::InEquation);
      d.at = equation->at;
      state.diagnostics.report(std::move(d));
      return false;
    }
    // The key has no sign, so equations for A and !A meet here. emplace keeps the existing entry,
    // so a third equation is also compared with the first.
    const auto [first, isFirst] = firstEquation.emplace(magnitude, equation);
    if (!isFirst) warnSecondEquation(state, *first->second, *equation);
    ++equations;
    pending = core::newEquation();
    if (pending == nullptr) {
      state.diagnostics.error("\n allocate error 10");
      return false;
    }
    before = twoBefore = EndOfStatement;
  }
  // One record is always allocated ahead, so an unused one remains at the end of the source. A
  // source without equations succeeds with an empty list.
  delete pending;
  return true;
}

void releaseTranslation(CompileState& state) {
  core::releaseEquations(state.equationList);
  state.equationList = nullptr;
}

}  // namespace translate
