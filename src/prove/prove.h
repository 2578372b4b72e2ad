#pragma once
// Proves that a fuse map computes a source's equations: every function of every
// output (its value or register's next value, its enable, and the 22V10's
// asynchronous reset and synchronous preset) is compared over all values of the
// inputs it reads, the chip's side evaluated on the chip model of the fuses and
// the source's side on the right-hand sides as written, not on their translation.

#include <string>
#include <string_view>
#include <vector>

#include "chipmodel/chip.h"
#include "chipmodel/vectors.h"
#include "core/compile_state.h"

namespace prove {

/// One finding: the source line it concerns (0: none) and its text, without the
/// "FILE:LINE: error: " prefix.
struct Finding {
  int line = 0;
  std::string text;
};

struct Proof {
  std::vector<Finding> differences;  ///< functions the chip computes otherwise (errors)
  std::vector<Finding> warnings;     ///< cells without an equation that drive their pin
  std::vector<Finding> errors;       ///< the proof could not be made (no such device, bad fuses)
  bool matches() const { return differences.empty() && errors.empty(); }
};

/// The compiled design's fuse map (state.fuses(), right after runCompile) against the
/// source text the compile read.
Proof proveFuseMap(const core::CompileState& state, std::string_view sourceText);
/// The same, reading the source again from state.sourceFileName.
Proof proveFuseMap(const core::CompileState& state);
/// A chip (from a JEDEC file, say) against the compiled source's equations.
Proof proveChip(const core::CompileState& state, std::string_view sourceText, const chipmodel::Chip& chip);

/// The fuse map of a compile as '0' / '1' characters, device.fuseCount of them.
std::string fuseString(const core::CompileState& state);
/// The chip model's kind for a compiled device, chosen by the record's family and checked
/// against its fuse count; nothing for a device the chip model does not know.
std::optional<chipmodel::DeviceKind> chipKindOf(const core::DeviceRecord& device);
/// "the chip model knows GAL16V8, GAL20V8, ...", from the kinds the chip model knows.
std::string knownChipsText();
/// The chip model of a compile's fuse map; nothing (error set) when the chip model does
/// not know the device.
std::optional<chipmodel::Chip> compiledChip(const core::CompileState& state, std::string* error);
/// The declared pins and nodes of a compile, names as declared (trailing blanks removed).
std::vector<chipmodel::PinName> declaredPins(const core::CompileState& state);

}  // namespace prove
