// Prints a device data base file in the description form.
// Usage: dump_device_db FILE

#include <cstdio>
#include <fstream>
#include <sstream>

#include "device_description.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text;
  if (!devices::dumpDataBase(bytes.str(), text)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], text.c_str());
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
