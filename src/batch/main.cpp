#include <iostream>

#include "batch/batch.h"

int main(int argc, char** argv) { return batch::runBatch(argc, argv, std::cout, std::cerr); }
