// Allocation and release of the translation's records: tree nodes, terms, equations, list nodes.

#include "core/records.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace core {

// Allocates the translation's records with non-throwing new, so callers must test for null, and
// releases them along their next links. The list loops save the link before deleting the record
// that holds it, and a null list is simply empty. Trees are released by recursion, so the stack
// grows with tree depth.
ExprNode* newNode() { return new (std::nothrow) ExprNode; }

ProductTerm* newTerm() {
  ProductTerm* term = new (std::nothrow) ProductTerm;
  if (term != nullptr) {
    // The cube has no initialiser of its own; all 128 positions become absent and index 128 ends
    // the string.
    std::memset(term->cube, '-', kTermPositions);
    term->cube[kTermPositions] = '\0';
  }
  return term;
}

EquationRecord* newEquation() { return new (std::nothrow) EquationRecord; }

TermListNode* newTermListNode() { return new (std::nothrow) TermListNode; }

void freeNode(ExprNode* node) { delete node; }

// Lists are walked iteratively: a sum may hold thousands of terms.
void releaseTermList(ProductTerm* term) {
  while (term != nullptr) {
    ProductTerm* next = term->next;
    delete term;
    term = next;
  }
}

void releaseTree(ExprNode* node) {
  if (node == nullptr) return;
  releaseTermList(node->terms);
  node->terms = nullptr;
  node->termCount = 0;
  // releaseTree leaves its argument allocated, hence the separate freeNode for each child.
  for (ExprNode* child : {node->left, node->right}) {
    if (child == nullptr) continue;
    releaseTree(child);
    freeNode(child);
  }
  // The surviving node keeps no dangling links, so releasing it again does nothing.
  node->left = nullptr;
  node->right = nullptr;
}

void releaseEquations(EquationRecord* equation) {
  while (equation != nullptr) {
    EquationRecord* next = equation->next;
    releaseTermList(equation->terms);
    delete equation;
    equation = next;
  }
}

void releaseTermListNodes(TermListNode* node) {
  while (node != nullptr) {
    TermListNode* next = node->next;
    delete node;
    node = next;
  }
}

int countTerms(const ProductTerm* term) {
  int n = 0;
  for (; term != nullptr; term = term->next) ++n;
  return n;
}

}  // namespace core
