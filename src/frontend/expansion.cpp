// The plain rewrite of a source that uses the constructs of design_reader.h.

#include "frontend/expansion.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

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

/// The byte of each line's start.
std::vector<size_t> lineStarts(std::string_view text) {
  std::vector<size_t> starts{0};
  for (size_t k = 0; k < text.size(); ++k)
    if (text[k] == '\n') starts.push_back(k + 1);
  return starts;
}

/// Places of the plain rewrite back in the source as written: the rewrite keeps every
/// line, but a rewritten statement's text stands for the statement's start (a table's
/// equations for their outputs), and what follows it on its line may have moved.
class RewriteMap : public core::LocationMap {
 public:
  RewriteMap(std::string_view plain, std::vector<size_t> origins, std::string_view written,
             std::shared_ptr<const core::LocationMap> next)
      : plainLines_(lineStarts(plain)), plainSize_(plain.size()), origins_(std::move(origins)),
        writtenLines_(lineStarts(written)), next_(std::move(next)) {}

  core::SourceLocation original(core::SourceLocation place) const override {
    return next_ ? next_->original(own(place)) : own(place);
  }

 private:
  core::SourceLocation own(core::SourceLocation place) const {
    // Lines are kept; a place without a column, or on a line the rewrite lacks, is its own.
    if (place.line < 1 || place.column < 1 || static_cast<size_t>(place.line) > plainLines_.size()) return place;
    const size_t start = plainLines_[static_cast<size_t>(place.line) - 1];
    const size_t end = static_cast<size_t>(place.line) < plainLines_.size()
                           ? plainLines_[static_cast<size_t>(place.line)] - 1
                           : plainSize_;
    const size_t at = start + static_cast<size_t>(place.column) - 1;
    if (end <= start || end > origins_.size()) return place;
    // Past the line's end (a missing ";"): as far past the origin of its last byte.
    const size_t source = at < end ? origins_[at] : origins_[end - 1] + (at - end + 1);
    const auto line = std::upper_bound(writtenLines_.begin(), writtenLines_.end(), source) - 1;
    return {static_cast<int>(line - writtenLines_.begin()) + 1, static_cast<int>(source - *line) + 1};
  }

  std::vector<size_t> plainLines_;
  size_t plainSize_ = 0;
  std::vector<size_t> origins_;
  std::vector<size_t> writtenLines_;
  std::shared_ptr<const core::LocationMap> next_;
};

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
  // The design reader's places are the source's own: no rewrite map stands before them.
  state.diagnostics.setLocationMap(state.translationMap.get());
  state.rewriteMap.reset();
  // The text as written: taken from writtenSource when the declarations kept it there.
  const bool kept = !state.writtenSource.empty();
  std::string text = kept ? std::move(state.writtenSource) : readWhole(state);
  state.writtenSource.clear();
  Design design = readDesign(state, text, DesignModel::Rewrite);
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
  if (!design.errors.empty() || !design.extended) {
    if (kept) state.writtenSource = std::move(text);
    return design.errors.empty();
  }
  for (int i = 0; i < state.pinTable.used && i < kPinTableSize; ++i) {
    PinEntry& entry = state.pinTable.entries[i];
    entry.activeLow = std::find(design.activeLowPins.begin(), design.activeLowPins.end(), entry.number) !=
                      design.activeLowPins.end();
  }
  // Only the edits are needed from here: the model goes before the rewrite is made.
  const std::vector<SourceEdit> edits = std::move(design.edits);
  design = Design{};
  std::vector<size_t> origins;
  std::string plain = applyEdits(text, edits, &origins);
  // From here on the stages read the rewrite: their places go back to the source.
  state.rewriteMap = std::make_shared<RewriteMap>(plain, std::move(origins), text, state.translationMap);
  state.sourceStream.openMemoryInput(std::move(plain), platform::FileMode::ReadText);
  state.writtenSource = std::move(text);
  state.diagnostics.setLocationMap(state.rewriteMap.get());
  rewindSource(state);
  return true;
}

}  // namespace frontend
