// Tests of the diagnostics interface and its sinks.

#include "core/diagnostics.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// Sends every diagnostic of the table through a Diagnostics object that has both a message file
// and a recording sink, then compares what each received. The file must hold the text as given,
// with CR LF line ends and the suffix its LineForm asks for, while the recorder must hold the
// unchanged fields. Line numbers in the file wrap to 16 signed bits: 40000 appears as 40000 -
// 65536 = -25536, and 65548 as 12. Without a line number, LineForm::OnLine adds no suffix.
TEST(DiagnosticsTest, TheMessageFileGetsEachLayoutAndThe16BitLine) {
  struct Case {
    Diagnostic diagnostic;
    const char* file;     // the message file's bytes (text mode: CR LF)
    const char* message;  // the one-line text
  } cases[] = {
      {{Severity::Error, 7, "\n Pin name used more than once", LineForm::OnLine},
       "\r\n Pin name used more than once on line #7", "Pin name used more than once"},
      {{Severity::Warning, 32768, "Warning pinname too long truncated to 16 characters", LineForm::OnLine},
       "Warning pinname too long truncated to 16 characters on line #-32768",
       "Warning pinname too long truncated to 16 characters"},
      {{Severity::Error, 65536 + 12, "\n allocate error 3", LineForm::InEquation},
       "\r\n allocate error 3\r\n in equation on line #12", "allocate error 3"},
      {{Severity::Error, 40000, "", LineForm::EquationStart}, "\r\nIn equation beginning on line number -25536", ""},
      {{Severity::Error, 9, "\n Insufficient memory for assembly at line 9", LineForm::None},
       "\r\n Insufficient memory for assembly at line 9", "Insufficient memory for assembly at line 9"},
      {{Severity::Error, std::nullopt, "Unable to open X.OUT ", LineForm::OnLine}, "Unable to open X.OUT ",
       "Unable to open X.OUT"},
  };
  for (const Case& c : cases) {
    platform::File file;
    file.openMemory(platform::FileMode::WriteText);
    Diagnostics diagnostics(file);
    RecordingSink recorder;
    diagnostics.setSink(&recorder);
    diagnostics.report(c.diagnostic);
    EXPECT_EQ(file.contents(), c.file);
    // Fatal on purpose, because front() below needs a non-empty vector.
    ASSERT_EQ(recorder.diagnostics.size(), 1u);
    const Diagnostic& got = recorder.diagnostics.front();
    EXPECT_EQ(got.severity, c.diagnostic.severity);
    EXPECT_EQ(got.line, c.diagnostic.line);  // the true line reaches the other sinks
    // message() drops the leading newline and blanks and the trailing blank that the file keeps.
    EXPECT_EQ(got.message(), c.message);
  }
}

TEST(DiagnosticsTest, APlaceIsMappedBackAndFormattedAsCompilersDo) {
  // A source read through a translation: its line 10 is the user's line 3, shifted 4 columns.
  struct Shift : LocationMap {
    SourceLocation original(SourceLocation p) const override {
      return {p.line - 7, p.column > 0 ? p.column + 4 : 0};
    }
  } shift;
  platform::File file;
  file.openMemory(platform::FileMode::WriteText);
  Diagnostics diagnostics(file);
  RecordingSink recorder;
  diagnostics.setSink(&recorder);
  diagnostics.setLocationMap(&shift);
  Diagnostic d(Severity::Error, 10, "\n Invalid operator or pin name in equation", LineForm::OnLine);
  d.at = SourceLocation{10, 5};
  d.word = "A41";
  diagnostics.report(d);
  Diagnostic note(Severity::Note, 12, "fits with -O2 (1 term)");
  note.inMessageFile = false;  // the message file never has it
  diagnostics.report(note);
  EXPECT_EQ(file.contents(), "\r\n Invalid operator or pin name in equation on line #3");
  ASSERT_EQ(recorder.diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics.count(), 2u);
  EXPECT_EQ(formatDiagnostic("t.pld", recorder.diagnostics[0]),
            "t.pld:3:9: error: Invalid operator or pin name in equation: 'A41'");
  EXPECT_EQ(formatDiagnostic("t.pld", recorder.diagnostics[1]), "t.pld:5: note: fits with -O2 (1 term)");
  Diagnostic nowhere(Severity::Error, 8, "\n Device not defined", LineForm::OnLine);
  nowhere.at = SourceLocation{};  // no place in the source, whatever line the file names
  EXPECT_EQ(formatDiagnostic("t.pld", nowhere), "t.pld: error: Device not defined");
}

}  // namespace
}  // namespace core
