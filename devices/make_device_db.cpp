// Builds a device data base file from device descriptions.
// Usage: make_device_db OUTPUT DESCRIPTION...

#include <cstdio>
#include <fstream>
#include <sstream>

#include "device_description.h"

// Parses the description files in argument order into one list of records and writes them behind a
// header as one data base. A description that cannot be read or parsed ends the run before
// anything is written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT DESCRIPTION...\n", argv[0]);
    return 2;
  }
  std::vector<core::DeviceRecord> records;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!devices::parseDescription(text.str(), argv[i], records, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  const std::string bytes = devices::buildDataBase(records);
  const std::string temp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open fails here too, so this one test covers opening, writing and
    // flushing.
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temp.c_str());
      return 1;
    }
  }
  // The block above has closed the temporary file, so the output name only ever receives
  // completely written data.
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
