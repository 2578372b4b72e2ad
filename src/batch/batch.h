#pragma once
// The batch compiler: compiles PLD sources from the command line with the same
// stages as the interactive program, for scripts and build systems.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

/// One message of a compile, parsed back out of the message file's text.
struct Message {
  int line = 0;          ///< 0 when the message names no line
  bool warning = false;  ///< true for a warning, false for an error
  std::string text;      ///< the message without its line suffix and leading blanks
};

/// Splits the text written to a message file into messages.
std::vector<Message> parseMessages(std::string_view text);

/// The output name for a source: its name with the extension replaced, the new
/// extension in lower case when the source's extension is lower case.
std::string outputName(const std::string& source, std::string_view extension);

/// Runs the batch compiler as main does; returns the exit status.
int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace batch
