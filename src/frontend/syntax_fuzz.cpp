// Fuzz target (libFuzzer): arbitrary bytes as a PLD source through the whole syntax
// check, or as a device data base file through the lookup and a check that uses the
// record found. The first byte chooses what the rest is.

#include <cstdint>
#include <string>

#include "frontend/syntax_check.h"
#include "support/files.h"
#include "support/syntax_fixture.h"

namespace {

void checkWithNames(support::TestCompile& t) {
  if (t.checkSyntax()) {
    for (int signal = -130; signal <= 130; ++signal) frontend::signalNameText(*t.state, signal);
  }
}

void fuzzSource(const std::string& source, bool fixtures) {
  support::TestCompile t(source,
                                   fixtures ? support::kFixtureDataBase : support::kDeviceDataBase);
  checkWithNames(t);
}

void fuzzDataBase(const std::string& bytes) {
  const support::MemoryFile dataBase(bytes);
  if (dataBase.ok()) {
    // The source names the first device record of the data base.
    std::string name;
    for (size_t i = 4128; i < bytes.size() && i < 4128 + 11 && bytes[i] != '\0'; ++i) name += bytes[i];
    const std::string source = "DEVICE " + name +
                               ";\nPIN 1 = A; PIN 2 = B; PIN 19 = X; NODE 30 = N; PIN 200 = F;\n"
                               "X = A & !B | N; X.OE = A; N.D = !(X.Q | F); X.CK = VCC; N = GND;\n";
    support::TestCompile t(source, dataBase.path());
    checkWithNames(t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzzSource(rest, false);
      break;
    case 1:
      fuzzSource(rest, true);
      break;
    default:
      fuzzDataBase(rest);
      break;
  }
  return 0;
}
