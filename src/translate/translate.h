#pragma once
// Translation of every equation into a sum of products, and the product-term
// file (OUT) that carries the terms to fitting and to the document.

#include <string>

#include "frontend/compile_state.h"
#include "platform/file.h"

namespace translate {

/// Re-reads the source (rewound, lineNumber 1) and builds state.equationList.
bool translateEquations(frontend::CompileState& state);
/// Releases the equation list and closes the files the compile opened, except messageStream.
void releaseTranslation(frontend::CompileState& state);
/// Fills the output tables, writes the product-term file and releases the equation list.
bool writeProductTermFile(frontend::CompileState& state);
/// The product-term file's name: the source name up to its last ".", blanks before it removed, ".OUT".
std::string productTermFileName(const frontend::CompileState& state);
/// Reads the ".i", ".o", ".p" header; false when the file ends first.
bool readProductTermHeader(platform::File& file, int& inputWidth, int& outputCount, int& termCount);
/// Reads one term line: entryCount + 1 input characters into inputs (room for 129) and up to
/// outputCount output characters into outputs (room for 66), both NUL-terminated; true when the
/// line ended with a line break.
bool readProductTermLine(platform::File& file, const frontend::CompileState& state, char* inputs, char* outputs,
                         int outputCount);

}  // namespace translate
