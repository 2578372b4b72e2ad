// The plain rewrite of a source that uses the constructs of design_reader.h.

#include "frontend/expansion.h"

#include <algorithm>

#include "frontend/design_reader.h"
#include "frontend/syntax_check.h"
#include "frontend/tokenizer.h"

namespace frontend {

using core::CompileState;
using core::kNameLength;
using core::kPinTableSize;
using core::kTokenCells;
using core::kWordLength;
using core::PinEntry;

namespace {

/// The source as the reader sees it: text mode, from its first byte.
std::string readWhole(CompileState& state) {
  rewindSource(state);
  std::string text;
  for (int c = state.sourceStream.getc(); c >= 0; c = state.sourceStream.getc()) text += static_cast<char>(c);
  rewindSource(state);
  return text;
}

}  // namespace

void prepareDeclarations(CompileState& state) {
  state.writtenSource.clear();
  std::string text = readWhole(state);
  if (state.sourceStream.readFailed()) return;
  const std::vector<SourceEdit> edits = declarationEdits(text);
  if (edits.empty()) return;
  state.sourceStream.openMemoryInput(applyEdits(text, edits), platform::FileMode::ReadText);
  state.writtenSource = std::move(text);
  rewindSource(state);
}

bool expandDesign(CompileState& state) {
  const std::string text = state.writtenSource.empty() ? readWhole(state) : state.writtenSource;
  Design design = readDesign(state, text);
  std::stable_sort(design.errors.begin(), design.errors.end(), [](const DesignError& a, const DesignError& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  for (const DesignError& e : design.errors) {
    core::Diagnostic d{core::Severity::Error, e.at.line, e.text.starts_with('\n') ? e.text : "\n " + e.text,
                       core::LineForm::OnLine};
    d.at = core::SourceLocation{e.at.line, e.at.column};
    d.word = e.word;
    state.diagnostics.report(std::move(d));
  }
  if (!design.errors.empty()) return false;
  if (!design.extended) return true;
  for (int i = 0; i < state.pinTable.used && i < kPinTableSize; ++i) {
    PinEntry& entry = state.pinTable.entries[i];
    entry.activeLow = std::find(design.activeLowPins.begin(), design.activeLowPins.end(), entry.number) !=
                      design.activeLowPins.end();
  }
  state.sourceStream.openMemoryInput(applyEdits(text, design.edits), platform::FileMode::ReadText);
  state.writtenSource = text;
  rewindSource(state);
  return true;
}

}  // namespace frontend
