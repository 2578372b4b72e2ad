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

void MessageFileSink::report(const Diagnostic& d) {
  // Text and line go as two writes, as the stages have always written them.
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

void Diagnostics::report(const Diagnostic& diagnostic) {
  file_.report(diagnostic);
  if (sink_ != nullptr) sink_->report(diagnostic);
}

}  // namespace core
