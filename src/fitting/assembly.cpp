// Fuse-map assembly: every term of the product-term file programs a row of the
// AND array (own rows or the shared pool), the polarity fuse of its output, or
// a single configuration fuse.

#include <string>

#include "fitting/fitting.h"
#include "frontend/syntax_check.h"
#include "translate/translate.h"
#include "core/signal_codes.h"

namespace fitting {

using core::DeviceRecord;
using core::SignalEntry;
using core::CompileState;

namespace {

using core::kColumnGnd;
using core::kColumnVcc;

class Assembler {
 public:
  explicit Assembler(CompileState& state) : state_(state), device_(state.device) {}

  bool run();

 private:
  void setFuse(long fuse, char value) {
    if (fuse >= 0 && fuse < core::kFuseCells) state_.fuses()[fuse] = value;
  }
  char fuse(long index) const {
    return index >= 0 && index < core::kFuseCells ? static_cast<char>(state_.fuses()[index]) : '\0';
  }
  long rowFuse(long rowStart, int j) const { return rowStart + static_cast<long>(device_.columnStride) * j; }
  void setRow(long rowStart, char value) {
    for (int j = 0; j < device_.columnCount; ++j) setFuse(rowFuse(rowStart, j), value);
  }
  void writeRow(long rowStart);
  void shareRow(int orBase);
  void tooManyTerms(int signal, int rows);
  void preparePolarity(SignalEntry& e, int s);
  void prepareOrColumn(SignalEntry& e);
  bool program(int column);
  void prepareOutputsWithoutTerms();
  bool wellFormedLine() const;
  bool foreignFile(platform::File& file);

  CompileState& state_;
  DeviceRecord& device_;
  char inputs_[core::kTermPositions + 1] = {};
  char outputs_[core::kMaxOutputs + 1] = {};
  int lastInput_ = 0;
  int outputCount_ = 0;
  int poolUsed_ = 0;
  bool ok_ = true;
  bool termCame_[core::kTermPositions] = {};  // by signal number
  int rowsWritten_[core::kTermPositions] = {};  // rows of its own cell each signal filled
};

// A literal connects its column (true) or the column after it (complement). The row
// starts all open, a product that is always true, so VCC alone keeps it so.
void Assembler::writeRow(long rowStart) {
  setRow(rowStart, '1');
  for (int j = 0; j <= lastInput_; ++j) {
    const char c = inputs_[j];
    if (c == '-') continue;
    const SignalEntry& literal = device_.entry(j);
    int a = literal.column;
    if (a >= 0) {
      const bool complement = (c == '0') != literal.invertedFeedback;
      setFuse(rowFuse(rowStart, complement ? a + 1 : a), '0');
      continue;
    }
    if (c == '0') a = a == kColumnGnd ? kColumnVcc : a == kColumnVcc ? kColumnGnd : a;
    // A true constant leaves the product as it is; a false one makes it always false.
    if (a == kColumnGnd) {
      setRow(rowStart, '0');
      return;
    }
  }
}

// A pool row that repeats an earlier one is taken back, and the output is
// connected to the earlier row instead.
void Assembler::shareRow(int orBase) {
  const long newRow = device_.poolBase + static_cast<long>(device_.rowStride) * poolUsed_;
  for (int i = 0; i < poolUsed_; ++i) {
    const long row = device_.poolBase + static_cast<long>(device_.rowStride) * i;
    bool same = true;
    for (int j = 0; j < device_.columnCount && same; ++j) same = fuse(rowFuse(row, j)) == fuse(rowFuse(newRow, j));
    if (same) {
      setRow(newRow, '0');
      --poolUsed_;
      setFuse(orBase + static_cast<long>(device_.orStride) * i, '0');
      return;
    }
  }
  setFuse(orBase + static_cast<long>(device_.orStride) * poolUsed_, '0');
}

// The polarity fuse of output s (negative: active low), for a signal with programmable
// polarity; a pool output keeps the one its first term gave it.
void Assembler::preparePolarity(SignalEntry& e, int s) {
  if (e.polarity == core::Polarity::Programmable && e.orColumnReady == 0) {
    const int sense = e.polaritySense();
    setFuse(e.polarityFuseIndex(), '0');
    if ((s < 0 && sense == 0) || (s > 0 && sense == 1)) setFuse(e.polarityFuseIndex(), '1');
  }
}

// A pool output starts connected to no pool row; its terms connect it.
void Assembler::prepareOrColumn(SignalEntry& e) {
  if (e.kind() != core::kKindPool || e.orColumnReady != 0) return;
  for (int r = 0; r < device_.poolRows; ++r) setFuse(e.rowFuse() + static_cast<long>(r) * device_.orStride, '1');
  e.orColumnReady = 1;
}

// The message file gets "Too many product terms" once for every term the cell has no row
// for. Standard error gets one message per output, at its equation, with the sum's terms
// and the rows of its cell; the copies after it only repeat it.
void Assembler::tooManyTerms(int signal, int rows) {
  const int magnitude = signal < 0 ? -signal : signal;
  bool known = false;
  for (const int s : state_.overfullSignals) known = known || s == magnitude;
  state_.overfullSignals.push_back(magnitude);
  if (!known) {
    std::string name = frontend::signalNameText(state_, magnitude);
    name.erase(0, name.find_first_not_of(' '));
    core::Diagnostic d(core::Severity::Error);
    int terms = 0;
    for (core::OutputSum& sum : state_.outputSums) {
      if (sum.signal != magnitude) continue;
      d.line = sum.line;
      d.at = sum.at;
      terms = sum.terms;
      sum.rows = rows;
    }
    const int pin = device_.entry(magnitude).pinNumber();
    d.text = "Too many product terms in equation for output " + name;
    if (terms > rows) d.text += ": " + std::to_string(terms) + " terms";
    d.text += std::string(terms > rows ? ", the" : ": the") + " cell at " + (pin > state_.pinCount ? "node " : "pin ") +
              std::to_string(pin) + " holds " + std::to_string(rows);
    d.inMessageFile = false;
    state_.diagnostics.report(std::move(d));
  }
  core::Diagnostic copy(core::Severity::Error, std::nullopt,
                        "\n Too many product terms in equation for output " + frontend::signalNameText(state_, signal));
  copy.repeats = true;
  state_.diagnostics.report(std::move(copy));
}

// Programs the current term for output column k; false ends the whole assembly.
bool Assembler::program(int k) {
  const int magnitude = state_.outputSignals[k];
  const int s = state_.outputPolarity[k] == '0' ? -magnitude : magnitude;
  if (magnitude < core::kTermPositions) termCame_[magnitude] = true;
  SignalEntry& e = device_.entryForUpdate(magnitude);
  preparePolarity(e, s);
  switch (e.kind()) {
    case core::kKindPool: {
      const int orBase = e.rowFuse();
      prepareOrColumn(e);
      if (poolUsed_ >= device_.poolRows) {
        tooManyTerms(s, device_.poolRows);
        return false;
      }
      writeRow(device_.poolBase + static_cast<long>(device_.rowStride) * poolUsed_);
      shareRow(orBase);
      ++poolUsed_;
      return true;
    }
    case core::kKindSingleFuse: {
      // Only the constant and its complement decide the fuse: the output's sign plays no
      // part ("!F = VCC" sets it as "F = VCC" does).
      for (int j = 0; j <= lastInput_; ++j) {
        const char c = inputs_[j];
        if (c == '-') continue;
        int a = device_.entry(j).column;
        if (c == '0') a = a == kColumnGnd ? kColumnVcc : a == kColumnVcc ? kColumnGnd : a;
        if (a == kColumnGnd) setFuse(e.rowFuse(), '0');
        if (a == kColumnVcc) setFuse(e.rowFuse(), '1');
        break;
      }
      return true;
    }
    default:
      if (e.rowsLeft == 0) {
        tooManyTerms(s, magnitude < core::kTermPositions ? rowsWritten_[magnitude] : 0);
        ok_ = false;
        return true;
      }
      --e.rowsLeft;
      if (magnitude < core::kTermPositions) ++rowsWritten_[magnitude];
      writeRow(e.rowFuse());
      e.rowInfo = static_cast<uint16_t>((e.rowInfo & 0xC000) | ((e.rowFuse() + device_.rowStride) & 0x3FFF));
      return true;
  }
}

// An output whose sum has no term is set up as if a term had come through its signal's
// first column: its polarity fuse (so "X = A & !A" drives a constant 0, not a 1) and, in
// the pool, OR fuses that connect it to no row. A signal that got terms through an earlier
// column keeps what they gave it.
void Assembler::prepareOutputsWithoutTerms() {
  for (int k = 0; k < outputCount_; ++k) {
    const int magnitude = state_.outputSignals[k];
    if (magnitude >= core::kTermPositions || termCame_[magnitude]) continue;
    termCame_[magnitude] = true;
    SignalEntry& e = device_.entryForUpdate(magnitude);
    preparePolarity(e, state_.outputPolarity[k] == '0' ? -magnitude : magnitude);
    prepareOrColumn(e);
  }
}

// A term line as the writer makes it: every input character '-', '0' or '1', a blank,
// one output character '0' or '1' per output, a line break.
bool Assembler::wellFormedLine() const {
  for (int j = 0; j <= lastInput_; ++j) {
    if (inputs_[j] != '-' && inputs_[j] != '0' && inputs_[j] != '1') return false;
  }
  for (int k = 0; k < outputCount_; ++k) {
    if (outputs_[k] != '0' && outputs_[k] != '1') return false;
  }
  return outputs_[outputCount_] == '\0';
}

// The file is not the one this compile wrote (another compile of the same name wrote or
// cut it since, or it was changed): assembling it would give a wrong fuse map.
bool Assembler::foreignFile(platform::File& file) {
  static_cast<void>(file.close());  // only read: closing it loses nothing
  state_.diagnostics.error("\n Product-term file " + translate::productTermFileShownName(state_) +
                           " does not hold the terms of this compile");
  return false;
}

bool Assembler::run() {
  const std::string fileName = translate::productTermFileName(state_);
  platform::File file;  // opened and closed here: the compile's own streams are not ours
  if (!file.open(fileName, platform::FileMode::ReadText)) {
    state_.diagnostics.error("Unable to open " + translate::productTermFileShownName(state_) + " ");
    return false;
  }
  lastInput_ = device_.entryCount < core::kTermPositions ? device_.entryCount : core::kTermPositions - 1;
  outputCount_ = 0;
  while (outputCount_ < core::kMaxOutputs && state_.outputSignals[outputCount_] != 0) ++outputCount_;
  int width = 0;
  int outputs = 0;
  int terms = 0;
  if (!translate::readProductTermHeader(file, width, outputs, terms) || width != lastInput_ + 1 ||
      outputs != outputCount_ || terms != state_.productTermCount) {
    return foreignFile(file);
  }
  poolUsed_ = 0;
  ok_ = true;
  state_.overfullSignals.clear();
  for (int line = 0; line < terms; ++line) {
    if (!translate::readProductTermLine(file, state_, inputs_, outputs_, outputCount_) || !wellFormedLine()) {
      return foreignFile(file);
    }
    for (int k = 0; k < outputCount_; ++k) {
      if (outputs_[k] != '1') continue;
      if (!program(k)) {
        static_cast<void>(file.close());  // only read: closing it loses nothing
        return false;
      }
    }
  }
  if (file.getc() >= 0) return foreignFile(file);  // more than this compile wrote
  static_cast<void>(file.close());  // only read: closing it loses nothing
  prepareOutputsWithoutTerms();
  return ok_;
}

}  // namespace

bool assembleFuseMap(CompileState& state) {
  Assembler assembler(state);
  return assembler.run();
}

}  // namespace fitting
