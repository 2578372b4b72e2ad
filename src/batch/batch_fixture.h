#pragma once
// Test fixture of the batch compiler's tests: each test runs in a scratch directory of
// its own, and runs ardgalc in this process with the bundled device data base.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "support/scratch.h"

namespace batch::testing {

/// A fresh scratch directory for one test, the working directory while the test runs.
class BatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = support::scratchDirectory();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    support::removeScratchDirectory(dir_.string());
  }

  /// What one run of ardgalc gave.
  struct Run {
    int status;
    std::string out, err;
  };
  /// runBatch in this process with the bundled device data base unless withDataBase is false.
  /// Runs the batch; errIsTerminal runs it as if standard error were a terminal.
  static Run batch(std::vector<std::string> args, bool withDataBase = true, bool errIsTerminal = false) {
    args.insert(args.begin(), "ardgalc");
    if (withDataBase) args.insert(args.begin() + 1, {"--device-db", ARDGAL_DEVICE_DB});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = runBatch(static_cast<int>(args.size()), argv.data(), out, err, errIsTerminal);
    return {status, out.str(), err.str()};
  }

  std::filesystem::path previous_, dir_;
};

}  // namespace batch::testing
