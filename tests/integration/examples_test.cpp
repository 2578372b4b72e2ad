// The examples as this program compiles them: their JEDEC files read back without a
// warning, decode into chips, and give Verilog models that Icarus Verilog accepts.

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chipmodel/chip.h"
#include "chipmodel/jedec_reader.h"
#include "chipmodel/verilog.h"
#include "support/compile_fixture.h"
#include "fitting/fitting.h"

namespace {

std::vector<std::string> examples() { return support::filesWithExtension(ARDGAL_EXAMPLES_DIR, ".pld"); }

TEST(ChipModelExamplesTest, JedecFilesReadBackAndDecode) {
  // The exit status is 0 only when the shell finds iverilog. Without it the loop still runs every
  // check but the model compile.
  const bool icarus = std::system("command -v iverilog >/dev/null 2>&1") == 0;
  const std::vector<std::string> names = examples();
  // With no names the loop would check nothing and the test would pass.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto run = support::compileText(
        support::readFile(std::string(ARDGAL_EXAMPLES_DIR) + "/" + name), "DESIGN.PLD");
    // A copy, because run is gone by the time the directory is removed.
    const std::string directory = run->directory;
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    // The file as it is on disk: CR LF line breaks.
    std::string bytes;
    // Each '\n' becomes two bytes, so "A\nB" is read back as four characters.
    for (const char c : fitting::jedecText(*run->state)) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const chipmodel::JedecFile file = chipmodel::readJedec(bytes);
    ASSERT_TRUE(file.ok()) << file.errors[0].text;
    EXPECT_TRUE(file.warnings.empty()) << file.warnings[0].text;
    // The chip kind comes from the file alone: 2194 fuses, for example, mean a GAL16V8.
    const auto kind = chipmodel::kindFromFuseCount(file.fuseCount);
    ASSERT_TRUE(kind.has_value());
    std::string error;
    const auto chip = chipmodel::Chip::fromFuses(*kind, file.fuses, &error);
    ASSERT_TRUE(chip.has_value()) << error;
    if (icarus) {
      const std::string model = directory + "/model.v";
      // The temporary stream closes at the end of this statement, so the model is complete on disk
      // before iverilog reads it.
      std::ofstream(model) << chipmodel::verilogModel(*chip, "example", {});
      const std::string command = "iverilog -g2001 -o " + directory + "/sim " + model + " >" + directory + "/log 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << support::readFile(directory + "/log");
    }
    run.reset();
    std::filesystem::remove_all(directory);
  }
  // Skipping only after the loop keeps any failure found by the other checks.
  if (!icarus) GTEST_SKIP() << "Icarus Verilog is not installed: the models were not compiled";
}

}  // namespace
