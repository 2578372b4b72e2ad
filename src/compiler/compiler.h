#pragma once
// The stages of one compile after the source and the message file are open:
// reset, syntax check, translation, architecture selection, product-term file
// and fuse-map assembly, with their status texts. The interactive program and
// the batch compiler both run a compile through this one routine.

#include "core/compile_outcome.h"
#include "core/compile_state.h"

namespace compiler {

/// The outcome of runCompile (how far it got, which outputs may be written).
using CompileOutcome = core::CompileOutcome;

/// Where runCompile stops.
enum class CompileStop {
  Complete,        ///< after every stage
  BeforeAssembly,  ///< once the product-term file is written, before fuse-map assembly,
                   ///< so that a test can change the file first
};

/// Runs the compile on state.sourceStream (open) with state.messageStream (open), showing
/// the status texts through state.view, up to stop.
[[nodiscard]] CompileOutcome runCompile(core::CompileState& state, CompileStop stop = CompileStop::Complete);

}  // namespace compiler
