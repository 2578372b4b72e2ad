// The program ardgalc: the batch compiler on the command line.

#include <iostream>

#include "batch/batch.h"
#include "platform/files/file_system.h"

int main(int argc, char** argv) {
  // Past a file size limit a write fails and the outputs are reported, not the run killed.
  platform::failWritesPastFileSizeLimit();
  return batch::runBatch(argc, argv, std::cout, std::cerr, platform::standardErrorIsTerminal());
}
