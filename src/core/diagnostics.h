#pragma once
// The messages of a compile as data: each has a severity, the source line the
// message file names (the true line, or none), its text and, where the fault
// stands at a word of the source, that place (line and column) and the word.
// The stages hand every message to Diagnostics, which passes it to the message
// file and to one further sink (the batch compiler's report, a test's recorder).
// A source read through a translation (another dialect turned into this one in
// memory) sets a LocationMap, so that every place names the user's own file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"

namespace core {

enum class Severity { Error, Warning, Note };

/// A place in a source: line and column counted from 1, one column per byte (a tab is
/// one column). Column 0: the line is known, the column is not.
struct SourceLocation {
  int line = 0;
  int column = 0;
  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

/// How the message file shows the line of a message after its text.
enum class LineForm {
  None,           ///< nothing (the text names no line, or names it itself)
  OnLine,         ///< " on line #N": the syntax check
  InEquation,     ///< "\n in equation on line #N": the translation
  EquationStart,  ///< "\nIn equation beginning on line number N": the architecture selection
};

/// One message of a compile.
struct Diagnostic {
  Diagnostic() = default;
  Diagnostic(Severity severity_, std::optional<int> line_ = std::nullopt, std::string text_ = {},
             LineForm form_ = LineForm::None)
      : severity(severity_), line(line_), text(std::move(text_)), form(form_) {}

  Severity severity = Severity::Error;
  std::optional<int> line;  ///< the source line the message is about, counted from 1
  /// The message as the message file has it, without its line: the line break and
  /// blank it starts with are the file's layout, not part of the message.
  std::string text;
  LineForm form = LineForm::None;
  /// Where the fault stands: the first byte of the offending word, or the place just
  /// after a statement that lacks its ";". Unset: the message names `line` alone, or no
  /// place at all. Set with line 0: the fault has no place in the source, whatever line
  /// the message file names.
  std::optional<SourceLocation> at;
  /// The offending word (as the reader gives it: upper case), or empty.
  std::string word;
  /// False for what the message file has never said (warnings about what the compile
  /// did, notes): such a message reaches only the further sink.
  bool inMessageFile = true;
  /// True when the message only repeats the fault of the message before it (a second
  /// message the same fault makes): the message file keeps it, a reader of one message
  /// per fault skips it.
  bool repeats = false;

  /// The place to show: `at`, else `line` without column; nullopt when there is none.
  std::optional<SourceLocation> place() const;

  /// The text on one line: line breaks and other control characters become blanks,
  /// outer blanks go. Empty for a message that is only a line ("in equation on line #N").
  std::string message() const;
};

/// Receives the messages of a compile as they are reported.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void report(const Diagnostic& diagnostic) = 0;
};

/// Maps a place in the text the stages read to the place in the user's file it came
/// from (a source translated from another dialect in memory).
class LocationMap {
 public:
  virtual ~LocationMap() = default;
  virtual SourceLocation original(SourceLocation place) const = 0;
};

/// One message as compilers print it: "FILE:LINE:COL: error: TEXT: 'WORD'", with
/// ":COL" left out for a column of 0, ":LINE:COL" for a message without a place, and
/// ": 'WORD'" without a word. TEXT is Diagnostic::message(); an empty one (a message that
/// was only a line) reads "invalid equation". No line feed at the end.
std::string formatDiagnostic(std::string_view file, const Diagnostic& diagnostic);
/// The same with the word given (the user's own spelling of diagnostic.word).
std::string formatDiagnostic(std::string_view file, const Diagnostic& diagnostic, std::string_view word);

/// Writes messages to the message file in its layout. The line there is a signed 16-bit
/// number, so that files and tools that read it see the values they expect: above 32767
/// it goes negative.
class MessageFileSink : public DiagnosticSink {
 public:
  explicit MessageFileSink(platform::File& file) : file_(file) {}
  void report(const Diagnostic& diagnostic) override;

 private:
  platform::File& file_;
};

/// Keeps every message, for tests.
class RecordingSink : public DiagnosticSink {
 public:
  void report(const Diagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
  std::vector<Diagnostic> diagnostics;
};

/// Where the stages report: the message file, then the sink set with setSink (if any).
class Diagnostics {
 public:
  explicit Diagnostics(platform::File& messageFile) : file_(messageFile) {}
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  /// Passes the message to the message file (unless !inMessageFile) and the further sink,
  /// the line and place mapped through the location map when one is set.
  void report(Diagnostic diagnostic);
  /// An error; text in the message file's layout (see Diagnostic::text).
  void error(std::string text, std::optional<int> line = std::nullopt, LineForm form = LineForm::None) {
    report({Severity::Error, line, std::move(text), form});
  }
  void warning(std::string text, std::optional<int> line = std::nullopt, LineForm form = LineForm::None) {
    report({Severity::Warning, line, std::move(text), form});
  }
  /// The further sink, or nullptr for the message file alone; the caller keeps it alive.
  void setSink(DiagnosticSink* sink) { sink_ = sink; }
  /// The map of places back to the user's file, or nullptr; the caller keeps it alive.
  void setLocationMap(const LocationMap* map) { map_ = map; }
  /// Messages reported so far.
  size_t count() const { return count_; }

 private:
  MessageFileSink file_;
  DiagnosticSink* sink_ = nullptr;
  const LocationMap* map_ = nullptr;
  size_t count_ = 0;
};

/// The line as the message file writes it: the low 16 bits, signed.
inline int messageFileLine(int line) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(line))); }

}  // namespace core
