// Test support: a compile state over a source in memory and the test data bases.

#include "support/syntax_fixture.h"

#include "frontend/syntax_check.h"

namespace support {

// Sets up a compile state whose source and messages stay in memory, so syntax checks run without
// source files. The constructor sets streams, data base path and view, then setSource loads the
// text and rewinds the reader; checkSyntax runs on that state.
const char* const kDeviceDataBase = ARDGAL_DEVICE_DB;
const char* const kFixtureDataBase = ARDGAL_FIXTURE_DB;

TestCompile::TestCompile(const std::string& source, const std::string& dataBase)
    : state(std::make_unique<core::CompileState>()) {
  state->messageStream.openMemory(platform::FileMode::WriteText);
  state->dataBaseSearch.explicitPath = dataBase;
  state->view = &view;
  setSource(source);
}

void TestCompile::setSource(const std::string& source) {
  state->sourceStream.openMemoryInput(source, platform::FileMode::ReadText);
  state->lineNumber = 1;
  state->endOfSource = false;
  // Characters pushed back from the previous source must not leak into this one.
  state->pushedBack = -1;
  state->pushedBackBelow = -1;
}

bool TestCompile::checkSyntax() {
  frontend::resetCompile(*state);
  // Equations are checked only when the declarations pass.
  return frontend::checkDeclarations(*state) && frontend::checkEquations(*state);
}

std::string TestCompile::messages() const {
  std::string text;
  const std::string& bytes = messageBytes();
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Drops a CR only before an LF: "a\r\nb\r" gives "a\nb\r".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string word20(const std::string& text) {
  std::string w = text.substr(0, 20);
  // "VCC" gains 17 spaces; longer text was cut to 20 above.
  w.resize(20, ' ');
  return w;
}

}  // namespace support
