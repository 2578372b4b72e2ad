#pragma once
// The messages of a compile as data: each has a severity, the source line it is
// about (the true line, or none) and its text. The stages hand every message to
// Diagnostics, which passes it to the message file and to one further sink (the
// batch compiler's report, a test's recorder).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"

namespace core {

enum class Severity { Error, Warning };

/// How the message file shows the line of a message after its text.
enum class LineForm {
  None,           ///< nothing (the text names no line, or names it itself)
  OnLine,         ///< " on line #N": the syntax check
  InEquation,     ///< "\n in equation on line #N": the translation
  EquationStart,  ///< "\nIn equation beginning on line number N": the architecture selection
};

/// One message of a compile.
struct Diagnostic {
  Severity severity = Severity::Error;
  std::optional<int> line;  ///< the source line the message is about, counted from 1
  /// The message as the message file has it, without its line: the line break and
  /// blank it starts with are the file's layout, not part of the message.
  std::string text;
  LineForm form = LineForm::None;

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

/// Writes messages to the message file in its layout. The line there is a signed
/// 16-bit number, as the file has always had it: above 32767 it goes negative.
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

  void report(const Diagnostic& diagnostic);
  /// An error; text in the message file's layout (see Diagnostic::text).
  void error(std::string text, std::optional<int> line = std::nullopt, LineForm form = LineForm::None) {
    report({Severity::Error, line, std::move(text), form});
  }
  void warning(std::string text, std::optional<int> line = std::nullopt, LineForm form = LineForm::None) {
    report({Severity::Warning, line, std::move(text), form});
  }
  /// The further sink, or nullptr for the message file alone; the caller keeps it alive.
  void setSink(DiagnosticSink* sink) { sink_ = sink; }

 private:
  MessageFileSink file_;
  DiagnosticSink* sink_ = nullptr;
};

/// The line as the message file writes it: the low 16 bits, signed.
inline int messageFileLine(int line) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(line))); }

}  // namespace core
