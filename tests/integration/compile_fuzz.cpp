// Fuzz target (libFuzzer): the whole compile of arbitrary bytes, then the JEDEC file and
// the document of whatever it produced. The first byte chooses what the rest is:
//   0  a PLD source, compiled with the data base of the real chips
//   1  a PLD source, compiled with the fixture data base
//   2  a device data base file, compiled with one of the fixed sources below; the second
//      byte chooses the source (low three bits) and the record whose name it takes (the
//      rest: 0 is the first record after the header)
//   3  a PLD source compiled with the real chips, then a known source compiled on the
//      same state: its JEDEC file must be the one a fresh compile gives
//   4  changes to one sound record (a real chip or a fixture): the second byte chooses
//      the record and the fixed source, then each three bytes are a record offset (two
//      bytes, little-endian) and the byte to put there; the header and the changed record
//      are compiled as the data base, as in mode 2
// The product-term file goes to a scratch directory of this process, removed when it ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/compile_view.h"
#include "core/device_record.h"
#include "document/document.h"
#include "fitting/fitting.h"
#include "core/compile_state.h"
#include "translate/translate.h"
#include "support/files.h"
#include "support/scratch.h"

namespace {

std::string gScratch;  // the scratch directory, made once for the process

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(gScratch, ignored);
}

// A compile state of one input; what a failed compile left allocated goes with it.
struct FuzzState {
  std::unique_ptr<core::CompileState> state = std::make_unique<core::CompileState>();
  core::NullView view;
  ~FuzzState() { translate::releaseTranslation(*state); }
};

// Compiles source on state (fresh or reused) and writes the outputs it allows.
compiler::CompileOutcome compileAndWrite(FuzzState& run, const std::string& source, const std::string& dataBase,
                                         std::string* jedec = nullptr) {
  core::CompileState& state = *run.state;
  core::NullView& view = run.view;
  std::snprintf(state.sourceFileName, sizeof state.sourceFileName, "%s/FUZZ.PLD", gScratch.c_str());
  state.fileNameEntered = true;
  state.view = &view;
  state.dataBaseSearch.explicitPath = dataBase;
  static_cast<void>(state.sourceStream.close());
  state.sourceStream.openMemoryInput(source, platform::FileMode::ReadText);
  state.messageStream.openMemory(platform::FileMode::WriteText);
  state.endOfSource = false;
  state.pushedBack = -1;
  state.pushedBackBelow = -1;
  const compiler::CompileOutcome outcome = compiler::runCompile(state);
  if (outcome.jedecAvailable) {
    platform::File out;
    out.openMemory(platform::FileMode::WriteText);
    if (!fitting::writeJedec(state, out)) std::abort();
    if (jedec != nullptr) *jedec = out.contents();
  }
  if (outcome.listAvailable) {
    platform::File doc;
    doc.openMemory(platform::FileMode::WriteText);
    // Whether a document in memory can be written is not what this target looks for.
    static_cast<void>(document::writeDocumentText(state, doc, view));
  }
  return outcome;
}

const char* const kDataBases[] = {ARDGAL_DEVICE_DB, ARDGAL_FIXTURE_DB};

// Sources for the data base mode; "%s" is the name of the chosen record. They reach every kind of
// signal a record may describe: pins, buried nodes, pin functions, constants.
const char* const kFixedSources[] = {
    "DEVICE %s;\nPIN 1 = A; PIN 2 = B; PIN 3 = C; PIN 19 = X; PIN 18 = Y;\nX = A & !B | C;\nY = !A;\n",
    "DEVICE %s;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 12 = Q; PIN 15 = R; PIN 19 = X;\n"
    "Q.D = A & B | !Q; R.D = Q & !R;\nX = Q | R; X.OE = A;\n",
    "DEVICE %s;\nPIN 1 = A; PIN 2 = B; PIN 5 = P; PIN 6 = HI; PIN 7 = LO; NODE 9 = N9; NODE 10 = N10;\n"
    "NODE 11 = OWN;\nP.D = A & N9; P.OE = B; P.CK = VCC; P.PR = A;\nN9 = A | !B; N10 = A & B | !A & !B;\n"
    "HI = P.Q; LO = !N10; OWN = A;\n",
    "DEVICE %s;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 13 = OE; PIN 16 = Q; PIN 17 = R; PIN 22 = X;\n"
    "Q.D = A & !Q | !A & Q; R.D = Q & R | B;\nX = !Q & !R;\n",
    "DEVICE %s;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = D; PIN 21 = X; PIN 20 = Y; PIN 16 = Z;\n"
    "X = A & B & C & D | !A & !B | C & !D | A & !C | B & D | !B & C | A & D;\n"
    "Y.OE = VCC; Y = GND; Z = !X;\n",
    "DEVICE %s;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 23 = Q; PIN 18 = R; PIN 14 = X; NODE 25 = RST;\n"
    "NODE 26 = PRE;\nQ.D = A & !Q | B & Q.Q; !R.D = R & A; R.OE = B;\nX = Q & !R | A & B;\n"
    "RST = A & B; !PRE = A | !B;\n",
};
constexpr size_t kFixedSourceCount = sizeof kFixedSources / sizeof kFixedSources[0];

void fuzzDataBase(uint8_t choice, const std::string& bytes) {
  const support::MemoryFile dataBase(bytes);
  if (dataBase.ok()) {
    // Low bits of choice: the source; the rest: which record (after the header) it names.
    const size_t record = core::kRecordSize * (1 + choice / 8);
    std::string name;
    for (size_t i = record; i < bytes.size() && i < record + 11 && bytes[i] != '\0'; ++i) name += bytes[i];
    char source[1024];
    std::snprintf(source, sizeof source, kFixedSources[choice % 8 % kFixedSourceCount], name.c_str());
    FuzzState run;
    compileAndWrite(run, source, dataBase.path());
  }
}

// Header and record of each sound device that mode 4 changes, read once.
struct SoundRecord {
  std::string header;
  std::string record;
};
std::vector<SoundRecord> gSoundRecords;

void loadSoundRecords(const char* path, std::initializer_list<int> records) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();
  for (int k : records) {
    const size_t at = static_cast<size_t>(core::kRecordSize) * k;
    if (file.size() < at + core::kRecordSize) std::abort();
    gSoundRecords.push_back({file.substr(0, core::kRecordSize), file.substr(at, core::kRecordSize)});
  }
}

void fuzzChangedRecord(const std::string& rest) {
  if (rest.empty()) return;
  const uint8_t choice = static_cast<uint8_t>(rest[0]);
  const SoundRecord& sound = gSoundRecords[choice / 8 % gSoundRecords.size()];
  std::string record = sound.record;
  for (size_t i = 1; i + 3 <= rest.size(); i += 3) {
    const size_t offset =
        (static_cast<uint8_t>(rest[i]) | static_cast<size_t>(static_cast<uint8_t>(rest[i + 1])) << 8) %
        core::kRecordSize;
    record[offset] = rest[i + 2];
  }
  fuzzDataBase(choice % 8, sound.header + record);
}

void fuzzRecompile(const std::string& source) {
  const std::string known = "DEVICE GAL16V8; SIGNATURE REG;\nPIN 2 = A; PIN 3 = B; PIN 12 = Q; PIN 19 = X;\n"
                            "Q.D = A & B | !Q;\nX = Q;\n";
  static const std::string fresh = [&known] {
    FuzzState run;
    std::string jedec;
    compileAndWrite(run, known, kDataBases[0], &jedec);
    return jedec;
  }();
  FuzzState run;
  compileAndWrite(run, source, kDataBases[0]);
  std::string again;
  compileAndWrite(run, known, kDataBases[0], &again);
  if (fresh.empty() || again != fresh) {
    std::fprintf(stderr, "a compile after this source gives another JEDEC file\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer ends a run that times out, crashes or is stopped by a signal through
  // _Exit, which skips the atexit handlers: a keeper process removes the directory then.
  gScratch = support::keptScratchDirectory("ardgalfuzz");
  // No keeper: the directory goes at least when the run ends normally.
  if (gScratch.empty()) gScratch = support::scratchDirectory("ardgalfuzz");
  std::atexit(removeScratch);
  loadSoundRecords(ARDGAL_DEVICE_DB, {1, 7, 11});  // GAL16V8, GAL20V8, GAL22V10
  loadSoundRecords(ARDGAL_FIXTURE_DB, {1, 2, 3});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
    case 1: {
      FuzzState run;
      compileAndWrite(run, rest, kDataBases[data[0] % 5]);
      break;
    }
    case 2:
      if (!rest.empty()) fuzzDataBase(static_cast<uint8_t>(rest[0]), rest.substr(1));
      break;
    case 3:
      fuzzRecompile(rest);
      break;
    default:
      fuzzChangedRecord(rest);
      break;
  }
  return 0;
}
