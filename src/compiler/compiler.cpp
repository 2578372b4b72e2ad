// The compile driver after the source is open: the checks, translation, fitting and assembly in order.

#include "compiler/compiler.h"
#include "compiler/reduce.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "dialect/dialect.h"
#include "fitting/fitting.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"
#include "translate/translate.h"

namespace compiler {

using core::CompileState;

namespace {

void show(CompileState& state, int row, int column, const char* text) {
  if (state.view != nullptr) state.view->printAt(row, column, text);
}

// Closes the message file, so that the messages are on disk, whole. A write fault stays in
// messageStream.failed() after the close: the batch reports it when it closes the file.
void closeMessageFile(CompileState& state) {
  static_cast<void>(state.messageStream.flush());
  static_cast<void>(state.messageStream.close());
}

// A compile that stops in the checks closes the source and the message file (which the
// read prompt or the batch opened for it), so that its messages are on disk, whole.
void endChecks(CompileState& state) {
  static_cast<void>(state.sourceStream.close());  // only read: closing it loses nothing
  closeMessageFile(state);
}

// A source in the other assemblers' dialect is compiled as the source of this language it
// stands for: the stages read that text from memory, and the dialect's own errors end the
// compile as syntax errors do. False when the source had such errors.
// Places of the translation, as the stages report them, go back to the user's file.
class TranslationMap : public core::LocationMap {
 public:
  explicit TranslationMap(dialect::Translation translation) : translation_(std::move(translation)) {}
  core::SourceLocation original(core::SourceLocation place) const override {
    const dialect::Place p = translation_.original({place.line, place.column});
    return {p.line, p.column};
  }

 private:
  dialect::Translation translation_;
};

// misnamedChip: line 1's word when the source is read as this language but that word looks
// like a chip of the dialect misspelt (see dialect::misnamedChip).
bool readDialect(CompileState& state, std::string& misnamedChip) {
  state.diagnostics.setLocationMap(nullptr);
  state.translationMap.reset();
  state.translatedSource.clear();
  state.signatureAsWritten.clear();
  state.signatureKept = false;
  state.pinNamesAsWritten.clear();
  state.suffixesAsWritten.clear();
  if (state.sourceLanguage == core::SourceLanguage::Native) return true;
  std::string text;
  for (int c = state.sourceStream.getc(); c >= 0; c = state.sourceStream.getc()) text += static_cast<char>(c);
  frontend::rewindSource(state);
  if (state.sourceLanguage == core::SourceLanguage::Automatic && !dialect::isDialectSource(text)) {
    misnamedChip = dialect::misnamedChip(text);
    return true;
  }
  dialect::Translation translation = dialect::translate(text);
  for (const dialect::Error& e : translation.errors) {
    core::Diagnostic d(core::Severity::Error, e.at.line, "\n " + e.text, core::LineForm::OnLine);
    if (e.at.column > 0) d.at = core::SourceLocation{e.at.line, e.at.column};
    state.diagnostics.report(d);
  }
  if (!translation.ok()) return false;
  state.translatedSource = translation.text;
  state.signatureAsWritten = translation.signature;
  state.signatureKept = true;
  state.pinNamesAsWritten = translation.pinNames;
  state.suffixesAsWritten = translation.suffixes;
  state.sourceStream.openMemoryInput(translation.text);
  state.translationMap = std::make_shared<TranslationMap>(std::move(translation));
  state.diagnostics.setLocationMap(state.translationMap.get());
  return true;
}

// A source that failed as this language, whose line 1 looks like a chip of the dialect
// misspelt: a note on standard error (not in the message file, which stays as this
// language writes it) says why it was not read in the dialect.
void noteMisnamedChip(CompileState& state, const std::string& word) {
  if (word.empty()) return;
  std::string known;
  const std::vector<dialect::ChipRule>& chips = dialect::chipRules();
  for (size_t i = 0; i < chips.size(); ++i)
    known += std::string(i == 0 ? "" : i + 1 == chips.size() ? " or " : ", ") + chips[i].name;
  core::Diagnostic d(core::Severity::Note, 1,
                     "line 1 names no chip of the other assemblers' dialect ('" + word + "'; " + known +
                         "), so the source was read as ardgal's language");
  d.at = core::SourceLocation{1, 1};
  d.inMessageFile = false;
  state.diagnostics.report(std::move(d));
}

}  // namespace

CompileOutcome runCompile(CompileState& state, CompileStop stop) {
  CompileOutcome outcome;
  // The records of the previous compile give way to this one's.
  core::releaseEquations(state.equationList);
  state.equationList = nullptr;
  state.deviceFound = false;
  state.outputSums.clear();
  state.overfullSignals.clear();
  show(state, 0, 1, "Checking Syntax");
  state.lineNumber = 1;
  frontend::resetCompile(state);

  // A source that cannot be read to its end is not compiled: what was read is not the
  // design, and the passes would take the failed read for the end of the file.
  if (!frontend::readSourceThrough(state)) {
    show(state, 0, 1, "Error reading source file. Compile aborted");
    endChecks(state);
    return outcome;
  }
  std::string misnamedChip;  // line 1's word, when it looks like a chip of the dialect misspelt
  bool checked = readDialect(state, misnamedChip) && frontend::checkDeclarations(state) && frontend::checkEquations(state);
  // A read that failed in a pass (the first reading went well) ended that pass early.
  if (frontend::sourceReadFailed(state)) checked = false;
  if (!checked) {
    noteMisnamedChip(state, misnamedChip);
    show(state, 0, 1, "Syntax errors found. Compile aborted");
    endChecks(state);
    return outcome;
  }
  outcome.syntaxOk = true;
  if (!chipModelKnowsDevice(state)) {
    endChecks(state);
    return outcome;
  }

  frontend::rewindSource(state);
  const bool translated = translate::translateEquations(state) && !frontend::sourceReadFailed(state);
  // The translation read the source for the last time (closing it loses nothing).
  static_cast<void>(state.sourceStream.close());
  if (!translated) {
    translate::releaseTranslation(state);
    show(state, 2, 3, "Translation failed. Compile aborted");
    return outcome;
  }
  if (!reduceEquations(state)) {
    translate::releaseTranslation(state);
    show(state, 2, 3, "Reduction failed. Compile aborted");
    return outcome;
  }
  // The cells held the equation tokens until now; from here on they are the fuse map.
  std::fill(state.fuses(), state.fuses() + core::kTokenCells, static_cast<int16_t>('0'));

  show(state, 2, 3, "Determining device architecture ");
  if (!fitting::selectArchitecture(state)) {
    translate::releaseTranslation(state);
    show(state, 3, 4, "Device architecture not selected. Compile aborted");
    return outcome;
  }
  if (!translate::writeProductTermFile(state)) {
    // Without the product-term file the compile ends as a failed check does.
    closeMessageFile(state);
    show(state, 3, 4, "Product-term file not written. Compile aborted");
    return outcome;
  }
  outcome.listAvailable = true;
  if (stop == CompileStop::BeforeAssembly) return outcome;

  show(state, 3, 4, "Assembling equations ");
  if (!fitting::assembleFuseMap(state)) {
    show(state, 4, 5,
         state.overfullSignals.empty() ? "Fuse map not assembled. Compile aborted"
                                       : "Too many product terms. Compile aborted");
    return outcome;
  }
  if (!proveReducedFuseMap(state)) {
    show(state, 4, 5, "Reduced fuse map not proved. Compile aborted");
    return outcome;
  }
  outcome.jedecAvailable = true;
  show(state, 4, 5, "Equations assembled ");
  return outcome;
}

}  // namespace compiler
