// The reduction stage: minimises the sum of products of every output between the
// translation and the architecture selection, and proves every reduced sum equal
// to the translated one before it takes its place.

#include "compiler/reduce.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/device_family.h"
#include "core/signal_codes.h"
#include "frontend/syntax_check.h"
#include "minimise/minimise.h"
#include "platform/files/file_system.h"
#include "prove/prove.h"
#include "translate/translate.h"

namespace compiler {

using core::CompileState;
using minimise::Cover;
using core::EquationRecord;
using core::ProductTerm;

namespace {

void (*reductionFault)(Cover&) = nullptr;

int magnitude(int signal) { return signal < 0 ? -signal : signal; }

// The signals that stand for a constant: the columns of the GND and VCC pins.
struct Constants {
  std::vector<int> gnd;
  std::vector<int> vcc;
};

Constants constantsOf(const core::DeviceRecord& device) {
  Constants k;
  const int last = device.entryCount < core::kTermPositions ? device.entryCount : core::kTermPositions - 1;
  for (int s = 1; s <= last; ++s) {
    if (device.entry(s).column == core::kColumnGnd) k.gnd.push_back(s);
    if (device.entry(s).column == core::kColumnVcc) k.vcc.push_back(s);
  }
  return k;
}

// The terms of the equations of one signal, in list order; a false product is "".
Cover coverOf(const std::vector<EquationRecord*>& equations) {
  Cover cover;
  for (const EquationRecord* e : equations) {
    for (const ProductTerm* t = e->terms; t != nullptr; t = t->next) {
      cover.push_back(t->cube[0] == '\0' ? std::string() : std::string(t->cube, core::kTermPositions));
    }
  }
  return cover;
}

// The cover with the constants put in, as fuse-map assembly burns them: a true constant
// adds nothing to its product, a false one makes the whole product false (dropped).
Cover withConstants(const Cover& cover, const Constants& k) {
  Cover out;
  for (std::string cube : cover) {
    if (cube.empty()) continue;
    bool falseProduct = false;
    for (const int s : k.vcc) {
      falseProduct = falseProduct || cube[static_cast<size_t>(s)] == '0';
      cube[static_cast<size_t>(s)] = '-';
    }
    for (const int s : k.gnd) {
      falseProduct = falseProduct || cube[static_cast<size_t>(s)] == '1';
      cube[static_cast<size_t>(s)] = '-';
    }
    if (!falseProduct) out.push_back(std::move(cube));
  }
  return out;
}

// A term list of the cover; a product of nothing is written as VCC, the product the
// source writes for "always true". nullptr in ok = false when memory ran out.
ProductTerm* termsOf(const Cover& cover, const Constants& k, bool& ok) {
  ProductTerm* head = nullptr;
  ProductTerm** tail = &head;
  ok = true;
  for (const std::string& cube : cover) {
    ProductTerm* t = core::newTerm();
    if (t == nullptr) {
      core::releaseTermList(head);
      ok = false;
      return nullptr;
    }
    std::memcpy(t->cube, cube.data(), core::kTermPositions);
    if (cube.find_first_not_of('-') == std::string::npos && !k.vcc.empty()) t->cube[k.vcc.front()] = '1';
    *tail = t;
    tail = &t->next;
  }
  return head;
}

// Reduces the sum of one output signal (its equations in list order). False after an
// internal error or an allocation failure, both reported.
bool reduceOutput(CompileState& state, const std::vector<EquationRecord*>& equations, const Constants& k,
                  minimise::Budget& search, minimise::Budget& proof) {
  EquationRecord& first = *equations.front();
  const core::SignalEntry& entry = state.device.entry(first.output);
  // A single-fuse output is decided by the first constant of its first term: nothing
  // there is a sum to minimise.
  if (entry.kind() == core::kKindSingleFuse) return true;

  const Cover translated = withConstants(coverOf(equations), k);
  const int level = state.reduceLevel > kMaxReduceLevel ? kMaxReduceLevel : state.reduceLevel;
  Cover reduced = minimise::minimise(translated, level >= 2 ? 2 : 1, search);
  bool complemented = false;
  // Where the polarity fuse stands behind the register (the GAL22V10, the GAL20RA10) it also
  // decides the level the pin shows after power-up, reset and preset, which the D function
  // does not tell. So a register input there keeps the polarity its equation was written with.
  const core::FamilyFacts* facts = core::familyFacts(state.device);
  const bool polarityBehindRegister =
      facts != nullptr && facts->polarityBehindRegister && entry.functionCode() == core::kFunctionD;
  if (level >= 3 && entry.polarity == core::Polarity::Programmable && !polarityBehindRegister &&
      !reduced.empty()) {
    std::optional<Cover> complement =
        minimise::minimiseComplement(translated, core::kTermPositions, search, reduced.size() - 1);
    if (complement && complement->size() < reduced.size()) {
      reduced = std::move(*complement);
      complemented = true;
    }
  }
  if (reductionFault != nullptr) reductionFault(reduced);

  const std::optional<bool> proved = complemented ? minimise::complementOf(reduced, translated, proof)
                                                  : minimise::equivalent(reduced, translated, proof);
  // Not decided within the allowance: the output keeps its sum as translated.
  if (!proved) return true;
  if (!*proved) {
    state.diagnostics.error("\n internal error: the reduced sum of products for output " +
                                frontend::signalNameText(state, first.output) +
                                " differs from its equations; no fuse map is made",
                            first.line);
    return false;
  }
  bool ok = true;
  ProductTerm* terms = termsOf(reduced, k, ok);
  if (!ok) {
    state.diagnostics.error("\n Insufficient memory for reducing the equation for output " +
                                frontend::signalNameText(state, first.output),
                            first.line);
    return false;
  }
  for (EquationRecord* e : equations) {
    core::releaseTermList(e->terms);
    e->terms = nullptr;
  }
  first.terms = terms;
  if (complemented) first.output = static_cast<int16_t>(-first.output);
  return true;
}

}  // namespace

bool chipModelKnowsDevice(CompileState& state) {
  std::string use = state.chipModelUse;
  if (state.reduceLevel > 0) use += (use.empty() ? "-O" : ", -O") + std::to_string(state.reduceLevel);
  if (use.empty() || prove::chipKindOf(state.device)) return true;
  state.diagnostics.error("\n " + use + ": " + prove::knownChipsText() + ", not " + state.device.name);
  return false;
}

bool reduceEquations(CompileState& state) {
  state.outputSums.clear();
  // The equations of each signal, grouped under the signal's first equation.
  std::vector<std::vector<EquationRecord*>> outputs;
  std::vector<int> groupOf(core::kTermPositions * 2 + 1, -1);
  for (EquationRecord* e = state.equationList; e != nullptr; e = e->next) {
    const size_t s = static_cast<size_t>(magnitude(e->output));
    if (s >= groupOf.size()) continue;
    if (groupOf[s] < 0) {
      groupOf[s] = static_cast<int>(outputs.size());
      outputs.emplace_back();
    }
    outputs[static_cast<size_t>(groupOf[s])].push_back(e);
  }

  bool ok = true;
  if (state.reduceLevel > 0) {
    const Constants k = constantsOf(state.device);
    // One allowance for the whole design keeps it well under a second; a function that
    // finds it spent keeps its cheaper result. The proofs have their own.
    minimise::Budget search(minimise::Budget::kDesignSteps);
    minimise::Budget proof(minimise::Budget::kDesignSteps);
    for (const std::vector<EquationRecord*>& equations : outputs) {
      if (!reduceOutput(state, equations, k, search, proof)) {
        ok = false;
        break;
      }
    }
  }
  for (const std::vector<EquationRecord*>& equations : outputs) {
    int terms = 0;
    for (const EquationRecord* e : equations) terms += core::countTerms(e->terms);
    state.outputSums.push_back(
        {magnitude(equations.front()->output), equations.front()->line, equations.front()->at, terms});
  }
  return ok;
}

bool proveReducedFuseMap(CompileState& state) {
  if (state.reduceLevel <= 0) return true;
  // The reduced sums were each proved equal to their translation; this proves the whole
  // fuse map, on the chip model, against the equations as the source writes them, so a
  // fault of the reduction or of fitting a reduced sum never reaches a JEDEC file.
  const prove::Proof proof = prove::proveFuseMap(state);
  for (const prove::Finding& finding : proof.errors) {
    state.diagnostics.error("\n internal error: the reduced fuse map cannot be proved: " + finding.text,
                            finding.line > 0 ? std::optional<int>(finding.line) : std::nullopt);
  }
  for (const prove::Finding& finding : proof.differences) {
    state.diagnostics.error("\n internal error: the reduced fuse map does not compute the equations: " +
                                finding.text + "; no fuse map is made",
                            finding.line > 0 ? std::optional<int>(finding.line) : std::nullopt);
  }
  return proof.matches();
}

namespace {

// One compile of the state's source at a level, with its messages kept in memory and its
// product terms in a temporary file beside the source's; nothing when it cannot be set up.
struct Trial {
  std::unique_ptr<CompileState> state = std::make_unique<CompileState>();
  CompileOutcome outcome;
};

std::optional<Trial> trialCompile(const CompileState& original, int level) {
  Trial trial;
  CompileState& s = *trial.state;
  std::memcpy(s.sourceFileName, original.sourceFileName, sizeof s.sourceFileName);
  s.compileDirectory = original.compileDirectory;
  s.fileNameEntered = original.fileNameEntered;
  s.dataBaseSearch = original.dataBaseSearch;
  s.reduceLevel = level;
  s.sourceLanguage = original.sourceLanguage;
  std::string temporary;
  if (!platform::createEmptyTemporaryBeside(translate::productTermFilePath(original), 0600, &temporary))
    return std::nullopt;
  s.productTermFile = temporary;
  s.messageStream.openMemory();
  core::NullView view;
  s.view = &view;
  const bool opened = s.sourceStream.open(s.sourceFileName, platform::FileMode::ReadText);
  if (opened) trial.outcome = runCompile(s);
  s.view = nullptr;
  static_cast<void>(s.sourceStream.close());  // only read: closing it loses nothing
  // The trial's own temporary product-term file: one that cannot be removed stays behind,
  // and the trial's outcome does not depend on it.
  static_cast<void>(platform::removeFile(temporary));
  if (!opened) return std::nullopt;
  return trial;
}

int termsOfSignal(const CompileState& state, int signal) {
  for (const core::OutputSum& sum : state.outputSums)
    if (sum.signal == signal) return sum.terms;
  return 0;
}

}  // namespace

std::vector<FitNote> fitNotes(const CompileState& state) {
  std::vector<FitNote> notes;
  // A device the chip model does not know cannot be compiled with -O at all.
  if (state.overfullSignals.empty() || state.reduceLevel >= kMaxReduceLevel || !prove::chipKindOf(state.device))
    return notes;
  for (const int signal : state.overfullSignals) {
    bool known = false;
    for (const FitNote& n : notes) known = known || n.signal == signal;
    if (known) continue;
    FitNote note;
    note.signal = signal;
    for (const core::OutputSum& sum : state.outputSums) {
      if (sum.signal != signal) continue;
      note.line = sum.line;
      note.at = sum.at;
      note.rows = sum.rows;
    }
    notes.push_back(note);
  }
  // Each output by itself: the lowest level at which its sum fits its cell, whatever the
  // other outputs do. A trial that did not reach the fuse-map assembly tells nothing.
  bool open = true;
  for (int level = state.reduceLevel + 1; level <= kMaxReduceLevel && open; ++level) {
    const std::optional<Trial> trial = trialCompile(state, level);
    if (!trial) return {};
    if (!trial->outcome.listAvailable) continue;
    const std::vector<int>& overfull = trial->state->overfullSignals;
    open = false;
    for (FitNote& note : notes) {
      if (note.fits) continue;
      note.level = level;
      note.terms = termsOfSignal(*trial->state, note.signal);
      note.fits = std::find(overfull.begin(), overfull.end(), note.signal) == overfull.end();
      for (const core::OutputSum& sum : trial->state->outputSums)
        if (sum.signal == note.signal && sum.rows > 0) note.rows = sum.rows;
      open = open || !note.fits;
    }
  }
  for (const FitNote& note : notes)
    if (note.level == 0) return {};  // no trial reached the assembly
  return notes;
}

namespace testing {

void setReductionFault(void (*fault)(Cover&)) { reductionFault = fault; }

}  // namespace testing

}  // namespace compiler
