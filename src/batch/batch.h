#pragma once
// The batch compiler: compiles PLD sources from the command line with the same
// stages as the interactive program, for scripts and build systems.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"

namespace batch {

/// The batch's report of a compile's messages: one line FILE:LINE: severity: text per
/// message (FILE alone when it names no line), kept until the compile is over.
class MessageReport : public core::DiagnosticSink {
 public:
  /// A report of the messages of the compile of source (the name printed before each line).
  explicit MessageReport(std::string source);
  /// Adds one message as a line of text.
  void report(const core::Diagnostic& diagnostic) override;
  /// The lines so far.
  const std::string& text() const { return text_; }
  /// True when an error (not only warnings) came.
  bool anyError() const { return anyError_; }

 private:
  std::string source_;
  std::string text_;
  bool anyError_ = false;
};

/// The output name for a source: its name with the extension replaced, the new
/// extension in lower case unless the source's extension is all upper case.
std::string outputName(const std::string& source, std::string_view extension);

/// Runs the batch compiler as main does; returns the exit status.
int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace batch
