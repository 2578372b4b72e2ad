#pragma once
// The records of the translation: expression-tree nodes over the equation
// token buffer, product terms, one record per translated equation and the
// nodes of the multi-output product-term list.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/diagnostics.h"

namespace core {

/// Positions of a product term: one per signal number 0..127.
constexpr int kTermPositions = 128;
/// Cell value of a node whose sum of products has been computed.
constexpr int16_t kReduced = 0xF00;
/// Largest sum of products one expression may produce.
constexpr int kMaxTermsPerSum = 4096;
/// Largest number of term pairs one equation may merge while multiplying out; it
/// bounds the work of products whose pairs mostly contradict each other (the
/// result stays small, the work does not).
constexpr long kMaxMergesPerEquation = 1L << 22;
/// Conflict flag of an equation: conflicting use of a pin.
constexpr uint16_t kPinConflict = 2;

/// One product of literals over signal numbers.
struct ProductTerm {
  /// '-' absent, '1' true literal, '0' complement; position 0 NUL when the product is empty.
  char cube[kTermPositions + 1];
  ProductTerm* next = nullptr;
};

/// One node of an expression tree; its kind is the value of the cell it refers to.
struct ExprNode {
  int16_t* token = nullptr;
  ExprNode* left = nullptr;
  ExprNode* right = nullptr;
  ProductTerm* terms = nullptr;
  int termCount = 0;  ///< length of terms, kept so that the bound is checked without walking
};

/// One translated equation; owns its term list.
struct EquationRecord {
  int line = 0;  ///< the source line the equation starts on
  core::SourceLocation at;  ///< the place of the output's name (of its "!")
  int16_t output = 0;  ///< signal number of the target, negative for the complemented output
  bool writtenNegated = false;  ///< the source wrote the output as "!NAME" (before a fixed polarity)
  /// The first place where the right-hand side reads each signal (signal number, place),
  /// for messages about an input.
  std::vector<std::pair<int16_t, core::SourceLocation>> reads;
  ProductTerm* terms = nullptr;
  EquationRecord* next = nullptr;
  uint16_t conflicts = 0;
};

/// Node of the product-term list; refers to a term it does not own.
struct TermListNode {
  ProductTerm* term = nullptr;
  TermListNode* next = nullptr;
};

/// Allocators: each returns nullptr when memory runs out.
ExprNode* newNode();
ProductTerm* newTerm();
EquationRecord* newEquation();
TermListNode* newTermListNode();

/// Frees one node, not its children and not its terms.
void freeNode(ExprNode* node);
/// Frees a term and every term linked after it.
void releaseTermList(ProductTerm* term);
/// Releases the terms of a reduced node and, below it, the subtrees of its children;
/// frees the children. The node itself stays for the caller.
void releaseTree(ExprNode* node);
/// Frees the given equation record, the records after it and all their terms.
void releaseEquations(EquationRecord* equation);
/// Frees a product-term list node and the nodes after it, not the terms.
void releaseTermListNodes(TermListNode* node);

/// Number of terms in a list.
int countTerms(const ProductTerm* term);

}  // namespace core
