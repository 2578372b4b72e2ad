#pragma once
// Translation of every equation into a sum of products, and the product-term
// file (OUT) that carries the terms to fitting and to the document.

#include <string>

#include "core/compile_state.h"
#include "platform/files/file.h"
#include "core/records.h"

namespace translate {

/// Re-reads the source (rewound, lineNumber 1) and builds state.equationList.
[[nodiscard]] bool translateEquations(core::CompileState& state);
/// Releases the equation list. Closes no file: each stage closes what it opens, and the
/// driver closes the source.
void releaseTranslation(core::CompileState& state);
/// Fills the output tables, writes the product-term file and releases the equation list.
[[nodiscard]] bool writeProductTermFile(core::CompileState& state);
/// The product-term file's name: state.productTermFile when set, else the source name up to
/// its last ".", blanks before it removed, ".OUT".
std::string productTermFileName(const core::CompileState& state);
/// The product-term file's name in messages: state.productTermFileShownAs when set, else
/// productTermFileName.
std::string productTermFileShownName(const core::CompileState& state);
/// Where that file lies: a relative name taken in the compile's directory when one is known.
std::string productTermFilePath(const core::CompileState& state);
/// Reads the ".i", ".o", ".p" header; false when the file ends first.
[[nodiscard]] bool readProductTermHeader(platform::File& file, int& inputWidth, int& outputCount, int& termCount);
/// Reads one term line: entryCount + 1 input characters into inputs (room for 129) and up to
/// outputCount output characters into outputs (room for 66), both NUL-terminated; true when the
/// line ended with a line break.
[[nodiscard]] bool readProductTermLine(platform::File& file, const core::CompileState& state, char* inputs, char* outputs,
                         int outputCount);

/// Error codes of one equation's translation.
constexpr int kErrorBadToken = 1;
constexpr int kErrorEndOfFile = 8;
constexpr int kErrorNoMemory = 128;
constexpr int kErrorTooManyTerms = 0x2000;  ///< a sum grew beyond kMaxTermsPerSum
constexpr int kErrorTooLong = 0x4000;       ///< the right-hand side needs more than 9999 cells

/// Reads one right-hand side with the tokenizer (after "=", up to ";") into state.cells and
/// translates it; the complement when asWritten is false. Returns the error code; the
/// message of the fault, if any, goes to message (in the message file's layout), or
/// without message straight to state.diagnostics.
/// With record, the first place of each signal read goes to record->reads.
int translateEquation(core::CompileState& state, bool asWritten, core::ProductTerm*& terms,
                      std::string* message = nullptr, core::EquationRecord* record = nullptr);
/// Translates the right-hand side already in state.cells (cell 0 Assign, cells 1.. up to
/// and including EndOfStatement, Not folded into literals and groups). Returns the error
/// code and, in message, the message of the fault, if any (without message it goes to
/// state.diagnostics).
int translateBuffer(core::CompileState& state, bool asWritten, core::ProductTerm*& terms,
                    std::string* message = nullptr);

}  // namespace translate
