// The message file's layout of a message and the fan-out of Diagnostics.
#include "core/diagnostics.h"

namespace core {

std::string Diagnostic::message() const {
  std::string t(text);
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  const size_t begin = t.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return t.substr(begin, t.find_last_not_of(' ') - begin + 1);
}

std::optional<SourceLocation> Diagnostic::place() const {
  if (at) return at->line > 0 ? at : std::nullopt;
  if (line) return SourceLocation{*line, 0};
  return std::nullopt;
}

std::string formatDiagnostic(std::string_view file, const Diagnostic& d) { return formatDiagnostic(file, d, d.word); }

std::string formatDiagnostic(std::string_view file, const Diagnostic& d, std::string_view word) {
  std::string out(file);
  if (const std::optional<SourceLocation> p = d.place(); p && p->line > 0) {
    out += ':' + std::to_string(p->line);
    if (p->column > 0) out += ':' + std::to_string(p->column);
  }
  switch (d.severity) {
    case Severity::Error: out += ": error: "; break;
    case Severity::Warning: out += ": warning: "; break;
    case Severity::Note: out += ": note: "; break;
  }
  const std::string text = d.message();
  out += text.empty() ? "invalid equation" : text;
  if (!word.empty()) {
    out += ": '";
    out += word;
    out += '\'';
  }
  return out;
}

void MessageFileSink::report(const Diagnostic& d) {
  // The text, then the line in the form the message asks for, as two writes.
  if (!d.text.empty()) file_.write(d.text);
  if (!d.line) return;
  const int line = messageFileLine(*d.line);
  switch (d.form) {
    case LineForm::None: break;
    case LineForm::OnLine: file_.printf(" on line #%d", line); break;
    case LineForm::InEquation: file_.printf("\n in equation on line #%d", line); break;
    case LineForm::EquationStart: file_.printf("\nIn equation beginning on line number %d", line); break;
  }
}

void Diagnostics::report(Diagnostic diagnostic) {
  ++count_;
  if (map_ != nullptr) {
    if (diagnostic.at) diagnostic.at = map_->original(*diagnostic.at);
    if (diagnostic.line) diagnostic.line = map_->original(SourceLocation{*diagnostic.line, 0}).line;
  }
  if (diagnostic.inMessageFile) file_.report(diagnostic);
  if (sink_ != nullptr) sink_->report(diagnostic);
}

}  // namespace core
