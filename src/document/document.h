#pragma once
// The document file: heading, pinout drawing, buried nodes and the translated equations.

#include "core/compile_view.h"
#include "core/compile_state.h"
#include "platform/files/file.h"

namespace document {

/// Writes the whole document (text mode file, ends with byte 26) from the last compile;
/// the view shows the message when the product-term file cannot be opened.
bool writeDocumentText(core::CompileState& state, platform::File& doc, core::CompileView& view);
/// Writes the name field of one pin of the drawing; side 0 = left (20 columns), 1 = right.
void writePinField(const core::CompileState& state, int pin, int side, platform::File& doc);

}  // namespace document
