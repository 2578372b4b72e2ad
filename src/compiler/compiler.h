#pragma once
// The stages of one compile after the source and the message file are open:
// reset, syntax check, translation, architecture selection, product-term file
// and fuse-map assembly, with their status texts. The interactive program and
// the batch compiler both run a compile through this one routine.

#include "core/compile_state.h"

namespace compiler {

/// How far a compile got, and which outputs may be written from it.
struct CompileOutcome {
  bool syntaxOk = false;        ///< the three passes of the syntax check passed
  bool listAvailable = false;   ///< the product-term file was written: a document can be written
  bool jedecAvailable = false;  ///< the fuse map was assembled: a JEDEC file can be written
};

/// Runs the compile on state.sourceStream (open) with state.messageStream (open), showing
/// the status texts through state.view.
CompileOutcome runCompile(core::CompileState& state);

}  // namespace compiler
