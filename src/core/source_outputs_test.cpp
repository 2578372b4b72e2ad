// Tests of the rule that a compile never writes over its own source.

#include "core/source_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"
#include "support/scratch.h"

namespace core {
namespace {

// An output is the source by its name (also one still to be made), by another name that
// differs only in case, or by a link of either kind; the first such output is named.
TEST(SourceOutputsTest, AnOutputThatIsTheSourceByAnyNameIsFound) {
  const support::ScratchDirectory dir("ardgal_outputs_");
  const std::string source = dir.file("x.err");
  support::writeFile(source, "DEVICE GAL16V8;\n");
  std::filesystem::create_symlink(source, dir.file("soft.out"));
  std::filesystem::create_hard_link(source, dir.file("hard.out"));
  const struct {
    std::string source;
    std::vector<std::string> outputs;
    const char* which;  // "" when none overwrites the source
  } cases[] = {
      {source, {dir.file("x.out"), source}, "x.err"},
      {source, {dir.file("x.out"), dir.file("X.ERR")}, "X.ERR"},
      {source, {dir.file("soft.out"), dir.file("hard.out")}, "soft.out"},
      {source, {dir.file("other.out"), dir.file("hard.out")}, "hard.out"},
      {dir.file("new.err"), {dir.file("new.err")}, "new.err"},  // not on disk yet
      {source, {dir.file("x.out"), dir.file("x.jed")}, ""},
  };
  for (const auto& c : cases) {
    std::string which;
    EXPECT_EQ(outputWouldOverwriteSource(c.source, c.outputs, &which), *c.which != '\0') << c.which;
    EXPECT_EQ(std::filesystem::path(which).filename().string(), c.which);
  }
}

}  // namespace
}  // namespace core
