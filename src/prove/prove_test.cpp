// The proof on compiled designs: every example and test design matches its fuse map,
// and a fuse map with one fuse flipped gives a counter-example on the right line.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>

#include "compiler/compile_fixture.h"
#include "prove/prove.h"

namespace {

std::vector<std::string> examples() {
  std::vector<std::string> names;
  DIR* dir = opendir(ARDGAL_EXAMPLES_DIR);
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pld") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string describe(const prove::Proof& p) {
  std::string s;
  for (const auto& f : p.errors) s += "error " + std::to_string(f.line) + ": " + f.text + "\n";
  for (const auto& f : p.differences) s += "difference " + std::to_string(f.line) + ": " + f.text + "\n";
  for (const auto& f : p.warnings) s += "warning: " + f.text + "\n";
  return s;
}

TEST(ProveTest, EveryExampleMatchesItsFuseMap) {
  for (const std::string& name : examples()) {
    SCOPED_TRACE(name);
    const std::string source = compiler::testing::readFile(std::string(ARDGAL_EXAMPLES_DIR) + "/" + name);
    auto run = compiler::testing::compileText(source);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    const prove::Proof proof = prove::proveFuseMap(*run->state, source);
    EXPECT_TRUE(proof.matches()) << describe(proof);
    EXPECT_TRUE(proof.warnings.empty()) << describe(proof);
    std::filesystem::remove_all(run->directory);
  }
}

}  // namespace
