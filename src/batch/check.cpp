/*
 * Checks compiled sources against JEDEC files and test vectors, and prepares the vector fields of
 * a JEDEC file and the text of a Verilog model. checkSource does its own compile in memory, holds
 * the messages until it knows which level fits, then hands the finished state to the proof and to
 * the vectors. prepareJedec and verilogText instead take a state the caller has already compiled.
 * The compiled state is what ties the steps together: the chip, the declared pins and the
 * equations are taken from it. Complaints go to err, and out gets only the lines that report a
 * success.
 */
#include "batch/check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include "batch/batch.h"
#include "chipmodel/jedec_reader.h"
#include "chipmodel/vectors.h"
#include "chipmodel/verilog.h"
#include "compiler/compiler.h"
#include "fitting/fitting.h"
#include "compiler/reduce.h"
#include "core/compile_view.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "prove/prove.h"

namespace batch {
namespace {

// Larger than any JEDEC or vector file of these chips by far; a bigger file is no such file.
constexpr std::streamsize kLargestInput = 16 << 20;

// A line of 0 means no place is known and leaves the number out: "a.pld:12: error: ..." becomes
// "a.pld: error: ...".
void message(std::ostream& err, const std::string& file, int line, const char* severity, const std::string& text) {
  err << file;
  if (line > 0) err << ':' << line;
  err << ": " << severity << ": " << text << '\n';
}

// Reads a whole input file; false (message written) when it cannot be read.
bool readInput(const std::string& name, std::string& bytes, std::ostream& err) {
  // Asked before opening, so that a problem found here is reported in its own words and not in
  // those of errno.
  const std::string problem = platform::inputFileProblem(name);
  if (!problem.empty()) {
    err << "ardgalc: " << name << ": " << problem << '\n';
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    err << "ardgalc: " << name << ": " << std::strerror(errno) << '\n';
    return false;
  }
  bytes.clear();
  char buffer[65536];
  // The last read usually comes up short and fails, yet gcount still tells what it got. A file of
  // 70000 bytes gives 65536, then a failed read with 4464 that must be appended, then 0, which
  // ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    // Tested after each block, so a huge file is given up at most one buffer past the limit.
    // Exactly 16 MiB is still accepted.
    if (static_cast<std::streamsize>(bytes.size()) > kLargestInput) {
      err << "ardgalc: " << name << ": too large for this kind of file\n";
      return false;
    }
  }
  // The loop ends in the same way at the end of the file and on a device error; only badbit tells
  // them apart.
  if (in.bad()) {
    err << "ardgalc: " << name << ": read error\n";
    return false;
  }
  return true;
}

// The compile's view: shows nothing, keeps the data base's complaints (texts that begin
// with a carriage return), which the stages show only there.
class NoticeView : public core::CompileView {
 public:
  void printAt(int, int, std::string_view) override {}
  void printAtCursor(std::string_view text) override {
    if (text.empty() || text.front() != '\r') return;
    std::string t(text);
    // The cast matters where char is signed: without it characters from 0x80 up would be negative
    // and turn into blanks too.
    for (char& c : t)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    const size_t b = t.find_first_not_of(' ');
    if (b != std::string::npos) notices.push_back(t.substr(b, t.find_last_not_of(' ') - b + 1));
  }
  std::vector<std::string> notices;
};

// A compile that writes nothing: messages in memory, the product terms in a private
// temporary that goes with the object.
struct MemoryCompile {
  std::unique_ptr<core::CompileState> state = std::make_unique<core::CompileState>();
  NoticeView view;
  compiler::CompileOutcome outcome;
  std::string temporary;
  // With this destructor and the unique_ptr member the struct can be neither copied nor moved, so
  // one object alone owns the temporary. It is handed on by unique_ptr.
  ~MemoryCompile() {
    // The compile's own temporary, named nowhere else; one that cannot be removed stays.
    if (!temporary.empty()) static_cast<void>(platform::removeFile(temporary));
  }
};

// Errors and differences carry line numbers of the source, warnings those of the fuse file, hence
// the two names. Where no fuse file exists yet, prepareJedec passes the source for both.
void printProof(const prove::Proof& proof, const std::string& source, const std::string& fuseFile, std::ostream& err) {
  for (const prove::Finding& f : proof.errors) message(err, source, f.line, "error", f.text);
  for (const prove::Finding& f : proof.differences) message(err, source, f.line, "error", f.text);
  for (const prove::Finding& f : proof.warnings) message(err, fuseFile, f.line, "warning", f.text);
}

// Reads, parses and runs a vector file on the chip; false (messages written) when it has
// errors or a vector fails.
bool runVectorFile(const std::string& name, const core::CompileState& state, const chipmodel::Chip& chip,
                   chipmodel::VectorSet& set, std::ostream& err) {
  std::string text;
  if (!readInput(name, text, err)) return false;
  // The vectors are read against the pins this compile declares, so state and chip must come from
  // the same compile.
  set = chipmodel::parseVectors(text, name, prove::declaredPins(state));
  for (const std::string& e : set.errors) err << e << '\n';
  if (!set.ok()) return false;
  const std::vector<std::string> failures = chipmodel::runVectors(chip, set, name);
  for (const std::string& f : failures) err << f << '\n';
  // True says only that nothing failed. A set without vectors is for the caller to refuse, as both
  // callers do.
  return failures.empty();
}

// Compiles source at a level in memory, its messages to sink; nullptr (status set, message
// written) when the compile cannot be set up.
std::unique_ptr<MemoryCompile> compileInMemory(const std::string& given, const std::string& source, int level,
                                               const std::string& chipModelUse, const core::DataBaseSearch& search,
                                               core::DiagnosticSink& sink, std::ostream& err, int& status) {
  auto run = std::make_unique<MemoryCompile>();
  core::CompileState& state = *run->state;
  // snprintf would cut a name that is too long without a word; checkSource refuses such names
  // before it gets here.
  std::snprintf(state.sourceFileName, sizeof state.sourceFileName, "%s", source.c_str());
  state.fileNameEntered = true;
  state.dataBaseSearch = search;
  state.reduceLevel = level;
  state.chipModelUse = chipModelUse;
  // The state keeps a pointer into the object that owns it. This holds because the object stays at
  // its place on the heap when the unique_ptr is moved.
  state.view = &run->view;
  // The product terms go to a temporary of this run alone: beside the source as a normal
  // compile does, else in the temporary directory.
  bool made = platform::createEmptyTemporaryBeside(outputName(source, "OUT"), 0600, &run->temporary);
  if (!made) {
    // A TMPDIR that is set but empty counts as unset; otherwise the name would begin at the root
    // directory.
    const char* tmp = std::getenv("TMPDIR");
    made = platform::createEmptyTemporaryBeside(
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ardgalc.out", 0600, &run->temporary);
  }
  if (!made) {
    err << "ardgalc: cannot create a temporary file for the product terms: " << std::strerror(errno) << '\n';
    // No temporary was made, so the destructor must find no name to remove.
    run->temporary.clear();
    status = 2;
    return nullptr;
  }
  state.productTermFile = run->temporary;
  state.diagnostics.setSink(&sink);
  // Together with the sink this must be in place before the compile runs; the message text then
  // stays in memory and no message file is written.
  state.messageStream.openMemory();
  if (!state.sourceStream.open(source, platform::FileMode::ReadText)) {
    err << "ardgalc: " << given << ": " << std::strerror(errno) << '\n';
    status = 2;
    return nullptr;
  }
  run->outcome = compiler::runCompile(state);
  static_cast<void>(state.sourceStream.close());  // only read: closing it loses nothing
  // The sink belongs to the caller and may go before the state does: in the retry loop of
  // checkSource it is a local of one turn, while the state lives on in run.
  state.diagnostics.setSink(nullptr);
  return run;
}

}  // namespace

// Goes on after the first problem, so that one run names every input that cannot be read. Options
// not given are empty and skipped.
bool checkInputsReadable(const CheckOptions& options, std::ostream& err) {
  bool readable = true;
  for (const std::string* name : {&options.checkJedec, &options.testVectors, &options.vectors}) {
    if (name->empty()) continue;
    const std::string problem = platform::inputFileProblem(*name);
    if (problem.empty()) continue;
    err << "ardgalc: " << *name << ": " << problem << '\n';
    readable = false;
  }
  return readable;
}

// Names the options given that need the chip model, in the order of the table and not of the
// command line: a JEDEC file to check and a Verilog model give "--check, --verilog".
std::string chipModelUse(const CheckOptions& options) {
  std::string use;
  const std::pair<bool, const char*> uses[] = {{!options.checkJedec.empty(), "--check"},
                                               {!options.testVectors.empty(), "--test"},
                                               {options.verify, "--verify"},
                                               {!options.vectors.empty(), "--vectors"},
                                               {options.verilog, "--verilog"}};
  for (const auto& [given, name] : uses) {
    if (given) use += (use.empty() ? "" : ", ") + std::string(name);
  }
  return use;
}

// Goes from the cheap tests to the costly one: the file must read without errors, then be for the
// source's kind of chip, and only then is its chip built and proved against the equations.
bool checkJedec(const core::CompileState& state, std::string_view sourceText, const std::string& source,
                const std::string& name, std::string_view bytes, std::ostream& out, std::ostream& err) {
  const chipmodel::JedecFile file = chipmodel::readJedec(bytes, state.device.fuseCount);
  for (const chipmodel::JedecMessage& w : file.warnings) message(err, name, w.line, "warning", w.text);
  for (const chipmodel::JedecMessage& e : file.errors) message(err, name, e.line, "error", e.text);
  if (!file.ok()) return false;
  const auto kind = chipmodel::kindFromFuseCount(static_cast<int>(file.fuses.size()));
  const auto wanted = prove::chipKindOf(state.device);
  // Past this test kind must hold a value, since it is dereferenced to build the chip.
  if (!kind || kind != wanted) {
    message(err, name, 0, "error",
            "the file holds " + std::to_string(file.fuses.size()) + " fuses (" +
                (kind ? std::string(chipmodel::kindName(*kind)) : "a count no chip of the chip model has") + "), " +
                source + " is for a " + state.device.name + " (" + std::to_string(state.device.fuseCount) +
                " fuses)");
    return false;
  }
  std::string error;
  const std::optional<chipmodel::Chip> chip = chipmodel::Chip::fromFuses(*kind, file.fuses, &error);
  if (!chip) {
    message(err, name, 0, "error", error);
    return false;
  }
  // Only a warning: the fuses in the file can still be compared, whatever a programmed chip would
  // read back.
  if (file.secured) message(err, name, 0, "warning", "G1: the chip is secured; a secured chip reads back blank");
  const prove::Proof proof = prove::proveChip(state, sourceText, *chip);
  printProof(proof, source, name, err);
  if (!proof.matches()) return false;
  out << name << " matches " << source << '\n';
  return true;
}

// Returns 2 when an input cannot be read or the compile cannot be set up, 1 when the compile
// reports errors or a check fails, otherwise 0. Warnings leave the status alone.
int checkSource(const std::string& given, const CheckOptions& options, int reduceLevel,
                const MessageOptions& messages, const core::DataBaseSearch& search, std::ostream& out,
                std::ostream& err) {
  const std::string source = platform::resolveFileName(given);
  const std::string reason = platform::inputFileProblem(source);
  if (!reason.empty()) {
    err << "ardgalc: " << given << ": " << reason << '\n';
    return 2;
  }
  // The state holds the name in a fixed array with its closing null, so the longest name is one
  // less than the array's size.
  if (source.size() >= sizeof(core::CompileState::sourceFileName)) {
    err << "ardgalc: " << given << ": file name longer than " << sizeof(core::CompileState::sourceFileName) - 1
        << " characters\n";
    return 2;
  }
  MessageReport report(source, err, messages);
  // Held back because these messages are dropped if a higher level turns out to fit; the user then
  // sees only those of the compile that was checked.
  HeldMessages held(messages.limit);
  int setupStatus = 0;
  std::unique_ptr<MemoryCompile> run =
      compileInMemory(given, source, reduceLevel, chipModelUse(options), search, held, err, setupStatus);
  if (!run) return setupStatus;
  // The checks are about the fuses: a source that does not fit at the level given is
  // checked as compiled at the lowest level at which it fits, and a note says so.
  int fittedLevel = -1;
  // Only outputs with too many product terms are worth another try, as more reduction cannot cure
  // other errors.
  if (!run->outcome.jedecAvailable && !run->state->overfullSignals.empty()) {
    // Levels rise by one, so the first that gives a JEDEC result is the lowest that fits. Starting
    // from -O0, the first trial is at 1.
    for (int level = reduceLevel + 1; level <= compiler::kMaxReduceLevel; ++level) {
      HeldMessages trialMessages(messages.limit);
      std::unique_ptr<MemoryCompile> trial =
          compileInMemory(given, source, level, chipModelUse(options), search, trialMessages, err, setupStatus);
      if (!trial) return setupStatus;
      if (!trial->outcome.jedecAvailable) continue;
      // The compile and its messages are exchanged together, so that the report speaks of the
      // state checked below. The earlier compile goes here, and its temporary with it.
      run = std::move(trial);
      held = std::move(trialMessages);
      fittedLevel = level;
      break;
    }
  }
  // Replayed before the note on the level, which therefore follows the messages it explains.
  held.replay(report);
  if (fittedLevel >= 0) {
    core::Diagnostic note(core::Severity::Note, std::nullopt,
                          "the design does not fit with -O" + std::to_string(reduceLevel) + "; checked as compiled with -O" +
                              std::to_string(fittedLevel) + ", the lowest level at which it fits");
    report.report(note);
  }
  // No level fits: the notes a compile gives say so, output by output.
  if (fittedLevel < 0 && !run->outcome.jedecAvailable) reportFitNotes(*run->state, report);
  report.finish();
  core::CompileState& state = *run->state;
  if (!run->outcome.jedecAvailable) {
    // A compile can fail without having reported an error; this line keeps exit status 1 from
    // coming unexplained.
    if (!report.anyError()) message(err, source, 0, "error", "compile failed");
    return 1;
  }
  // Errors do not rule out a JEDEC result, so the checks still run. From here the status is only
  // raised: a failed --check stays 1 even if --test passes.
  int status = report.anyError() ? 1 : 0;

  // The equations the proof reads: the source's, or for a source of the other dialect those
  // of the translation the compile read.
  std::string sourceText = state.translatedSource;
  if (sourceText.empty() && !readInput(source, sourceText, err)) return 2;
  if (!options.checkJedec.empty()) {
    const std::string& name = options.checkJedec;
    std::string bytes;
    if (!readInput(name, bytes, err)) return 2;
    if (!checkJedec(state, sourceText, source, name, bytes, out, err)) status = 1;
  }
  if (!options.testVectors.empty()) {
    std::string error;
    // The chip is built from the fuses of this compile, not from the file given to --check, so the
    // two checks are independent of each other.
    const std::optional<chipmodel::Chip> chip = prove::compiledChip(state, &error);
    chipmodel::VectorSet set;
    if (!chip) {
      message(err, source, 0, "error", error);
      status = 1;
    } else if (!runVectorFile(options.testVectors, state, *chip, set, err)) {
      status = 1;
    } else if (set.vectors.empty()) {
      // A test file that tests nothing is no passed test.
      message(err, options.testVectors, 0, "error", "the file holds no test vectors");
      status = 1;
    } else {
      out << options.testVectors << ": " << set.vectors.size() << (set.vectors.size() == 1 ? " vector passes\n" : " vectors pass\n");
    }
  }
  return status;
}

namespace {

// The JEDEC file with its vector fields must be one that --check reads back: larger is
// an error before anything is written (fields cleared); past 64 KiB, the most a widely
// used programmer program reads, a warning.
bool jedecReadsBack(const core::CompileState& state, const std::string& vectorFile, const chipmodel::VectorSet& set,
                    std::string& fields, std::ostream& err) {
  constexpr size_t kProgrammerLimit = 64 << 10;
  size_t size = fields.size();
  // Fields that are over the limit by themselves settle the matter, so the whole text is not built
  // and the size reported is that of the fields alone. Otherwise each line end counts twice: 1000
  // characters with 40 line ends make 1040 bytes.
  if (size <= static_cast<size_t>(kLargestInput)) {
    const std::string text = fitting::jedecText(state, false, fields);
    size = text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));  // CR LF on disk
  }
  const std::string vectors = std::to_string(set.vectors.size()) + " test vectors";
  // The same bound as in readInput, where exactly 16 MiB also passes. The message derives its 16
  // from the constant, so both change together.
  if (size > static_cast<size_t>(kLargestInput)) {
    message(err, vectorFile, 0, "error",
            "with its " + vectors + " the JEDEC file would be " + std::to_string(size) + " bytes, more than the " +
                std::to_string(kLargestInput >> 20) + " MiB a JEDEC file may have to be read back; no JEDEC file written");
    fields.clear();
    return false;
  }
  if (size > kProgrammerLimit) {
    message(err, vectorFile, 0, "warning",
            "with its " + vectors + " the JEDEC file is " + std::to_string(size) +
                " bytes: the most used programmer software reads at most 64 KiB of it, another only 16 KB");
  }
  return true;
}

}  // namespace

bool prepareJedec(const core::CompileState& state, const std::string& source, const CheckOptions& options,
                  std::string& fields, std::ostream& err) {
  // Cleared first so that no text from an earlier call is left; without a vector file the fields
  // stay empty.
  fields.clear();
  bool ok = true;
  if (options.verify) {
    const prove::Proof proof = prove::proveFuseMap(state);
    printProof(proof, source, source, err);
    if (!proof.matches()) {
      message(err, source, 0, "error",
              "internal fault: the assembled fuse map does not compute the source's equations; "
              "no JEDEC file written (please report this with the source)");
      ok = false;
    }
  }
  if (!options.vectors.empty()) {
    std::string error;
    const std::optional<chipmodel::Chip> chip = prove::compiledChip(state, &error);
    chipmodel::VectorSet set;
    if (!chip) {
      message(err, source, 0, "error", error);
      ok = false;
    } else if (!runVectorFile(options.vectors, state, *chip, set, err)) {
      message(err, source, 0, "error", "the test vectors fail; no JEDEC file written");
      ok = false;
    } else if (set.vectors.empty()) {
      message(err, options.vectors, 0, "error", "the file holds no test vectors; no JEDEC file written");
      ok = false;
    } else {
      // The vector count comes first, on a line of its own, and the vectors follow in the form for
      // this kind of chip.
      fields = chipmodel::jedecVectorCount(set) + "\n" + chipmodel::jedecVectorFields(chip->kind(), set);
      ok = jedecReadsBack(state, options.vectors, set, fields, err);
    }
  }
  return ok;
}

// An empty result means that no chip could be built; the reason has then been written to err.
std::string verilogText(const core::CompileState& state, const std::string& source, std::ostream& err) {
  std::string error;
  const std::optional<chipmodel::Chip> chip = prove::compiledChip(state, &error);
  if (!chip) {
    message(err, source, 0, "error", "no Verilog model: " + error);
    return {};
  }
  std::string module;
  // The name ends at the first semicolon or line end, and the loops below strip the blanks: "
  // COUNTER ; rev 2" gives "COUNTER".
  for (const char c : std::string(state.designName)) {
    if (c == ';' || c == '\r' || c == '\n') break;
    module += c;
  }
  while (!module.empty() && module.back() == ' ') module.pop_back();
  while (!module.empty() && module.front() == ' ') module.erase(0, 1);
  // Nothing may be left, for example when the name begins with a semicolon. The source's name then
  // serves without directory and extension: "dir/adder.pld" gives "adder".
  if (module.empty()) {
    const size_t slash = source.find_last_of('/');
    module = source.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = module.find_last_of('.');
    // A dot at the very start is no extension: cutting there would leave ".pld" with no name at
    // all.
    if (dot != std::string::npos && dot > 0) module.erase(dot);
  }
  return chipmodel::verilogModel(*chip, module, prove::declaredPins(state));
}

}  // namespace batch
