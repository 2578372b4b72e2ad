#pragma once
// The batch compiler: compiles PLD sources from the command line with the same
// stages as the interactive program, for scripts and build systems.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"

namespace core {
struct CompileState;
}

namespace batch {

/// How the batch shows a compile's messages on standard error.
struct MessageOptions {
  /// Show the source line and a caret under the column after each message that has a
  /// place (on by default where standard error is a terminal; --no-caret).
  bool showSource = false;
  /// Errors, and warnings, shown at most per source: each severity counts on its own, so
  /// that warnings never hide the error that failed the compile; 0 shows all
  /// (--max-messages). Notes are not counted. The message file keeps every one.
  int limit = 20;
};

/// Messages shown per source unless --max-messages says otherwise.
constexpr int kDefaultMessageLimit = 20;

/// The batch's report of a compile's messages on standard error, each as it comes:
/// "FILE:LINE:COL: severity: TEXT: 'WORD'" (see core::formatDiagnostic), the word as the
/// source spells it. A message that only repeats the one before it is not shown; after
/// the limit the rest are counted, and finish() says how many were left out.
class MessageReport : public core::DiagnosticSink {
 public:
  /// A report of the messages of the compile of source (the name printed before each line).
  MessageReport(std::string source, std::ostream& err, MessageOptions options = {});
  ~MessageReport() override;
  MessageReport(const MessageReport&) = delete;
  MessageReport& operator=(const MessageReport&) = delete;

  /// Shows one message (or counts it, past the limit).
  void report(const core::Diagnostic& diagnostic) override;
  /// Once the compile is over: the line that says how many messages were left out, if any.
  /// messageFile names the file that keeps them all, or is empty.
  void finish(const std::string& messageFile = {});
  /// True when an error (not only warnings) came.
  bool anyError() const { return anyError_; }
  /// Messages (errors and warnings) shown so far.
  int shown() const { return shown_[0] + shown_[1]; }
  /// Counts messages left out elsewhere (held back past the limit), inMessageFile of them
  /// in the message file; error: one was an error.
  void addLeftOut(long long count, long long inMessageFile, bool error);

 private:
  class SourceLines;
  std::string source_;
  std::ostream& err_;
  MessageOptions options_;
  std::unique_ptr<SourceLines> lines_;
  int shown_[2] = {};  ///< errors and warnings shown
  long long leftOut_ = 0;
  long long leftOutInFile_ = 0;  ///< of those left out, the ones the message file has
  bool anyError_ = false;
};

/// Outputs with too many products: a note for each, at its equation, with the lowest -O
/// level at which it fits or that none does (with its terms and the cell's rows).
void reportFitNotes(const core::CompileState& state, MessageReport& report);

/// Messages kept back until it is known whether they are wanted (--check and --test
/// compile again at a higher level when a design does not fit). Keeps what a report with
/// the same limit would show, and counts the rest.
class HeldMessages : public core::DiagnosticSink {
 public:
  explicit HeldMessages(int limit) : limit_(limit) {}
  void report(const core::Diagnostic& diagnostic) override;
  /// Passes the messages kept to report, the rest as counted.
  void replay(MessageReport& report) const;

 private:
  int limit_;
  int counted_[2] = {};  ///< errors and warnings kept
  std::vector<core::Diagnostic> kept_;
  long long beyond_ = 0;
  long long beyondInFile_ = 0;
  bool anyError_ = false;
};

/// The output name for a source: its name with the extension replaced, the new
/// extension in lower case unless the source's extension is all upper case.
std::string outputName(const std::string& source, std::string_view extension);

/// Runs the batch compiler as main does; returns the exit status. errIsTerminal: err is
/// a terminal, so messages show their source line unless --no-caret.
int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

}  // namespace batch
