// Fuse-map assembly: every term of the product-term file programs a row of the
// AND array (own rows or the shared pool), the polarity fuse of its output, or
// a single configuration fuse.

#include <string>

#include "fitting/fitting.h"
#include "frontend/syntax_check.h"
#include "translate/translate.h"

namespace fitting {

using devicedb::DeviceRecord;
using devicedb::SignalEntry;
using frontend::CompileState;

namespace {

constexpr int kGnd = -2;
constexpr int kVcc = -3;

class Assembler {
 public:
  explicit Assembler(CompileState& state) : state_(state), device_(state.device) {}

  bool run();

 private:
  void setFuse(long fuse, char value) {
    if (fuse >= 0 && fuse < devicedb::kFuseCells) state_.fuses()[fuse] = value;
  }
  char fuse(long index) const {
    return index >= 0 && index < devicedb::kFuseCells ? static_cast<char>(state_.fuses()[index]) : '\0';
  }
  long rowFuse(long rowStart, int j) const { return rowStart + static_cast<long>(device_.columnStride) * j; }
  void setRow(long rowStart, char value) {
    for (int j = 0; j < device_.columnCount; ++j) setFuse(rowFuse(rowStart, j), value);
  }
  void writeRow(long rowStart);
  void shareRow(int orBase);
  void tooManyTerms(int signal) {
    state_.diagnostics.error("\n Too many product terms in equation for output " +
                             frontend::signalNameText(state_, signal));
  }
  bool program(int column);

  CompileState& state_;
  DeviceRecord& device_;
  char inputs_[translate::kTermPositions + 1] = {};
  char outputs_[frontend::kMaxOutputs + 1] = {};
  int lastInput_ = 0;
  int poolUsed_ = 0;
  bool ok_ = true;
};

// A literal connects its column (true) or the column after it (complement). The row
// starts all open, a product that is always true, so VCC alone keeps it so.
void Assembler::writeRow(long rowStart) {
  setRow(rowStart, '1');
  for (int j = 0; j <= lastInput_; ++j) {
    const char c = inputs_[j];
    if (c == '-') continue;
    int a = device_.entry(j).column;
    if (a >= 0) {
      setFuse(rowFuse(rowStart, c == '0' ? a + 1 : a), '0');
      continue;
    }
    if (c == '0') a = a == kGnd ? kVcc : a == kVcc ? kGnd : a;
    // A true constant leaves the product as it is; a false one makes it always false.
    if (a == kGnd) {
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

// Programs the current term for output column k; false ends the whole assembly.
bool Assembler::program(int k) {
  const int magnitude = state_.outputSignals[k];
  const int s = state_.outputPolarity[k] == '0' ? -magnitude : magnitude;
  SignalEntry& e = device_.entryForUpdate(magnitude);
  if (e.polarity == 0 && e.orColumnReady == 0) {
    const int sense = e.polaritySense();
    setFuse(e.polarityFuseIndex(), '0');
    if ((s < 0 && sense == 0) || (s > 0 && sense == 1)) setFuse(e.polarityFuseIndex(), '1');
  }
  switch (e.kind()) {
    case devicedb::kKindPool: {
      const int orBase = e.rowFuse();
      if (e.orColumnReady == 0) {
        for (int r = 0; r < device_.poolRows; ++r) setFuse(orBase + static_cast<long>(r) * device_.orStride, '1');
        e.orColumnReady = 1;
      }
      if (poolUsed_ >= device_.poolRows) {
        tooManyTerms(s);
        return false;
      }
      writeRow(device_.poolBase + static_cast<long>(device_.rowStride) * poolUsed_);
      shareRow(orBase);
      ++poolUsed_;
      return true;
    }
    case devicedb::kKindSingleFuse: {
      // A signal without polarity of its own keeps the output's sign until here: "!X = GND"
      // means X is high, as "X = VCC" does. A polarity fuse (written above) or the
      // translation of a fixed polarity has already taken the sign of every other signal.
      const bool turnOver = s < 0 && e.polarity == 3;
      for (int j = 0; j <= lastInput_; ++j) {
        const char c = inputs_[j];
        if (c == '-') continue;
        int a = device_.entry(j).column;
        if ((c == '0') != turnOver) a = a == kGnd ? kVcc : a == kVcc ? kGnd : a;
        if (a == kGnd) setFuse(e.rowFuse(), '0');
        if (a == kVcc) setFuse(e.rowFuse(), '1');
        break;
      }
      return true;
    }
    default:
      if (e.rowsLeft == 0) {
        tooManyTerms(s);
        ok_ = false;
        return true;
      }
      --e.rowsLeft;
      writeRow(e.rowFuse());
      e.rowInfo = static_cast<uint16_t>((e.rowInfo & 0xC000) | ((e.rowFuse() + device_.rowStride) & 0x3FFF));
      return true;
  }
}

bool Assembler::run() {
  const std::string fileName = translate::productTermFileName(state_);
  platform::File& file = state_.sourceStream;
  file.close();
  if (!file.open(fileName, platform::FileMode::ReadText)) {
    state_.diagnostics.error("Unable to open " + fileName + " ");
    return false;
  }
  int width = 0;
  int outputs = 0;
  int terms = 0;
  translate::readProductTermHeader(file, width, outputs, terms);
  if (outputs > frontend::kMaxOutputs) outputs = frontend::kMaxOutputs;
  lastInput_ = device_.entryCount < translate::kTermPositions ? device_.entryCount : translate::kTermPositions - 1;
  poolUsed_ = 0;
  ok_ = true;
  for (int line = 0; line < terms; ++line) {
    if (!translate::readProductTermLine(file, state_, inputs_, outputs_, outputs) && inputs_[0] == '\0') break;
    // A short line leaves the rest of the input part unset: read it as absent.
    for (int j = 0; j <= lastInput_; ++j) {
      if (inputs_[j] == '\0') {
        for (; j <= lastInput_; ++j) inputs_[j] = '-';
      }
    }
    for (int k = 0; k < outputs && outputs_[k] != '\0'; ++k) {
      if (outputs_[k] != '1') continue;
      if (!program(k)) {
        file.close();
        return false;
      }
    }
  }
  file.close();
  return ok_;
}

}  // namespace

bool assembleFuseMap(CompileState& state) {
  Assembler assembler(state);
  return assembler.run();
}

}  // namespace fitting
