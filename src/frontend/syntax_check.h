#pragma once
// The three passes of the syntax check and the pin table's dictionary.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/compile_state.h"
#include "platform/files/file.h"

namespace frontend {

/// Passes 1 and 2: statement separators, then declarations, device lookup, GND / VCC.
[[nodiscard]] bool checkDeclarations(core::CompileState& state);
/// Pass 3: every equation's output and right-hand side; records pin usage.
[[nodiscard]] bool checkEquations(core::CompileState& state);
/// Where checkExpression found its fault.
struct ExpressionFault {
  std::optional<core::SourceLocation> at;  ///< the offending token, or unset
  std::string word;                        ///< its word (a name, an operator of another language)
  /// The place and word of each cell of the token buffer (the check's working data).
  std::vector<core::SourceLocation> places;
  std::vector<std::string> words;
};

/// Checks one right-hand side (token after "=" up to and including ";"); on a fault
/// returns false with its message (possibly empty) in message, and its place in fault.
[[nodiscard]] bool checkExpression(core::CompileState& state, bool singleFuse, std::string& message, ExpressionFault* fault = nullptr);
/// The code of a 20-character blank-filled word: a PinCode, a pin-function entry, or 0.
int16_t lookupName(core::CompileState& state, const char* word);
/// Index of the first used pin-table entry whose number is n, or -1.
int findPinNumber(const core::CompileState& state, int n);
/// Empties the pin table (empty names, number 0, usage 0) and resets the statement
/// texts and deviceFound: the reset at the start of a compile.
void resetCompile(core::CompileState& state);

/// Writes the name of a signal (sign prefix, declared name, suffix) to stream;
/// 0 when |signal| is beyond entryCount (nothing written), else 1.
int writeSignalName(const core::CompileState& state, int signal, platform::File& stream);
/// The same text, shown at the view's cursor followed by 10 blanks.
int showSignalName(const core::CompileState& state, int signal, core::CompileView& view);
/// The same text as a string (empty for a signal beyond entryCount).
std::string signalNameText(const core::CompileState& state, int signal);

}  // namespace frontend
