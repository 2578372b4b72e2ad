#pragma once
// How far one compile got, and which outputs may be written from it: what the compile
// driver reports to the programs (and the test fixture) that run it.

namespace core {

/// How far a compile got, and which outputs may be written from it.
struct CompileOutcome {
  bool syntaxOk = false;        ///< the three passes of the syntax check passed
  bool listAvailable = false;   ///< the product-term file was written: a document can be written
  bool jedecAvailable = false;  ///< the fuse map was assembled: a JEDEC file can be written
};

}  // namespace core
