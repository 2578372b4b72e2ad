// The program ardgalc: the batch compiler on the command line.

#include <iostream>

#include "batch/batch.h"

int main(int argc, char** argv) { return batch::runBatch(argc, argv, std::cout, std::cerr); }
