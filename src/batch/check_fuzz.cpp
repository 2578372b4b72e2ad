// Fuzz target (libFuzzer): ardgalc --check and --test on arbitrary input. The first byte
// chooses the example source (low three bits) and what the rest is:
//   bit 3 clear: a fuse map, one fuse per bit, written as a JEDEC file with a correct
//                fuse checksum, then checked against the source and run on the vectors'
//                chip model (the source's own vector file)
//   bit 3 set:   the bytes themselves as the JEDEC file and as the vector file
// Neither may crash; the files go to a scratch directory of this process.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "chipmodel/jedec_reader.h"
#include "support/scratch.h"

namespace {

const char* const kExamples[] = {"addrdec", "busport", "counter", "mux20", "sevenseg", "shift20", "updown22", "voter22"};

std::string gScratch;

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(gScratch, ignored);
}

int run(std::vector<std::string> args) {
  args.insert(args.begin(), {"ardgalc", "--device-db", ARDGAL_DEVICE_DB});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  return batch::runBatch(static_cast<int>(args.size()), argv.data(), out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gScratch.empty()) {
    // A keeper process removes the directory also when libFuzzer ends the run through
    // _Exit (a timeout, a crash, a signal), which skips the atexit handlers.
    gScratch = support::keptScratchDirectory("ardgal_check_fuzz_");
    if (gScratch.empty()) gScratch = support::scratchDirectory("ardgal_check_fuzz_");
    std::atexit(removeScratch);
  }
  if (size == 0) return 0;
  const std::string stem = kExamples[data[0] & 7];
  const std::string source = gScratch + "/" + stem + ".pld";
  const std::string examples = ARDGAL_SOURCE_DIR "/examples/";
  std::filesystem::copy_file(examples + stem + ".pld", source, std::filesystem::copy_options::overwrite_existing);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string jed = gScratch + "/f.jed", vec = gScratch + "/f.vec";
  if ((data[0] & 8) == 0) {
    const size_t count = stem.find("22") != std::string::npos ? 5892 : stem.find("20") != std::string::npos ? 2706 : 2194;
    std::string fuses(count, '0');
    for (size_t i = 0; i < count && i / 8 < rest.size(); ++i)
      fuses[i] = ((static_cast<unsigned char>(rest[i / 8]) >> (i % 8)) & 1) != 0 ? '1' : '0';
    char c[8];
    std::snprintf(c, sizeof c, "%04X", chipmodel::fuseChecksum(fuses));
    std::ofstream(jed, std::ios::binary) << "\x02*QF" << count << "*L0 " << fuses << "*C" << c << "*\x03";
    std::filesystem::copy_file(examples + stem + ".vec", vec, std::filesystem::copy_options::overwrite_existing);
  } else {
    std::ofstream(jed, std::ios::binary) << rest;
    std::ofstream(vec, std::ios::binary) << rest;
  }
  run({"--check", jed, "--test", vec, source});
  return 0;
}
