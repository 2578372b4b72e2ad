#pragma once
// The document file: heading, pinout drawing, buried nodes and the translated equations.

#include <optional>
#include <string>

#include "core/compile_view.h"
#include "core/compile_state.h"
#include "platform/files/file.h"

namespace document {

/// Writes the whole document (text mode file, ends with byte 26) from the last compile;
/// the view shows the message when the product-term file cannot be opened.
[[nodiscard]] bool writeDocumentText(const core::CompileState& state, platform::File& doc, core::CompileView& view);
/// The document from the last compile as text: LF line ends (the file, written in text
/// mode, holds CR LF), byte 26 at the end; nullopt when its product-term file cannot be
/// read back.
std::optional<std::string> documentText(const core::CompileState& state);
/// Writes the name field of one pin of the drawing; side 0 = left (20 columns), 1 = right.
void writePinField(const core::CompileState& state, int pin, int side, platform::File& doc);

}  // namespace document
