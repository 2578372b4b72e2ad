// Architecture selection, one selector per device family: the mode, the cell and
// mode fuses, the signature, the row fuses, and the record changes that tell
// fuse-map assembly where each term goes.

#include <cstring>
#include <vector>

#include "fitting/fitting.h"
#include "frontend/syntax_check.h"
#include "core/device_family.h"
#include "core/records.h"
#include "core/signal_codes.h"

namespace fitting {

using core::CompileState;
using core::EquationRecord;

namespace {

struct ColumnChange {
  int entry;
  int column;  // kNone: no longer an input
};
constexpr int kNone = core::kColumnNone;

// Fuse numbers and column changes of the eight cells of a 16V8 or 20V8.
struct Layout {
  int firstCell;     // pins of the cells: firstCell..lastCell
  int lastCell;
  int cellFuseBase;  // the cell (AC1) fuse of pin m is cellFuseBase - m
  int synFuse;       // SYN: '0' registered mode
  int ac0Fuse;       // AC0: '0' simple mode
  int signatureFuse;
  int firstRowFuse;  // the row enable fuses firstRowFuse..lastRowFuse
  int lastRowFuse;
  int rowFuses;      // fuses of one product-term row
  int dOffset;       // entry of X.D is m + dOffset
  int qOffset;       // entry of X.Q
  int oeOffset;      // entry of X.OE
  std::vector<ColumnChange> registered;
  std::vector<ColumnChange> complex;  // the X.Q entries are turned off besides these
  std::vector<ColumnChange> simple;   // each X.Q entry then takes its pin's column
};

const Layout& layout20() {
  static const Layout layout{
      .firstCell = 12,
      .lastCell = 19,
      .cellFuseBase = 2139,
      .synFuse = 2192,
      .ac0Fuse = 2193,
      .signatureFuse = 2056,
      .firstRowFuse = 2128,
      .lastRowFuse = 2191,
      .rowFuses = 32,
      .dOffset = 9,
      .qOffset = 17,
      .oeOffset = 25,
      .registered = {{1, kNone}, {11, kNone}},
      .complex = {{12, kNone}, {19, kNone}},
      .simple = {{12, 26}, {13, 22}, {14, 18}, {15, kNone}, {16, kNone}, {17, 14}, {18, 10}, {19, 6}},
  };
  return layout;
}

const Layout& layout24() {
  static const Layout layout{
      .firstCell = 15,
      .lastCell = 22,
      .cellFuseBase = 2654,
      .synFuse = 2704,
      .ac0Fuse = 2705,
      .signatureFuse = 2568,
      .firstRowFuse = 2640,
      .lastRowFuse = 2703,
      .rowFuses = 40,
      .dOffset = 10,
      .qOffset = 18,
      .oeOffset = 26,
      .registered = {{1, kNone}, {13, kNone}},
      .complex = {{15, kNone}, {22, kNone}, {14, 34}, {23, 6}},
      .simple = {{14, 34}, {15, 30}, {16, 26}, {17, 22}, {18, kNone}, {19, kNone}, {20, 18}, {21, 14}, {22, 10},
                 {23, 6}},
  };
  return layout;
}

enum class Mode { Simple, Complex, Registered };

void setFuse(CompileState& state, int fuse, char value) {
  if (fuse >= 0 && fuse < core::kFuseCells) state.fuses()[fuse] = value;
}

// A pin that simple mode turns off cannot be read there; using one as an input
// asks for complex mode, where it is an input.
bool simpleModeTakesAway(const Layout& layout, int pin) {
  for (const ColumnChange& change : layout.simple) {
    if (change.entry == pin && change.column == core::kColumnNone) return true;
  }
  return false;
}

Mode chooseMode(const CompileState& state, const Layout& layout) {
  bool complex = false;
  for (const core::PinEntry& pin : state.pinTable.entries) {
    if (pin.usage & core::kUsageD) return Mode::Registered;
    constexpr uint16_t kReadAndWritten = core::kUsedAsOutput | core::kUsedAsInput;
    if ((pin.usage & core::kUsageOe) || (pin.usage & kReadAndWritten) == kReadAndWritten) {
      complex = true;
    }
    if ((pin.usage & core::kUsedAsInput) && simpleModeTakesAway(layout, pin.number)) complex = true;
  }
  return complex ? Mode::Complex : Mode::Simple;
}

void applyColumnChanges(CompileState& state, const Layout& layout, Mode mode) {
  core::DeviceRecord& device = state.device;
  switch (mode) {
    case Mode::Registered:
      for (const ColumnChange& change : layout.registered) device.entryForUpdate(change.entry).column = core::kColumnNone;
      break;
    case Mode::Complex:
      for (const ColumnChange& change : layout.complex) {
        device.entryForUpdate(change.entry).column = static_cast<int8_t>(change.column);
      }
      for (int m = layout.firstCell; m <= layout.lastCell; ++m) {
        device.entryForUpdate(m + layout.qOffset).column = core::kColumnNone;
      }
      break;
    case Mode::Simple:
      for (const ColumnChange& change : layout.simple) {
        device.entryForUpdate(change.entry).column = static_cast<int8_t>(change.column);
      }
      for (int m = layout.firstCell; m <= layout.lastCell; ++m) {
        device.entryForUpdate(m + layout.qOffset).column = device.entry(m).column;
      }
      break;
  }
}

void writeSignature(CompileState& state, int signatureFuse) {
  const char* text = state.signatureKept ? state.signatureAsWritten.c_str() : state.signatureText;
  bool ended = false;
  for (int k = 0; k < 8; ++k) {
    unsigned char byte = 0;
    if (!ended) {
      byte = static_cast<unsigned char>(text[k]);
      if (byte == 0) ended = true;
    }
    for (int j = 7; j >= 0; --j) {
      if (byte & (1u << j)) setFuse(state, signatureFuse + 8 * k + 7 - j, '1');
    }
  }
}

// True when a term of the equation reads signal s.
bool readsSignal(const EquationRecord& equation, int s) {
  for (const core::ProductTerm* term = equation.terms; term != nullptr; term = term->next) {
    if (term->cube[0] != '\0' && term->cube[s] != '-') return true;
  }
  return false;
}

// Reports every conflict and every input that the mode took away, equation by
// equation; true when there was nothing to report.
bool reportProblems(CompileState& state) {
  const core::DeviceRecord& device = state.device;
  const int lastSignal = device.entryCount < core::kTermPositions ? device.entryCount
                                                                       : core::kTermPositions - 1;
  bool clean = true;
  for (const EquationRecord* equation = state.equationList; equation != nullptr; equation = equation->next) {
    if (equation->conflicts != 0) {
      clean = false;
      core::Diagnostic d(core::Severity::Error, equation->line,
                         (equation->conflicts & core::kPinConflict) ? "\nConflicting use of pin" : "",
                         core::LineForm::EquationStart);
      d.at = equation->at;
      state.diagnostics.report(std::move(d));
    }
    if (device.entry(equation->output).kind() == core::kKindSingleFuse) continue;
    for (int s = 1; s <= lastSignal; ++s) {
      if (device.entry(s).column != core::kColumnNone || !readsSignal(*equation, s)) continue;
      clean = false;
      core::Diagnostic d(core::Severity::Error, equation->line,
                         "\n" + frontend::signalNameText(state, s) + " is not an input in the selected mode",
                         core::LineForm::EquationStart);
      // At the first place the equation reads the signal, else at the equation. After a
      // conflict in the same equation (X.OE where the mode takes the enable from a pin,
      // that pin read as DATA) it only repeats the mode's fault.
      d.at = equation->at;
      d.repeats = equation->conflicts != 0;
      for (const auto& [signal, place] : equation->reads)
        if (signal == s) d.at = place;
      state.diagnostics.report(std::move(d));
    }
  }
  return clean;
}

// ---- layout 64: the ten cells of the 22V10 ----
//
// Every cell has its own enable row, a polarity fuse S0 (in its entry) and a mode
// fuse S1 right after it ('0' registered, '1' combinational). The cells are found
// from the record: each X.OE entry names a cell, its rows are the enable row, and
// the cell's X.D and X.Q entries lie beside it among the pin functions.

constexpr int kSignatureFuses = 64;  // the last fuses of the map

struct Cell64 {
  int pin = 0;
  int dEntry = 0;
  int qEntry = 0;
  int oeEntry = 0;
  int clockEntry = 0;   // X.CK, X.RS and X.PR: the 20RA10's cells have them
  int resetEntry = 0;
  int presetEntry = 0;
};

std::vector<Cell64> cells64(const core::DeviceRecord& device, int firstFunction) {
  const int last = device.entryCount < core::kTermPositions ? device.entryCount : core::kTermPositions - 1;
  std::vector<Cell64> cells;
  for (int k = firstFunction; k <= last; ++k) {
    const core::SignalEntry& oe = device.entry(k);
    if (oe.functionCode() != core::kFunctionOe) continue;
    Cell64 cell;
    cell.pin = oe.pinNumber();
    cell.oeEntry = k;
    for (int j = firstFunction; j <= last; ++j) {
      const int code = device.entry(j).signal;
      if (code == core::functionSignal(core::kFunctionD, cell.pin)) cell.dEntry = j;
      if (code == core::functionSignal(core::kFunctionQ, cell.pin)) cell.qEntry = j;
      if (code == core::functionSignal(core::kFunctionCk, cell.pin)) cell.clockEntry = j;
      if (code == core::functionSignal(core::kFunctionRs, cell.pin)) cell.resetEntry = j;
      if (code == core::functionSignal(core::kFunctionPr, cell.pin)) cell.presetEntry = j;
    }
    cells.push_back(cell);
  }
  return cells;
}

// The sign of the first equation for the signal: +1, -1, or 0 when there is none.
int equationSign(const CompileState& state, int signal) {
  for (const EquationRecord* equation = state.equationList; equation != nullptr; equation = equation->next) {
    if (equation->output == signal) return 1;
    if (equation->output == -signal) return -1;
  }
  return 0;
}

// S0 from the output's sign, as fuse-map assembly writes it for every term; written
// here too so that a sum without terms still gets its polarity.
void writePolarity64(CompileState& state, const core::SignalEntry& cell, int sign) {
  if (cell.polarity != core::Polarity::Programmable || sign == 0) return;
  const int sense = cell.polaritySense();
  setFuse(state, cell.polarityFuseIndex(), (sign < 0 && sense == 0) || (sign > 0 && sense == 1) ? '1' : '0');
}

void setRow64(CompileState& state, int rowFuse, char value) {
  for (int f = 0; f < state.device.columnCount; ++f) setFuse(state, rowFuse + f * state.device.columnStride, value);
}

bool selectArchitecture64(CompileState& state) {
  core::DeviceRecord& device = state.device;
  const int firstFunction = state.pinCount + state.buriedCount + 1;
  for (const Cell64& cell : cells64(device, firstFunction)) {
    core::SignalEntry& pin = device.entryForUpdate(cell.pin);
    const int modeFuse = pin.polarityFuseIndex() + 1;
    const int registeredSign = cell.dEntry != 0 ? equationSign(state, cell.dEntry) : 0;
    const int combinationalSign = equationSign(state, cell.pin);
    const bool registered = registeredSign != 0;
    const bool enableWritten = findEquation(state, cell.oeEntry, 0);
    setFuse(state, modeFuse, registered ? '0' : '1');
    if (registered) {
      findEquation(state, cell.pin, core::kPinConflict);
      writePolarity64(state, pin, registeredSign);
    } else {
      writePolarity64(state, pin, combinationalSign);
    }
    // Without an X.OE equation a cell with an equation always drives its pin and a
    // cell without one never does (the pin is then an input). An X.OE term is
    // written into the row by the assembly.
    const int enableRow = device.entry(cell.oeEntry).rowFuse();
    const bool drives = registered || combinationalSign != 0;
    setRow64(state, enableRow, !enableWritten && drives ? '1' : '0');
    // A registered cell feeds back the register's inverted output: when the cell is
    // active high the pin's value is in the complement column. X.Q means the same
    // value; a cell without a register has none to read.
    const bool activeHigh = registered && state.fuses()[pin.polarityFuseIndex()] == '1';
    pin.invertedFeedback = activeHigh;
    if (cell.qEntry != 0) {
      core::SignalEntry& q = device.entryForUpdate(cell.qEntry);
      q.invertedFeedback = activeHigh;
      if (!registered) q.column = core::kColumnNone;
    }
  }
  if (device.fuseCount >= kSignatureFuses) writeSignature(state, device.fuseCount - kSignatureFuses);
  return reportProblems(state);
}

// ---- layout 96: the ten asynchronous cells of the 20RA10 ----
//
// Each cell has 8 rows: output enable, clock, reset, preset, then 4 OR rows, and one
// polarity fuse. No fuse chooses registered or combinational: a cell whose reset and
// preset rows are both true passes D straight to its pin. The cell's functions are
// found from the record as the 22V10's are, with their clock, reset and preset entries.

// The first equation for the signal (either sign), or null when there is none.
const EquationRecord* firstEquation(const CompileState& state, int signal) {
  for (const EquationRecord* equation = state.equationList; equation != nullptr; equation = equation->next) {
    if (equation->output == signal || equation->output == -signal) return equation;
  }
  return nullptr;
}

bool selectArchitectureAsync(CompileState& state) {
  core::DeviceRecord& device = state.device;
  const int firstFunction = state.pinCount + state.buriedCount + 1;
  bool clean = true;
  // At the line of the signal's first equation in the message file; at its output's name
  // on standard error.
  auto refuse = [&](int signal, const std::string& text) {
    clean = false;
    const EquationRecord* equation = firstEquation(state, signal);
    core::Diagnostic d(core::Severity::Error, equation != nullptr ? equation->line : 0, "\n" + text,
                       core::LineForm::EquationStart);
    if (equation != nullptr) d.at = equation->at;
    state.diagnostics.report(std::move(d));
  };
  auto name = [&](int signal) {
    std::string text = frontend::signalNameText(state, signal);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  };
  for (const Cell64& cell : cells64(device, firstFunction)) {
    const core::SignalEntry& pin = device.entry(cell.pin);
    const int registeredSign = cell.dEntry != 0 ? equationSign(state, cell.dEntry) : 0;
    const int combinationalSign = equationSign(state, cell.pin);
    const bool registered = registeredSign != 0;
    const bool drives = registered || combinationalSign != 0;
    const bool enableWritten = findEquation(state, cell.oeEntry, 0);
    const int rowFuse = device.entry(cell.oeEntry).rowFuse();
    const int rowStride = device.rowStride;
    if (registered) findEquation(state, cell.pin, core::kPinConflict);
    if (!drives) {
      // The cell stays an input: every row '0' (never enabled) and its polarity '0', as the
      // cleared map has them. A control of such a cell has nothing to act on.
      if (enableWritten) refuse(cell.oeEntry, name(cell.oeEntry) + " has no output equation for its pin");
    }
    for (const int control : {cell.clockEntry, cell.resetEntry, cell.presetEntry}) {
      if (control != 0 && !registered && findEquation(state, control, 0)) {
        refuse(control, name(control) + " is allowed only on an output written with .D");
      }
    }
    if (!drives) continue;
    if (registered && (cell.clockEntry == 0 || !findEquation(state, cell.clockEntry, 0))) {
      refuse(cell.dEntry, "Registered output " + name(cell.dEntry) + " has no clock equation (.CK)");
    }
    writePolarity64(state, pin, registered ? registeredSign : combinationalSign);
    // Without an X.OE equation the output is enabled whenever the /OE pin is low; with one
    // the row starts never enabled and the assembly writes the equation's term into it.
    setRow64(state, rowFuse, enableWritten ? '0' : '1');
    if (!registered) {
      // The bypass: no clock, reset and preset both true.
      setRow64(state, rowFuse + rowStride, '0');
      setRow64(state, rowFuse + 2 * rowStride, '1');
      setRow64(state, rowFuse + 3 * rowStride, '1');
    }
    // A registered cell's clock, reset and preset rows start '0' (never active); their
    // equations' terms are written there by the assembly.
  }
  if (device.fuseCount >= kSignatureFuses) writeSignature(state, device.fuseCount - kSignatureFuses);
  return reportProblems(state) && clean;
}

}  // namespace

bool findEquation(CompileState& state, int signal, uint16_t flag) {
  for (EquationRecord* equation = state.equationList; equation != nullptr; equation = equation->next) {
    const int output = equation->output < 0 ? -equation->output : equation->output;
    if (output == signal) {
      equation->conflicts |= flag;
      return true;
    }
  }
  return false;
}

namespace {

bool selectEightCells(CompileState& state, const Layout& layout) {
  core::DeviceRecord& device = state.device;
  const Mode mode = chooseMode(state, layout);
  setFuse(state, layout.synFuse, mode == Mode::Registered ? '0' : '1');
  setFuse(state, layout.ac0Fuse, mode == Mode::Simple ? '0' : '1');
  applyColumnChanges(state, layout, mode);

  for (int m = layout.firstCell; m <= layout.lastCell; ++m) {
    const int cellFuse = layout.cellFuseBase - m;
    setFuse(state, cellFuse, '1');
    if (mode == Mode::Simple) {
      if (findEquation(state, m, 0)) {
        setFuse(state, cellFuse, '0');
        // X.Q keeps the pin's column: the cell's pin is fed back there, so X.Q reads X.
        device.entryForUpdate(m).column = core::kColumnNone;
      }
      continue;
    }
    if (findEquation(state, m + layout.dOffset, 0)) {
      setFuse(state, cellFuse, '0');
      findEquation(state, m, core::kPinConflict);
      findEquation(state, m + layout.oeOffset, core::kPinConflict);
    } else if (findEquation(state, m, 0)) {
      // A combinational cell: its first row is the output enable, always on without an
      // X.OE equation. With one the row starts never enabled and the equation's terms
      // write it, so an enable whose sum has no term keeps the output off.
      // The OR terms start one row further.
      core::SignalEntry& cell = device.entryForUpdate(m);
      const int firstRow = cell.rowFuse();
      const char enable = findEquation(state, m + layout.oeOffset, 0) ? '0' : '1';
      for (int f = 0; f < layout.rowFuses; ++f) setFuse(state, firstRow + f, enable);
      cell.rowsLeft = 7;
      cell.rowInfo = static_cast<uint16_t>((cell.rowInfo & 0xC000) | ((firstRow + layout.rowFuses) & 0x3FFF));
      device.entryForUpdate(m + layout.qOffset).column = core::kColumnNone;
    }
  }

  writeSignature(state, layout.signatureFuse);
  for (int f = layout.firstRowFuse; f <= layout.lastRowFuse; ++f) setFuse(state, f, '1');
  return reportProblems(state);
}

// The architecture selection of each family.
struct FamilySelector {
  core::DeviceFamily family;
  bool (*select)(CompileState& state);
};

constexpr FamilySelector kSelectors[] = {
    {core::DeviceFamily::FixedCells, [](CompileState&) { return true; }},
    {core::DeviceFamily::EightCells20, [](CompileState& state) { return selectEightCells(state, layout20()); }},
    {core::DeviceFamily::EightCells24, [](CompileState& state) { return selectEightCells(state, layout24()); }},
    {core::DeviceFamily::PerCell, selectArchitecture64},
    {core::DeviceFamily::AsyncCells, selectArchitectureAsync},
};

}  // namespace

bool selectArchitecture(CompileState& state) {
  // The data base refuses a record whose layout names no family, so that only a record
  // made in memory gets here without one.
  const std::optional<core::DeviceFamily> family = core::deviceFamily(state.device);
  if (!family) return false;
  for (const FamilySelector& selector : kSelectors)
    if (selector.family == *family) return selector.select(state);
  return false;
}

}  // namespace fitting
