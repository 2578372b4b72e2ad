#pragma once
// The batch's checks of a design against its chip: --check (a JEDEC file against the
// source's equations), --test (test vectors on the compiled fuse map), and the steps a
// normal compile adds with --verify, --vectors and --verilog.

#include <iosfwd>
#include <string>
#include <string_view>

#include "core/compile_state.h"
#include "core/device_record.h"

namespace batch {

struct MessageOptions;

struct CheckOptions {
  std::string checkJedec;   ///< --check FILE.jed
  std::string testVectors;  ///< --test FILE.vec
  bool verify = false;      ///< --verify: prove the fuse map before writing the JEDEC file
  std::string vectors;      ///< --vectors=FILE.vec: run them, then write them into the JEDEC file
  bool verilog = false;     ///< --verilog: write NAME.v beside the source (-o names only the JEDEC file)
  /// How the sources are read (--dialect), for the checks and for a normal compile alike.
  core::SourceLanguage language = core::SourceLanguage::Automatic;
  /// True for --check / --test, which compile in memory and write nothing.
  bool checkOnly() const { return !checkJedec.empty() || !testVectors.empty(); }
};

/// The files the checks read (--check's JEDEC file, --test's and --vectors' vector file)
/// exist and can be read; false (a message for each one that cannot) when they do not: a
/// usage error, found before any source is compiled.
bool checkInputsReadable(const CheckOptions& options, std::ostream& err);

/// --check of one JEDEC file (its bytes, read from name) against a compile of the source
/// whose text is sourceText: the file's messages and the proof's findings on err, "NAME
/// matches SOURCE" on out; true when it matches.
bool checkJedec(const core::CompileState& state, std::string_view sourceText, const std::string& source,
                const std::string& name, std::string_view bytes, std::ostream& out, std::ostream& err);

/// The options that run on the chip model ("--check, --verify", ...), empty for none.
std::string chipModelUse(const CheckOptions& options);

/// --check and --test for one source, compiled at reduceLevel (-O) as a normal compile
/// would be; 0 when every check passed, 1 when one failed or the source has errors, 2 when
/// a file cannot be read.
int checkSource(const std::string& given, const CheckOptions& options, int reduceLevel,
                const MessageOptions& messages, const core::DataBaseSearch& search, std::ostream& out,
                std::ostream& err);

/// After a compile that assembled its fuse map, before the JEDEC file is written: the
/// proof (--verify) and the vectors (--vectors). Sets fields to the JEDEC test-vector
/// fields; false (messages written) when the JEDEC file must not be written.
bool prepareJedec(const core::CompileState& state, const std::string& source, const CheckOptions& options,
                  std::string& fields, std::ostream& err);

/// The Verilog model of the compiled fuse map (--verilog), module named after NAME or the
/// source's stem; empty (message written) when there is none.
std::string verilogText(const core::CompileState& state, const std::string& source, std::ostream& err);

}  // namespace batch
