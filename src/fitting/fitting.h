#pragma once
// Architecture selection, fuse-map assembly and the JEDEC fuse file.

#include "frontend/compile_state.h"
#include "platform/file.h"

namespace fitting {

/// Chooses the macrocell mode and writes the mode, signature and row fuses.
bool selectArchitecture(frontend::CompileState& state);
/// Programs the product-term rows, polarity and single fuses from the product-term file.
bool assembleFuseMap(frontend::CompileState& state);
/// Writes the JEDEC fuse file of the fuse map to an open file (binary or text mode).
bool writeJedec(const frontend::CompileState& state, platform::File& out);

}  // namespace fitting
