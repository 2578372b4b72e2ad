#pragma once
// The constructs of the source language beyond plain sums of products: XOR, the
// constants 0 and 1 (and VCC / GND inside expressions), intermediate names, bit
// groups (FIELD) with values and ranges, active-low declarations (PIN 19 = !CS;)
// and truth tables (TABLE). readDesign reads a whole source into one model of its
// equations; the expansion (expansion.h) rewrites it into plain equations for the
// passes and the translation, and the proof evaluates the same model directly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/compile_state.h"

namespace frontend {

/// A place in the source: line and column, both counted from 1.
struct SourcePosition {
  int line = 1;
  int column = 1;
};

/// One node of a right-hand side; children are indices into Design::nodes.
struct DesignNode {
  enum class Kind { Name, Constant, Not, And, Or, Xor, GroupTest, Intermediate };
  Kind kind = Kind::Constant;
  SourcePosition at;
  std::string word;        ///< Name, Intermediate: the word as written (upper case)
  int16_t code = 0;        ///< Name: the code the tokenizer gives the word
  bool activeLow = false;  ///< Name: the word names the asserted state of an active-low pin
  bool value = false;      ///< Constant
  int group = -1;          ///< GroupTest: index into Design::groups
  uint64_t low = 0;        ///< GroupTest: the group's values low..high (bits as the group carries them)
  uint64_t high = 0;
  int a = -1;  ///< Not, And, Or, Xor: operands
  int b = -1;
};

/// One name of a group: its word, code and the bit of the group's values it carries.
struct GroupMember {
  std::string word;
  int16_t code = 0;
  int bit = 0;
  bool activeLow = false;  ///< the bit is the asserted state of an active-low pin
  SourcePosition at;
};

/// A group of names: a FIELD, or a bracket form written in a TABLE.
struct DesignGroup {
  std::string name;                  ///< the FIELD name, or the bracket form as written
  std::vector<GroupMember> members;  ///< most significant first, as written
  uint64_t carried() const;          ///< the bits some member carries
  int lowestBit() const;
};

/// One equation the design computes: written in the source, or one output bit of a table.
struct DesignEquation {
  SourcePosition at;   ///< the target's place
  std::string target;  ///< the target word as written
  int16_t code = 0;    ///< its code
  /// The '!' written before the target, turned over when the target is the asserted state
  /// of an active-low pin: true when the pin's own level is the complement of the right side.
  bool negative = false;
  int root = -1;  ///< the right-hand side
  bool rewritten = false;  ///< uses a construct the passes do not read (so it is rewritten)
  size_t begin = 0;  ///< the statement's bytes in the source text
  size_t end = 0;
  int table = -1;  ///< the table it is an output bit of, or -1
};

/// One message of the design reader.
struct DesignError {
  SourcePosition at;  ///< the offending word, or the place just after a statement that lacks its ";"
  /// Without the message file's line and the line break and blank before it; a text
  /// that starts with its own line break has the syntax check's layout for that fault.
  std::string text;
  std::string word;   ///< the offending word (upper case), or empty
};

/// A source region the passes must read otherwise: replaced by text of the same lines.
struct SourceEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;  ///< the replacement (its line breaks are added after it)
  /// Where the replacement's bytes come from: from each anchor's first (a byte of text) on,
  /// they stand for the source byte of its second (an equation's target). Bytes before the
  /// first anchor stand for begin.
  std::vector<std::pair<size_t, size_t>> anchors;
};

/// The model of a whole source.
struct Design {
  std::vector<DesignNode> nodes;
  std::vector<DesignGroup> groups;  ///< FIELDs first by name, then the groups of tables
  std::vector<DesignEquation> equations;  ///< source order; table outputs where their table stands
  /// Intermediate names that some equation reads, with their definitions (index into
  /// equations); the definitions are not among the outputs.
  std::vector<std::pair<std::string, int>> intermediates;
  std::vector<int> activeLowPins;  ///< pin numbers declared with "!"
  std::vector<DesignError> errors;
  /// True when the source uses any of the constructs above.
  bool extended = false;
  /// The edits that give the plain source the passes read (empty when not extended).
  std::vector<SourceEdit> edits;

  /// The definition of an intermediate name, or -1.
  int intermediate(std::string_view name) const;
  /// True for an equation that defines an intermediate name.
  bool definesIntermediate(int equation) const;
};

/// The source's text as the reader sees it in text mode (CR before LF dropped, byte 26 ends).
std::string textModeSource(std::string_view bytes);

/// The edits that need no declared names: "!" of active-low declarations taken out,
/// FIELD and TABLE statements blanked. Line breaks and columns of the rest stay.
std::vector<SourceEdit> declarationEdits(std::string_view text);

/// What readDesign keeps of a plain equation (one the passes read as written).
enum class DesignModel {
  Whole,    ///< every equation with its right-hand side, as the proof evaluates them
  Rewrite,  ///< only what the rewrite needs: a plain equation is dropped once it is read,
            ///< so that a large source of plain equations costs little beside its text
};

/// Reads a whole source (text mode) against the compile's pin table and device record
/// (after the declarations were read): every equation, FIELD and TABLE, and the edits that
/// make the plain source. Looks names up without recording usage. The errors, the edits
/// and whether the source is extended are the same for either model.
Design readDesign(core::CompileState& state, std::string_view text, DesignModel model = DesignModel::Whole);

/// Applies edits (sorted by begin, not overlapping) to text; each replaced region keeps
/// its line breaks after the replacement.
/// With origins: for each byte of the result, the byte of text it stands for (see
/// SourceEdit::anchors; the line breaks and blanks after a replacement stand for the
/// region's own).
std::string applyEdits(std::string_view text, const std::vector<SourceEdit>& edits,
                       std::vector<size_t>* origins = nullptr);

/// Number of product terms a group range becomes and the terms themselves: each term
/// gives per member '1', '0' or '-' (members in group order).
std::vector<std::string> rangeCover(const DesignGroup& group, uint64_t low, uint64_t high);

}  // namespace frontend
