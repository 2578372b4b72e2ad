#pragma once
// The record of the current compile: file names and streams, the reader's
// position, statement texts, the pin table, the device record, the equation
// list, the equation token buffer / fuse map and the output tables. One object
// lives for the whole run and survives from one compile to the next.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/compile_view.h"
#include "core/diagnostics.h"
#include "core/device_record.h"
#include "core/records.h"
#include "platform/files/file.h"

namespace core {

/// Entries of the pin table.
constexpr int kPinTableSize = 129;
/// Significant characters of a name.
constexpr int kNameLength = 16;
/// Characters of one word of the source.
constexpr int kWordLength = 20;
/// Characters of a DEVICE, NAME, TITLE or SIGNATURE text.
constexpr int kStatementTextLength = 80;
/// Cells of the equation token buffer and the fuse map.
constexpr int kTokenCells = 10000;
/// Outputs (columns) of the product-term file.
constexpr int kMaxOutputs = 65;

/// The language a source is read in.
enum class SourceLanguage {
  Automatic,  ///< found from the source: the other assemblers' dialect when its first line names the chip
  Native,     ///< this program's own language
  Dialect,    ///< the line-oriented dialect of the other open GAL assemblers
};

/// One declared pin or node.
struct PinEntry {
  char name[kNameLength] = {};  ///< upper case, blank-filled, no terminator; all NUL when empty
  int16_t number = 0;           ///< pin or node number = its PinCode and signal number
  uint16_t usage = 0;           ///< usage bits set by the equation pass
  bool activeLow = false;       ///< declared "!NAME": the name is the asserted (low) state
};

/// The sum of products one output signal is fitted with: all the terms of the equations
/// that write the signal (they share its first output column).
struct OutputSum {
  int signal = 0;  ///< signal number
  int line = 0;    ///< the line of the signal's first equation
  core::SourceLocation at;  ///< the place of the output's name in that equation
  int terms = 0;   ///< products in the sum after the reduction stage
  int rows = 0;    ///< the rows of the signal's cell, set by fuse-map assembly when they are too few
};

/// The declared names: entries 0 .. used-1 are valid.
struct PinTable {
  PinEntry entries[kPinTableSize];
  int used = 0;
};

/// The one record of the current compile; it lives until the next compile starts.
struct CompileState {
  char sourceFileName[82] = {};
  /// The current directory when the source was opened, or empty for "the current one":
  /// the product-term file lies there even after the user changed directory.
  std::string compileDirectory;
  /// Where the product-term file is written and read back, when the caller chose it (the
  /// batch gives every compile a file of its own); empty: derived from sourceFileName.
  /// A name chosen here is used exactly as it is, without matching a case variant.
  std::string productTermFile;
  /// The name messages give the product-term file when productTermFile is a temporary
  /// (the batch's NAME.OUT, which the file becomes); empty: the name it is written under.
  std::string productTermFileShownAs;
  bool fileNameEntered = false;
  /// The source, opened by the read prompt or the batch; the driver closes it once the
  /// translation has read it for the last time (or a check failed).
  platform::File sourceStream;
  /// How the next compile reads its source (the batch's --dialect); kept from compile to compile.
  SourceLanguage sourceLanguage = SourceLanguage::Automatic;
  /// For a source in the other assemblers' dialect: the equivalent source of this language
  /// that the stages read instead (its line N is the source's line N); empty otherwise.
  std::string translatedSource;
  /// Such a source's signature as written, case kept: the signature fuses take these bytes
  /// in place of signatureText, which the reader upper-cases.
  std::string signatureAsWritten;
  bool signatureKept = false;
  /// The source as written, kept when the passes read its plain rewrite instead (see
  /// frontend/expansion.h); empty when they read the source itself.
  std::string writtenSource;
  /// Such a source's pin names as its pin lines write them (case kept, "/NAME" for an
  /// active-low pin), by pin number; the document's pinout shows them. Empty otherwise.
  std::vector<std::string> pinNamesAsWritten;
  /// Such a source's suffixes as it writes them, by the suffix of this language they stand
  /// for ({".D", ".R"}, ...): messages name its outputs so. Empty otherwise.
  std::vector<std::pair<std::string, std::string>> suffixesAsWritten;
  /// Maps places of translatedSource back to the user's file; set as diagnostics' location
  /// map while such a source is compiled.
  std::shared_ptr<const LocationMap> translationMap;
  /// Maps places of the plain rewrite (see writtenSource) back to the source as written,
  /// then through translationMap; the diagnostics' location map once the rewrite is read.
  std::shared_ptr<const LocationMap> rewriteMap;
  platform::File messageStream;  ///< the message file (ERR)
  /// Where the stages send their messages: the message file and the caller's sink.
  core::Diagnostics diagnostics{messageStream};

  /// The line being read, counted from 1. The message file shows it as a signed 16-bit
  /// number (see core::messageFileLine); here it is the true line.
  int lineNumber = 1;
  bool endOfSource = false;
  int pushedBack = -1;       ///< the character pushed back last by unreadChar (read next), or -1
  int pushedBackBelow = -1;  ///< a character pushed back before it (read after it), or -1
  /// Bytes of the source read so far, pushed-back ones taken off: the offset of the next
  /// byte. With the offsets where the current and the previous line start it gives the
  /// column of the reader (see frontend::readerLocation).
  long long sourceOffset = 0;
  long long lineStartOffset = 0;
  long long previousLineStartOffset = 0;
  /// The last token nextToken read: where it starts, where it ends (the place just after
  /// its last byte) and the word as read (upper case; empty for an operator).
  core::SourceLocation tokenStart;
  core::SourceLocation tokenEnd;
  std::string tokenWord;

  char deviceName[kStatementTextLength + 1] = {};
  char designName[kStatementTextLength + 1] = {};
  char designTitle[kStatementTextLength + 1] = {};
  char signatureText[kStatementTextLength + 1] = {};
  bool deviceFound = false;

  PinTable pinTable;
  bool usageMarking = false;
  bool inEquation = false;

  DeviceRecord device;
  int16_t pinCount = 0;
  int16_t buriedCount = 0;
  DataBaseSearch dataBaseSearch;

  EquationRecord* equationList = nullptr;
  /// How far the reduction stage minimises the sums before fitting (the batch's -O):
  /// 0 keeps every product as translated, 1 to 3 see compiler/reduce.h.
  int reduceLevel = 0;
  /// The caller's options that run on the chip model (the batch's "--verify", say),
  /// empty when none: the compile refuses a device the chip model does not know for
  /// them (and for a reduceLevel above 0) once it knows the device.
  std::string chipModelUse;
  /// Filled by the reduction stage (at every level), one entry per output signal.
  std::vector<OutputSum> outputSums;
  /// The signals fuse-map assembly had too few rows for, in the order it met them.
  std::vector<int> overfullSignals;

  /// The equation token buffer (one right-hand side as token codes) during the checks
  /// and the translation.
  int16_t* tokens() { return cells_; }
  const int16_t* tokens() const { return cells_; }
  /// The fuse map ('0' / '1' per fuse number) from the architecture selection on. It is
  /// the token buffer's storage: the compile driver clears it once the translation is done.
  int16_t* fuses() { return cells_; }
  const int16_t* fuses() const { return cells_; }

  uint16_t outputSignals[kMaxOutputs + 1] = {};
  char outputPolarity[kMaxOutputs + 1] = {};
  /// The number of term lines the product-term file of this compile was written with.
  int productTermCount = 0;

  /// Where status texts and the data base messages are shown.
  CompileView* view = nullptr;

 private:
  int16_t cells_[kTokenCells] = {};
};

}  // namespace core
