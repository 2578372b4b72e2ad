#pragma once
// The reduction stage of a compile: the sums of products of the translation are
// minimised before fitting, as far as state.reduceLevel asks (the batch's -O).
//
//   0  every product as translated (the stage only counts the terms);
//   1  false, repeated and absorbed products dropped, the rest in their order;
//   2  a minimum or near-minimum sum, never more products than level 1;
//   3  as 2, and an output of programmable polarity takes the sum of its complement,
//      with the opposite output sign, when that needs fewer products.
//
// The function of an output is the sum of every equation that writes its signal (the
// later equations' terms go to the first one's output column); a reduced sum replaces
// the first equation's terms and the others are left without terms. The VCC and GND
// literals count as the constants they drive: a product with a false constant is
// dropped, a true constant leaves the product, and a product of nothing is written as
// the single literal VCC. Outputs set by a single fuse are left as they are.

#include <string>
#include <vector>

#include "core/compile_state.h"

namespace compiler {

constexpr int kMaxReduceLevel = 3;

/// After the syntax check: false (an error reported) when the caller's options that run
/// on the chip model (state.chipModelUse) or a reduceLevel above 0, whose proof runs on
/// it, meet a device the chip model does not know.
bool chipModelKnowsDevice(core::CompileState& state);

/// Reduces every equation's sum and fills state.outputSums. Every reduced sum is proved
/// equal to the translated one before it replaces it; a sum that is not is a fault of
/// this program: it is reported as an internal error and the stage returns false.
[[nodiscard]] bool reduceEquations(core::CompileState& state);

/// Proof of the assembled fuse map of a reduced design, run before any file is written
/// from it; true when the design is not reduced or the proof holds.
[[nodiscard]] bool proveReducedFuseMap(core::CompileState& state);

/// What a higher level would make of an output that did not fit.
struct FitNote {
  int signal = 0;
  int line = 0;   ///< the line of the output's first equation
  core::SourceLocation at;  ///< the place of the output's name there
  int level = 0;  ///< the lowest level at which this output fits its cell, or the highest tried
  int terms = 0;  ///< the output's products at that level
  int rows = 0;   ///< the rows of the output's cell
  bool fits = false;
};

/// After a compile (state, at state.reduceLevel) whose fuse-map assembly found outputs with
/// too many products: compiles the source again at each higher level, writing no file
/// (the product terms go to a temporary that is removed), and tells for each such output
/// the lowest level at which that output fits its cell. Empty when no output overflowed, the
/// level is already the highest, or the trials cannot be run.
std::vector<FitNote> fitNotes(const core::CompileState& state);

namespace testing {
/// Tests only: a change made to every reduced sum before it is proved (nullptr: none),
/// to show that a wrong reduction is caught.
void setReductionFault(void (*fault)(std::vector<std::string>& cover));
}  // namespace testing

}  // namespace compiler
