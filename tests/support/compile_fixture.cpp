// Device records of the GAL16V8 and GAL20V8 built from the chips' fuse layout, for the tests.

#include "support/compile_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "fitting/fitting.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"
#include "translate/translate.h"

namespace support {

namespace {

struct Chip {
  int pins;
  int firstCell;
  int lastCell;
  int gnd;
  int vcc;
  int rowFuses;      // fuses per AND-array row
  int polarityBase;  // polarity fuse of the highest cell
  int fuseCount;
  int functionOffset;  // X.D is m + functionOffset, X.Q + 8 more, X.OE + 16 more
  // Stored column per pin (index = pin): the registered-mode columns, with the pins that
  // registered mode takes away keeping their column of the other modes.
  int columns[25];
};

const Chip kGal16{20, 12, 19, 10, 20, 32, 2048, 2194, 9,
                  {0, 2, 0, 4, 8, 12, 16, 20, 24, 28, -2, 30, 30, 26, 22, 18, 14, 10, 6, 2, -3}};
const Chip kGal20{24, 15, 22, 12, 24, 40, 2560, 2706, 10,
                  {0, 2, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, -2, 38, 38, 34, 30, 26, 22, 18, 14, 10, 6, 2, -3}};

}  // namespace

core::DeviceRecord galRecord(int pins) {
  const Chip& chip = pins == 24 ? kGal20 : kGal16;
  core::DeviceRecord r;
  std::snprintf(r.name, sizeof r.name, "%s", pins == 24 ? "GAL20V8" : "GAL16V8");
  r.flags = 2;
  r.layout = pins == 24 ? 32 : 0;
  for (int k = 1; k <= chip.pins; ++k) {
    core::SignalEntry& e = r.entries[k];
    e.signal = static_cast<uint16_t>(k);
    e.column = static_cast<int8_t>(chip.columns[k]);
    e.polarity = core::Polarity::None;
    if (k >= chip.firstCell && k <= chip.lastCell) {
      const int cell = chip.lastCell - k;  // 0 for the highest pin
      e.rowInfo = static_cast<uint16_t>(8 * cell * chip.rowFuses);
      e.rowsLeft = 8;
      e.polarity = core::Polarity::Programmable;
      e.polarityFuse = static_cast<uint16_t>((1 << 14) | (chip.polarityBase + cell));
    }
  }
  for (int m = chip.firstCell; m <= chip.lastCell; ++m) {
    const core::SignalEntry& pin = r.entries[m];
    core::SignalEntry& d = r.entries[m + chip.functionOffset];
    d = pin;
    d.signal = static_cast<uint16_t>(0x91 * 256 + m);
    d.column = -1;
    core::SignalEntry& q = r.entries[m + chip.functionOffset + 8];
    q.signal = static_cast<uint16_t>(0x81 * 256 + m);
    q.column = pin.column;
    q.polarity = core::Polarity::None;
    core::SignalEntry& oe = r.entries[m + chip.functionOffset + 16];
    oe.signal = static_cast<uint16_t>(0xA1 * 256 + m);
    oe.column = -1;
    oe.rowInfo = pin.rowInfo;
    oe.rowsLeft = 1;
    oe.polarity = core::Polarity::FixedHigh;
  }
  r.entryCount = static_cast<uint16_t>(chip.pins + 24);
  r.rowStride = static_cast<uint16_t>(chip.rowFuses);
  r.columnCount = static_cast<uint16_t>(chip.rowFuses);
  r.columnStride = 1;
  r.fuseCount = static_cast<uint16_t>(chip.fuseCount);
  return r;
}

CompileRun::~CompileRun() {
  if (directory.empty()) return;
  state->sourceStream.close();
  removeScratchDirectory(directory);
}

std::string writeDataBase(const std::string& directory, const std::vector<core::DeviceRecord>& records) {
  const std::string path = directory + "/ARVBASE.DEV";
  std::string bytes((records.size() + 1) * core::kRecordSize, '\0');
  core::DeviceRecord header;
  std::snprintf(header.name, sizeof header.name, "KORLIX");
  header.layout = 0x0100;
  header.encode(reinterpret_cast<uint8_t*>(bytes.data()));
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].encode(reinterpret_cast<uint8_t*>(bytes.data()) + (i + 1) * core::kRecordSize);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

namespace {

// Writes the source and opens it and a message file in memory, as the read prompt does.
void openSource(CompileRun& run, const std::string& source, const std::string& fileName) {
  const std::string sourcePath = run.path(fileName);
  if (!writeFile(sourcePath, source)) std::abort();
  core::CompileState& state = *run.state;
  std::snprintf(state.sourceFileName, sizeof state.sourceFileName, "%s", sourcePath.c_str());
  state.fileNameEntered = true;
  state.view = &run.view;
  state.sourceStream.close();
  state.messageStream.openMemory(platform::FileMode::WriteBinary);
  if (!state.sourceStream.open(sourcePath, platform::FileMode::ReadText)) std::abort();
}

}  // namespace

void recompile(CompileRun& run, const std::string& source, const std::string& fileName) {
  openSource(run, source, fileName);
  const compiler::CompileOutcome outcome = compiler::runCompile(*run.state);
  run.outcome = {outcome.syntaxOk, outcome.listAvailable, outcome.jedecAvailable};
}

std::unique_ptr<CompileRun> compileUpToAssembly(const std::string& source, const std::string& fileName) {
  auto run = std::make_unique<CompileRun>();
  run->directory = scratchDirectory();
  core::CompileState& state = *run->state;
  state.dataBaseSearch.explicitPath = ARDGAL_DEVICE_DB;
  openSource(*run, source, fileName);
  state.lineNumber = 1;
  frontend::resetCompile(state);
  if (!frontend::checkDeclarations(state) || !frontend::checkEquations(state)) return run;
  run->outcome.syntaxOk = true;
  frontend::rewindSource(state);
  if (!translate::translateEquations(state)) {
    translate::releaseTranslation(state);
    return run;
  }
  std::fill(state.fuses(), state.fuses() + core::kTokenCells, static_cast<int16_t>('0'));
  if (!fitting::selectArchitecture(state)) {
    translate::releaseTranslation(state);
    return run;
  }
  run->outcome.listAvailable = translate::writeProductTermFile(state);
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
