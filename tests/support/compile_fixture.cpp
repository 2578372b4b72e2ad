// The compile fixture: device records from the descriptions, data base files, whole compiles.

#include "support/compile_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "device_description.h"

namespace support {

// Feeds source strings and device descriptions to the compiler. Every compile passes through
// openSource, which sets up the source stream, message stream, view and sink on the run's state
// before runCompile is called on it. The first compile of a run also makes its scratch directory
// and sets the data base path; recompile reuses both. A source that cannot be written or opened
// aborts the process, so a test never goes on with a half-made run.
core::DeviceRecord describedRecord(const std::string& name) {
  for (const std::string& file : filesWithExtension(ARDGAL_DEVICES_DIR, ".txt")) {
    // The build file shares the .txt extension, so without this it would reach the parser as a
    // description.
    if (file == "CMakeLists.txt") continue;
    std::vector<core::DeviceRecord> records;
    std::string error;
    if (!devices::parseDescription(readFile(std::string(ARDGAL_DEVICES_DIR) + "/" + file), file, records, error))
      std::abort();
    for (const core::DeviceRecord& record : records)
      if (name == record.name) return record;
  }
  std::abort();
}

CompileRun::~CompileRun() {
  if (directory.empty()) return;
  // The stream is closed first because its file lies in the directory removed next.
  static_cast<void>(state->sourceStream.close());
  removeScratchDirectory(directory);
}

std::string writeDataBase(const std::string& directory, const std::vector<core::DeviceRecord>& records) {
  const std::string path = directory + "/ARVBASE.DEV";
  // The temporary stream is closed at the end of this statement, so the file is flushed before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << devices::buildDataBase(records);
  return path;
}

namespace {

// Writes the source and opens it and a message file in memory, as the read prompt does.
void openSource(CompileRun& run, const std::string& source, const std::string& fileName) {
  const std::string sourcePath = run.path(fileName);
  if (!writeFile(sourcePath, source)) std::abort();
  core::CompileState& state = *run.state;
  // A path too long for the field is cut, not overrun; the open below uses the whole string.
  std::snprintf(state.sourceFileName, sizeof state.sourceFileName, "%s", sourcePath.c_str());
  state.fileNameEntered = true;
  state.view = &run.view;
  // On a recompile the stream may still be open on the previous source.
  static_cast<void>(state.sourceStream.close());
  state.messageStream.openMemory(platform::FileMode::WriteBinary);
  // The sink belongs to the run and outlives a compile, so older messages are dropped here.
  run.recorded.diagnostics.clear();
  state.diagnostics.setSink(&run.recorded);
  if (!state.sourceStream.open(sourcePath, platform::FileMode::ReadText)) std::abort();
}

}  // namespace

void recompile(CompileRun& run, const std::string& source, const std::string& fileName) {
  openSource(run, source, fileName);
  run.outcome = compiler::runCompile(*run.state);
}

std::unique_ptr<CompileRun> compileUpToAssembly(const std::string& source, const std::string& fileName) {
  auto run = std::make_unique<CompileRun>();
  run->directory = scratchDirectory();
  run->state->dataBaseSearch.explicitPath = ARDGAL_DEVICE_DB;
  openSource(*run, source, fileName);
  run->outcome = compiler::runCompile(*run->state, compiler::CompileStop::BeforeAssembly);
  return run;
}

std::unique_ptr<CompileRun> compileText(const std::string& source, const std::string& fileName,
                                        std::string dataBase) {
  auto run = std::make_unique<CompileRun>();
  run->directory = scratchDirectory();
  run->state->dataBaseSearch.explicitPath = dataBase.empty() ? std::string(ARDGAL_DEVICE_DB) : dataBase;
  recompile(*run, source, fileName);
  return run;
}

}  // namespace support
