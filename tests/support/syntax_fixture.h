#pragma once
// Whole-check test support for the tests of every folder: a compile state with a source
// given as text, a message file in memory, a recording view and a device data base
// (the bundled one or the fixtures).

#include <memory>
#include <string>

#include "core/compile_view.h"
#include "core/compile_state.h"

namespace support {

/// The data base built from devices/ (GAL16V8, GAL20V8 and their other names).
extern const char* const kDeviceDataBase;
/// The data base built from devices/testdata/ (TESTNODES, TEST20B4, NOPINS).
extern const char* const kFixtureDataBase;

/// One compile state set up for a test. Not movable: the state points at the view.
class TestCompile {
 public:
  /// A compile state reading source (in memory) with the given data base file.
  explicit TestCompile(const std::string& source, const std::string& dataBase = kDeviceDataBase);
  TestCompile(const TestCompile&) = delete;
  TestCompile& operator=(const TestCompile&) = delete;

  /// Replaces the source (rewound, nothing pushed back).
  void setSource(const std::string& source);
  /// The reset of a new compile, then passes 1 and 2 and, when they passed, pass 3.
  bool checkSyntax();
  /// Everything written to the message file so far, line breaks as "\n".
  std::string messages() const;
  /// The message file's bytes as on disk (CR LF line breaks).
  const std::string& messageBytes() const { return state->messageStream.contents(); }

  std::unique_ptr<core::CompileState> state;
  core::RecordingView view;
};

/// A 20-character blank-filled word, as the tokenizer hands it to lookupName.
std::string word20(const std::string& text);

}  // namespace support
