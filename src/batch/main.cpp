// The program ardgalc: the batch compiler on the command line.

#include <iostream>

#include "batch/batch.h"
#include "platform/files/file_system.h"

int main(int argc, char** argv) {
  return batch::runBatch(argc, argv, std::cout, std::cerr, platform::standardErrorIsTerminal());
}
