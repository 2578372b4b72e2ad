#pragma once
// Test support: device records as the device descriptions in devices/ give them, a
// data base file holding records, and a compile of a source string run
// through runCompile in a scratch directory. The tests of every stage use it; it
// includes no header of the compile driver, whose library it links, so that a stage's
// tests include nothing of the stages above it.

#include <memory>
#include <string>
#include <vector>

#include "core/compile_outcome.h"
#include "core/compile_view.h"
#include "core/device_record.h"
#include "core/compile_state.h"
#include "support/files.h"
#include "support/scratch.h"

namespace support {

/// The record of a device named in one of the descriptions of devices/ (GAL16V8,
/// ATF22V10C, ...); aborts when none names it.
core::DeviceRecord describedRecord(const std::string& name);

/// Writes a data base file ARVBASE.DEV holding the records into directory; returns its path.
std::string writeDataBase(const std::string& directory, const std::vector<core::DeviceRecord>& records);

/// One compile of a source string, in a scratch directory of its own that goes with it.
struct CompileRun {
  CompileRun() = default;
  CompileRun(const CompileRun&) = delete;
  CompileRun& operator=(const CompileRun&) = delete;
  ~CompileRun();
  std::unique_ptr<core::CompileState> state = std::make_unique<core::CompileState>();
  core::RecordingView view;
  core::CompileOutcome outcome;
  std::string directory;
  /// Every message of the last compile, with its place.
  core::RecordingSink recorded;
  /// What the compile wrote to the message file.
  std::string messages() const { return state->messageStream.contents(); }
  /// Path of a file beside the source, e.g. "DESIGN.OUT".
  std::string path(const std::string& name) const { return directory + "/" + name; }
};

/// Writes source as directory/fileName and compiles it with the given data base
/// (empty: the bundled one built from devices/).
std::unique_ptr<CompileRun> compileText(const std::string& source, const std::string& fileName = "DESIGN.PLD",
                                        std::string dataBase = "");

/// Compiles another source on the same compile state, as the next NEW SOURCE does.
void recompile(CompileRun& run, const std::string& source, const std::string& fileName = "DESIGN.PLD");

/// Compiles source as compileText does, but stops the compile driver once the product-term
/// file is written, before fuse-map assembly, so that a test can change the file first.
/// outcome.listAvailable tells whether the file was written.
std::unique_ptr<CompileRun> compileUpToAssembly(const std::string& source, const std::string& fileName = "DESIGN.PLD");

}  // namespace support
