#pragma once
// The passes and the translation read plain equations only. A source that uses XOR,
// constants, intermediate names, FIELD groups, active-low declarations or TABLEs is
// read by them in its plain rewrite, line for line: the declarations before pass 1,
// the equations after pass 2 (when the declared names are known).

#include "core/compile_state.h"

namespace frontend {

/// Before pass 1: when the source has active-low declarations, FIELDs or TABLEs, the
/// passes read it with the "!" of the declarations taken out and those statements
/// blanked (their lines kept); the source as written is kept in state.writtenSource.
void prepareDeclarations(core::CompileState& state);
/// After pass 2: reads the whole design against the pin table; reports each fault of
/// the new constructs with its line and column and returns false. When the source uses
/// them, marks the active-low pins and lets pass 3 and the translation read the plain
/// rewrite from here on, their messages' places mapped back to the source
/// (state.rewriteMap, the diagnostics' location map).
bool expandDesign(core::CompileState& state);

}  // namespace frontend
