// The batch compiler: options, one compile per source with its messages on standard error, and the
// outputs.

#include "batch/batch.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "batch/check.h"
#include "compiler/compiler.h"
#include "compiler/reduce.h"
#include "dialect/dialect.h"
#include "devicedb/device_database.h"
#include "document/document.h"
#include "fitting/fitting.h"
#include "core/compile_state.h"
#include "core/diagnostics.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"

namespace batch {
namespace {

constexpr const char* kVersion = "ardgalc 1.0.0";
constexpr size_t kLongestSourceName = sizeof(core::CompileState::sourceFileName) - 1;

/// The text on one line: control characters become blanks, outer blanks go.
std::string oneLine(std::string_view s) {
  std::string t(s);
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  const size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// Shows the work window's status texts as lines on a stream (option -v). The data base's
// complaints shown there come as messages too.
class StreamView : public core::CompileView {
 public:
  explicit StreamView(std::ostream* out) : out_(out) {}
  ~StreamView() override { finish(); }
  void printAt(int, int, std::string_view text) override {
    finish();
    line_ = std::string(text);
  }
  void printAtCursor(std::string_view text) override {
    while (!text.empty() && text.front() == '\r') {
      finish();
      text.remove_prefix(1);
    }
    line_ += text;
  }
  void finish() {
    const std::string t = oneLine(line_);
    if (out_ != nullptr && !t.empty()) *out_ << t << '\n';
    line_.clear();
  }

 private:
  std::ostream* out_;
  std::string line_;
};

struct Options {
  std::string output;
  bool doc = false;
  bool keepErr = true;
  bool keepOut = true;
  bool verbose = false;
  bool listDevices = false;
  bool secure = false;
  int reduceLevel = 0;  ///< -O: minimisation of the sums before fitting
  std::string deviceDb;
  std::vector<std::string> sources;
  CheckOptions checks;
  MessageOptions messages;
  bool printSource = false;  ///< --print-source: write each source in this language to standard output
};

void usage(std::ostream& out) {
  out << "Usage: ardgalc [OPTION]... FILE...\n"
         "Compile PLD sources for GAL devices into JEDEC fuse files.\n"
         "\n"
         "Beside each source FILE it writes the message file (.err), the product-term\n"
         "file (.out), the JEDEC fuse file (.jed) and, with --doc, the document (.doc).\n"
         "\n"
         "  -o, --output=FILE      name of the JEDEC file (one source only)\n"
         "  -d, --doc              write the document file too\n"
         "      --no-err           do not leave the message file\n"
         "      --no-out           do not leave the product-term file\n"
         "  -D, --device-db=FILE   use this device data base instead of searching for it\n"
         "  -s, --secure           have the programmer set the security fuse (JEDEC G1)\n"
         "  -O, --reduce=LEVEL     minimise the sums of products before fitting: 0 none\n"
         "                         (default), 1 drop repeated and absorbed products,\n"
         "                         2 minimise, 3 also try each output's complement\n"
         "      --check=FILE.jed   compile in memory and prove that FILE.jed computes the\n"
         "                         source's equations; writes nothing\n"
         "      --test=FILE.vec    compile in memory and run the test vectors on the\n"
         "                         compiled fuse map; writes nothing\n"
         "      --verify           prove the fuse map before writing the JEDEC file\n"
         "      --vectors=FILE.vec run the test vectors, then write them into the JEDEC\n"
         "                         file\n"
         "      --verilog          write a Verilog model of the chip (.v)\n"
         "      --dialect=NAME     read the sources as NAME: pld (this program's\n"
         "                         language), galasm (the other GAL assemblers'\n"
         "                         line-oriented dialect) or auto (default: galasm when\n"
         "                         line 1 names the chip and there is no DEVICE\n"
         "                         statement)\n"
         "      --print-source     write each source in this program's language to\n"
         "                         standard output and exit (no compile)\n"
         "  -l, --list-devices     list the devices of the data base and exit\n"
         "  -v, --verbose          show the compile stages on standard output; with\n"
         "                         --list-devices, each chip's pins, cells and nodes\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "      --no-caret         show no source line and caret under a message\n"
         "                         (shown when standard error is a terminal)\n"
         "      --max-messages=N   show at most N errors and N warnings per source\n"
         "                         (default 20, 0 for all); the message file keeps\n"
         "                         every error\n"
         "\n"
         "Messages go to standard error as FILE:LINE:COL: error: TEXT: 'WORD'\n"
         "(warning and note likewise; FILE: error: TEXT where no place applies).\n"
         "Exit status: 0 when every source compiled and every output was written, 1\n"
         "when a source has errors or an output cannot be written (a directory, a pipe\n"
         "or a device in its place, a missing directory, a full disk), 2 for a usage\n"
         "error, a missing file or data base, or an output that would replace an input\n"
         "(the source, the data base, the vector file) or another output.\n";
}

void printMessage(const std::string& source, const std::string& text, std::ostream& err) {
  err << source << ": error: " << text << '\n';
}

// True when the stream took everything written to it.
bool flushed(std::ostream& stream) { return static_cast<bool>(stream.flush()); }

// How a name an output is promised under stands on disk.
enum class Claim {
  Free,     ///< the name can be written as it is: it exists exactly or no name like it does
  Created,  ///< made here, empty, because a name differing only in case exists
  Failed,   ///< a name differing only in case exists and this one cannot be made (errno says why)
};

// The platform layer matches file names ignoring case. An output promised under one
// name must never land in an existing file whose name differs only in case, so such a
// name is first created exactly as it is; where that fails, the output is not written.
Claim claimExactName(const std::string& name) {
  if (platform::linkStatus(name).exists || platform::resolveFileName(name) == name) return Claim::Free;
  if (!platform::createNewFile(name)) return errno == EEXIST ? Claim::Free : Claim::Failed;
  return Claim::Created;
}

// Why an output could not be written, from errno as the failing call left it: what the
// name leads to now when that is the cause (a pipe, a missing directory), else errno's text.
std::string writeFailure(const std::string& name) {
  const int saved = errno;
  const std::string problem = platform::outputFileProblem(name);
  return problem.empty() ? std::strerror(saved) : problem;
}

// An output's text as the file holds it: each LF written as CR LF, as a text file is.
std::string textFileBytes(std::string_view text) {
  platform::File file;
  file.openMemory(platform::FileMode::WriteText);
  file.write(text);
  return file.contents();
}

// Writes an output file whole or not at all: the bytes replace the file in one step, so no
// half-written fuse file is left behind and a reader never sees one. Only a regular file is
// replaced: a pipe or a device named like an output is refused, never waited for. The
// compile makes every output again from the source, so the rename does not wait for the
// bytes to reach the disk. False with the reason in *why.
bool writeOutputFile(const std::string& name, std::string_view bytes, std::string* why) {
  const Claim claim = claimExactName(name);
  if (claim == Claim::Failed) {
    *why = writeFailure(name);
    return false;
  }
  std::string error;
  if (!platform::replaceFile(name, bytes, &error, platform::ReplaceCheck::None, platform::ReplaceFlush::None,
                             platform::ReplaceTarget::RegularFile)) {
    *why = writeFailure(name);
    // The empty file this run created goes again; one that cannot be removed stays empty.
    if (claim == Claim::Created) static_cast<void>(platform::removeFile(name));
    return false;
  }
  return true;
}

// The product-term file of one compile. It is written and read back under a unique
// temporary name beside NAME.OUT, so that runs on one source (with different -o) or on
// sources sharing a stem (a.pld, a.src) never read each other's terms; at the end it
// takes its name or goes. The temporary never outlives the compile.
class ProductTermFile {
 public:
  explicit ProductTermFile(std::string target) : target_(std::move(target)) {
    if (!platform::createEmptyTemporaryBeside(target_, 0666, &temporary_))
      temporary_.clear();  // the directory takes no new file: the stages try NAME.OUT itself
  }
  ~ProductTermFile() {
    // A temporary still here was never renamed: nothing else names it.
    if (!temporary_.empty()) static_cast<void>(platform::removeFile(temporary_));
  }
  ProductTermFile(const ProductTermFile&) = delete;
  ProductTermFile& operator=(const ProductTermFile&) = delete;

  /// Where the stages write the terms and read them back.
  const std::string& path() const { return temporary_.empty() ? target_ : temporary_; }
  /// True when the stages write NAME.OUT itself (no temporary could be made).
  bool inPlace() const { return temporary_.empty(); }

  /// After the compile: written tells whether the stages wrote the file. Kept, it becomes
  /// NAME.OUT; otherwise it is removed. False (errno set) when NAME.OUT could not be made.
  bool settle(bool written, bool keep);

 private:
  std::string target_;
  std::string temporary_;
};

bool ProductTermFile::settle(bool written, bool keep) {
  if (temporary_.empty()) {
    // Written in place: nothing to rename.
    if (written && !keep) static_cast<void>(platform::removeFile(target_));  // not asked for: best effort
    return true;
  }
  if (!written || !keep) return true;  // the destructor removes the temporary
  const platform::FileStatus st = platform::linkStatus(target_);
  if (!st.exists || st.regular) {
    // The file keeps its bits where they can be set; the terms it holds are the same.
    if (st.exists) static_cast<void>(platform::setPermissions(temporary_, st.mode));
    if (!platform::renameUnflushed(temporary_, target_)) return false;
    temporary_.clear();
    return true;
  }
  // A link named NAME.OUT stays a link; the terms go to the regular file it leads to.
  std::ifstream in(temporary_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    errno = EIO;
    return false;
  }
  std::string error;
  return platform::replaceFile(target_, bytes, &error, platform::ReplaceCheck::None, platform::ReplaceFlush::None,
                               platform::ReplaceTarget::RegularFile);
}

// What one file is named by, so that two names of it compare equal: the file's identity
// where the name leads to one (found ignoring case, links followed), else the absolute
// name it would be made under, its letters in lower case (as names are found on disk).
std::string fileKey(const std::string& name) {
  std::string key = platform::fileIdentity(name);
  if (!key.empty()) return key;
  // A link that leads nowhere yet names the file it would make.
  std::string target;
  if (!platform::followLinks(name, &target)) target = name;
  std::error_code ec;
  // Made absolute first: a relative name none of whose parts exists stays relative otherwise.
  key = std::filesystem::weakly_canonical(std::filesystem::absolute(target), ec).string();
  if (ec) key = target;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "/" + key;  // never a file identity, which has no slash
}

// ---- The outputs of a compile, as one table ----

// What one finished compile gives its outputs.
struct Compiled {
  core::CompileState& state;
  const std::string& source;  ///< the source's name on disk
  const Options& options;
  compiler::CompileOutcome outcome;
  bool fuseMapReady = false;  ///< assembled, and --verify and --vectors passed
  std::string vectorFields;   ///< --vectors: the JEDEC test-vector fields
};

// What writes an output.
enum class Writer {
  Messages,      ///< the message stream, filled while the compile runs, written as it closes
  ProductTerms,  ///< the stages' own file, written and read back during the compile
  Text,          ///< a function of the finished compile
};

// One kind of output file.
struct OutputKind {
  std::string_view extension;  ///< NAME.EXT beside the source
  std::string_view what;       ///< for messages: "the <what> file"
  bool namedByOption;          ///< -o gives its name
  Writer writer;
  /// Whether the run asks for it to be left on disk.
  bool (*wanted)(const Options&);
  /// Whether the finished compile gives it.
  bool (*ready)(const Compiled&);
  /// Its text (Text; LF line ends, written as CR LF): nullopt, with the reason written to
  /// err, when there is none.
  std::optional<std::string> (*text)(const Compiled&, std::ostream& err);
  /// -v: the line that says it was written, before its name; empty for none.
  std::string_view writtenLine;
};

std::optional<std::string> jedecOutput(const Compiled& c, std::ostream&) {
  return fitting::jedecText(c.state, c.options.secure, c.vectorFields);
}

std::optional<std::string> verilogOutput(const Compiled& c, std::ostream& err) {
  std::string model = verilogText(c.state, c.source, err);
  if (model.empty()) return std::nullopt;
  return model;
}

std::optional<std::string> documentOutput(const Compiled& c, std::ostream& err) {
  std::optional<std::string> text = document::documentText(c.state);
  if (!text) printMessage(c.source, "cannot read the product terms back for the document", err);
  return text;
}

// Every output a compile may write, in the order they are written. A new output is one
// row here, its option, and its writer.
constexpr OutputKind kOutputs[] = {
    {.extension = "JED",
     .what = "JEDEC",
     .namedByOption = true,
     .writer = Writer::Text,
     .wanted = [](const Options&) { return true; },
     .ready = [](const Compiled& c) { return c.fuseMapReady; },
     .text = jedecOutput,
     .writtenLine = "Jedec file written: "},
    {.extension = "V",
     .what = "Verilog",
     .namedByOption = false,
     .writer = Writer::Text,
     .wanted = [](const Options& o) { return o.checks.verilog; },
     .ready = [](const Compiled& c) { return c.fuseMapReady; },
     .text = verilogOutput,
     .writtenLine = ""},
    {.extension = "DOC",
     .what = "document",
     .namedByOption = false,
     .writer = Writer::Text,
     .wanted = [](const Options& o) { return o.doc; },
     .ready = [](const Compiled& c) { return c.outcome.listAvailable; },
     .text = documentOutput,
     .writtenLine = "Document file written: "},
    {.extension = "ERR",
     .what = "message",
     .namedByOption = false,
     .writer = Writer::Messages,
     .wanted = [](const Options& o) { return o.keepErr; },
     .ready = [](const Compiled&) { return true; },
     .text = nullptr,
     .writtenLine = ""},
    {.extension = "OUT",
     .what = "product-term",
     .namedByOption = false,
     .writer = Writer::ProductTerms,
     .wanted = [](const Options& o) { return o.keepOut; },
     .ready = [](const Compiled& c) { return c.outcome.listAvailable; },
     .text = nullptr,
     .writtenLine = ""},
};

// One output of this run.
struct PlannedOutput {
  const OutputKind* kind;
  std::string name;
  bool wanted;           ///< asked for: to be left on disk
  bool refused = false;  ///< cannot be written: said so, never tried
};

// The outputs of a compile of source, wanted or not, with their names.
std::vector<PlannedOutput> planOutputs(const std::string& source, const Options& options) {
  std::vector<PlannedOutput> plan;
  for (const OutputKind& kind : kOutputs) {
    const bool named = kind.namedByOption && !options.output.empty();
    plan.push_back({&kind, named ? options.output : outputName(source, kind.extension), kind.wanted(options)});
  }
  return plan;
}

PlannedOutput& planned(std::vector<PlannedOutput>& plan, Writer writer) {
  return *std::find_if(plan.begin(), plan.end(), [&](const PlannedOutput& o) { return o.kind->writer == writer; });
}

// True when the run writes under the output's name at all: a wanted output, and the
// product-term file, which the stages write even when it is not kept.
bool touches(const PlannedOutput& o) { return o.wanted || o.kind->writer == Writer::ProductTerms; }

// An input of the run that no output may replace.
struct RunInput {
  std::string name;
  const char* what;  ///< "the source", ...
};

// No output may replace an input of the run (it would be emptied before it is read, or
// overwritten after), nor another output. False (message written) otherwise: exit 2.
bool outputsSpareEachOther(const std::vector<PlannedOutput>& plan, const std::vector<RunInput>& inputs,
                           const std::string& given, const Options& options, std::ostream& err) {
  std::vector<std::string> keys;  // of each output the run touches; "" for the others
  for (const PlannedOutput& o : plan) keys.push_back(touches(o) ? fileKey(o.name) : std::string());
  for (const RunInput& input : inputs) {
    const std::string identity = input.name.empty() ? std::string() : platform::fileIdentity(input.name);
    if (identity.empty()) continue;  // nothing there to replace
    for (size_t i = 0; i < plan.size(); ++i) {
      if (keys[i] != identity) continue;
      err << "ardgalc: " << given << ": the output " << plan[i].name << " would overwrite " << input.what << '\n';
      return false;
    }
  }
  for (size_t i = 0; i < plan.size(); ++i) {
    for (size_t j = i + 1; j < plan.size(); ++j) {
      if (keys[i].empty() || keys[i] != keys[j]) continue;
      const PlannedOutput& a = plan[i];
      const PlannedOutput& b = plan[j];
      if (a.kind->namedByOption && !options.output.empty()) {
        err << "ardgalc: -o " << options.output << " is also the " << b.kind->what << " file of " << given << '\n';
      } else {
        err << "ardgalc: " << given << ": the " << a.kind->what << " file " << a.name << " is also the "
            << b.kind->what << " file\n";
      }
      return false;
    }
  }
  return true;
}

// Says that an output is not written, naming it as the user knows it.
void reportUnwritten(const std::string& source, const PlannedOutput& o, const std::string& reason, std::ostream& err) {
  printMessage(source, "cannot write the " + std::string(o.kind->what) + " file " + o.name + ": " + reason, err);
}

// Refuses at once every wanted output whose name leads to something that is no regular
// file (a directory, a pipe, a device) or into a directory that does not exist: nothing is
// opened, so nothing waits. True when all of them can be tried.
bool refuseUnwritableOutputs(std::vector<PlannedOutput>& plan, const std::string& source, std::ostream& err) {
  bool all = true;
  for (PlannedOutput& o : plan) {
    if (!o.wanted) continue;
    const std::string problem = platform::outputFileProblem(o.name);
    if (problem.empty()) continue;
    o.refused = true;
    all = false;
    reportUnwritten(source, o, problem, err);
  }
  return all;
}

// Opens the message stream: NAME.ERR, made whole in memory and renamed over the old one
// when the stream closes, so two compiles whose sources share a stem never leave a mix of
// their messages; in memory alone with --no-err or when NAME.ERR cannot be made. False
// (message written) when a wanted message file cannot be made.
bool openMessageFile(core::CompileState& state, PlannedOutput& messages, const std::string& source,
                     std::ostream& err) {
  if (messages.wanted && !messages.refused) {
    if (claimExactName(messages.name) != Claim::Failed &&
        state.messageStream.openReplacing(messages.name, platform::FileMode::WriteText, platform::ReplaceCheck::None,
                                          platform::ReplaceFlush::None, platform::ReplaceTarget::RegularFile))
      return true;
    reportUnwritten(source, messages, writeFailure(messages.name), err);
    messages.refused = true;
  }
  state.messageStream.openMemory();
  return !messages.wanted;
}

// Writes every wanted output of the finished compile that it gives and that was not
// refused; each that cannot be written is reported by its own name. True when every
// wanted output the compile gives was written.
bool writeOutputs(const Compiled& compiled, std::vector<PlannedOutput>& plan, ProductTermFile& terms,
                  std::ostream& out, std::ostream& err) {
  bool all = true;
  for (PlannedOutput& o : plan) {
    if (o.kind->writer != Writer::Text || !o.wanted || o.refused || !o.kind->ready(compiled)) continue;
    const std::optional<std::string> text = o.kind->text(compiled, err);
    std::string why;
    if (!text) {
      all = false;
    } else if (!writeOutputFile(o.name, textFileBytes(*text), &why)) {
      reportUnwritten(compiled.source, o, why, err);
      all = false;
    } else if (compiled.options.verbose && !o.kind->writtenLine.empty()) {
      out << o.kind->writtenLine << o.name << '\n';
    }
  }
  const PlannedOutput& messages = planned(plan, Writer::Messages);
  if (!compiled.state.messageStream.close() && messages.wanted && !messages.refused) {
    reportUnwritten(compiled.source, messages, writeFailure(messages.name), err);
    all = false;
  }
  const PlannedOutput& productTerms = planned(plan, Writer::ProductTerms);
  const bool keep = productTerms.wanted && !productTerms.refused;
  if (!terms.settle(productTerms.kind->ready(compiled), keep)) {
    reportUnwritten(compiled.source, productTerms, writeFailure(productTerms.name), err);
    all = false;
  }
  return all;
}

// The name of a source on disk, as outputs and messages give it; nullopt (message
// written) when it cannot be compiled: exit 2.
std::optional<std::string> sourceOnDisk(const std::string& given, std::ostream& err) {
  std::string source = platform::resolveFileName(given);
  // Only a regular file is a source: a device or a pipe could block or never end.
  const std::string reason = platform::inputFileProblem(source);
  if (!reason.empty()) {
    err << "ardgalc: " << given << ": " << reason << '\n';
    return std::nullopt;
  }
  if (source.size() > kLongestSourceName) {
    std::error_code ec;
    const std::string relative = std::filesystem::relative(source, ec).string();
    if (!ec && !relative.empty() && relative.size() <= kLongestSourceName) source = relative;
  }
  if (source.size() > kLongestSourceName) {
    err << "ardgalc: " << given << ": file name longer than " << kLongestSourceName << " characters\n";
    return std::nullopt;
  }
  return source;
}

// Compiles one source and writes its outputs; 0 when every output asked for was written, 1
// when the source has errors or an output could not be written, 2 when the source cannot
// be read or an output would replace an input of the run.
int compileOne(const std::string& given, const Options& options, const std::string& dataBase,
               const core::DataBaseSearch& search, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> found = sourceOnDisk(given, err);
  if (!found) return 2;
  const std::string& source = *found;
  std::vector<PlannedOutput> plan = planOutputs(source, options);
  const std::vector<RunInput> inputs = {
      {source, "the source"},
      {dataBase, "the device data base"},
      {options.checks.vectors, "the vector file"},
  };
  if (!outputsSpareEachOther(plan, inputs, given, options, err)) return 2;

  auto state = std::make_unique<core::CompileState>();
  std::snprintf(state->sourceFileName, sizeof state->sourceFileName, "%s", source.c_str());
  state->fileNameEntered = true;
  state->dataBaseSearch = search;
  state->reduceLevel = options.reduceLevel;
  state->chipModelUse = chipModelUse(options.checks);
  state->sourceLanguage = options.checks.language;
  PlannedOutput& productTerms = planned(plan, Writer::ProductTerms);
  ProductTermFile terms(productTerms.name);
  state->productTermFile = terms.path();
  state->productTermFileShownAs = productTerms.name;
  StreamView view(options.verbose ? &out : nullptr);
  state->view = &view;
  MessageReport report(source, err, options.messages);
  state->diagnostics.setSink(&report);

  bool allWritten = refuseUnwritableOutputs(plan, source, err);
  if (terms.inPlace()) {
    // The stages write NAME.OUT itself, kept or not: only into a regular file.
    const std::string problem = platform::outputFileProblem(productTerms.name);
    if (!problem.empty()) {
      if (!productTerms.refused) reportUnwritten(source, productTerms, problem, err);
      return 1;
    }
  }
  allWritten = openMessageFile(*state, planned(plan, Writer::Messages), source, err) && allWritten;
  if (!state->sourceStream.open(source, platform::FileMode::ReadText)) {
    err << "ardgalc: " << given << ": " << std::strerror(errno) << '\n';
    return 2;
  }

  Compiled compiled{*state, source, options, compiler::runCompile(*state), false, {}};
  view.finish();
  static_cast<void>(state->sourceStream.close());  // only read: closing it loses nothing
  bool prepared = true;
  if (compiled.outcome.jedecAvailable) {
    prepared = prepareJedec(*state, source, options.checks, compiled.vectorFields, err);
    compiled.fuseMapReady = prepared;
  }
  reportFitNotes(*state, report);
  allWritten = writeOutputs(compiled, plan, terms, out, err) && allWritten;
  const PlannedOutput& messages = planned(plan, Writer::Messages);
  report.finish(messages.wanted && !messages.refused ? messages.name : std::string());
  const bool anyError = report.anyError();
  // A compile that failed without an error message (an error said only in the status texts).
  if (!compiled.outcome.jedecAvailable && !anyError) printMessage(source, "compile failed", err);
  return anyError || !compiled.outcome.jedecAvailable || !prepared || !allWritten ? 1 : 0;
}

}  // namespace

// The lines of a source as the messages show them, read from the file itself: forward
// from the last line asked for (messages come mostly in order), again from the start for
// an earlier one. A line is kept up to kLongestLine bytes.
class MessageReport::SourceLines {
 public:
  explicit SourceLines(const std::string& name) : name_(name) {}

  /// Line n (from 1) without its line end; nullopt when the file has no such line.
  /// cut is set when the line was longer than what is kept.
  std::optional<std::string> line(int n, bool& cut) {
    if (n < 1) return std::nullopt;
    if (n < next_ || !in_.is_open()) {
      in_.close();
      in_.clear();
      in_.open(name_, std::ios::binary);
      next_ = 1;
      if (!in_) return std::nullopt;
    }
    std::streambuf* buffer = in_.rdbuf();
    // Skips to line n.
    while (next_ < n) {
      int c;
      while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
      }
      if (c == std::char_traits<char>::eof()) return std::nullopt;
      ++next_;
    }
    std::string text;
    cut = false;
    int c;
    bool any = false;
    while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
      any = true;
      if (text.size() < kLongestLine) {
        text += static_cast<char>(c);
      } else {
        cut = true;
      }
    }
    if (!any && c == std::char_traits<char>::eof()) return std::nullopt;
    ++next_;
    if (!cut && !text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }

 private:
  static constexpr size_t kLongestLine = 1024;
  std::string name_;
  std::ifstream in_;
  int next_ = 1;  ///< the line the stream stands at
};

namespace {

// Control characters of a source line are shown as '?' (a tab stays, so that the caret
// below lines up), so that no byte of a source acts on the terminal.
std::string shownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
  return shown;
}

// True when text is well-formed UTF-8 (plain ASCII is).
bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || (length > 1 && c < 0xC2) || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

void reportFitNotes(const core::CompileState& state, MessageReport& report) {
  // Their places are those of the text the stages read: mapped back to the user's file as
  // the compile's own messages are.
  const core::LocationMap* places = state.rewriteMap ? state.rewriteMap.get() : state.translationMap.get();
  for (const compiler::FitNote& note : compiler::fitNotes(state)) {
    std::string text = std::string(note.fits ? "fits with -O" : "does not fit with -O") +
                       std::to_string(note.level) + (note.fits ? " (" : " either (") + std::to_string(note.terms) +
                       (note.terms == 1 ? " term" : " terms");
    if (!note.fits && note.rows > 0) text += ", the cell holds " + std::to_string(note.rows);
    core::Diagnostic d(core::Severity::Note, note.line, text + ")");
    d.at = note.at;
    if (places != nullptr) {
      d.at = places->original(note.at);
      d.line = places->original({note.line, 0}).line;
    }
    report.report(d);
  }
}

MessageReport::MessageReport(std::string source, std::ostream& err, MessageOptions options)
    : source_(std::move(source)), err_(err), options_(options), lines_(std::make_unique<SourceLines>(source_)) {}

MessageReport::~MessageReport() = default;

void MessageReport::report(const core::Diagnostic& d) {
  if (d.severity == core::Severity::Error) anyError_ = true;
  if (d.repeats) return;
  if (d.message().empty() && !d.line) return;  // nothing to say and no place to say it of
  const bool counted = d.severity != core::Severity::Note;
  int& shown = shown_[d.severity == core::Severity::Error ? 0 : 1];
  if (counted && options_.limit > 0 && shown >= options_.limit) {
    ++leftOut_;
    if (d.inMessageFile) ++leftOutInFile_;
    return;
  }
  if (counted) ++shown;
  const std::optional<core::SourceLocation> place = d.place();
  std::optional<std::string> line;
  bool cut = false;
  if (place && place->column > 0 && (options_.showSource || !d.word.empty())) line = lines_->line(place->line, cut);
  // The word as the user wrote it, where the line holds it at the column (the reader
  // gives it in upper case, and a "!" may stand apart from its name).
  std::string word = d.word;
  if (line && !word.empty()) {
    const size_t at = static_cast<size_t>(place->column - 1);
    // After a "!", blanks may stand before the name: "! x.oe" for the word "!X.OE".
    size_t name = at;
    size_t rest = 0;
    if (word[0] == '!' && at < line->size() && (*line)[at] == '!') {
      name = at + 1;
      while (name < line->size() && ((*line)[name] == ' ' || (*line)[name] == '\t')) ++name;
      rest = 1;
    }
    const size_t length = word.size() - rest;
    if (name + length <= line->size() &&
        sameLetters(std::string_view(*line).substr(name, length), std::string_view(word).substr(rest)))
      word = line->substr(at, name - at + length);
  }
  err_ << shownText(core::formatDiagnostic(source_, d, word)) << '\n';
  if (!options_.showSource || !line || cut) return;
  const std::string number = std::to_string(place->line);
  const std::string margin(std::max<size_t>(number.size(), 4), ' ');
  err_ << std::string(margin.size() - number.size(), ' ') << number << " | " << shownText(*line) << '\n';
  // The caret goes under the character at the column: a tab stays a tab, and in a line of
  // UTF-8 a character of several bytes takes one place on the terminal.
  const bool utf8 = validUtf8(*line);
  std::string caret;
  for (size_t i = 0; i + 1 < static_cast<size_t>(place->column); ++i) {
    const unsigned char c = i < line->size() ? static_cast<unsigned char>((*line)[i]) : ' ';
    if (utf8 && (c & 0xC0) == 0x80) continue;
    caret += c == '\t' ? '\t' : ' ';
  }
  err_ << margin << " | " << caret << "^\n";
}

void MessageReport::addLeftOut(long long count, long long inMessageFile, bool error) {
  leftOut_ += count;
  leftOutInFile_ += inMessageFile;
  anyError_ = anyError_ || error;
}

void HeldMessages::report(const core::Diagnostic& d) {
  const bool counted = !d.repeats && d.severity != core::Severity::Note;
  int& kept = counted_[d.severity == core::Severity::Error ? 0 : 1];
  if (counted && limit_ > 0 && kept >= limit_) {
    ++beyond_;
    if (d.inMessageFile) ++beyondInFile_;
    anyError_ = anyError_ || d.severity == core::Severity::Error;
    return;
  }
  if (d.repeats) {
    anyError_ = anyError_ || d.severity == core::Severity::Error;
    return;
  }
  if (counted) ++kept;
  kept_.push_back(d);
}

void HeldMessages::replay(MessageReport& report) const {
  for (const core::Diagnostic& d : kept_) report.report(d);
  report.addLeftOut(beyond_, beyondInFile_, anyError_);
}

void MessageReport::finish(const std::string& messageFile) {
  if (leftOut_ == 0) return;
  err_ << source_ << ": note: " << leftOut_ << (leftOut_ == 1 ? " more message" : " more messages")
       << " not shown";
  // Warnings of standard error alone (a second equation) are not in the message file.
  if (!messageFile.empty() && leftOutInFile_ == leftOut_) {
    err_ << " (" << messageFile << " has them all)";
  } else if (!messageFile.empty() && leftOutInFile_ > 0) {
    err_ << " (" << messageFile << " has " << leftOutInFile_ << " of them)";
  }
  err_ << "; --max-messages=0 shows every message\n";
  leftOut_ = 0;
  leftOutInFile_ = 0;
}

std::string outputName(const std::string& source, std::string_view extension) {
  const size_t slash = source.find_last_of('/');
  const size_t dot = source.find_last_of('.');
  std::string stem = source;
  std::string oldExtension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = source.substr(0, dot);
    oldExtension = source.substr(dot + 1);
  }
  bool upper = false, lower = false;
  for (char c : oldExtension) {
    upper = upper || std::isupper(static_cast<unsigned char>(c));
    lower = lower || std::islower(static_cast<unsigned char>(c));
  }
  std::string ext(extension);
  for (char& c : ext) {
    c = static_cast<char>((upper && !lower) ? std::toupper(static_cast<unsigned char>(c))
                                            : std::tolower(static_cast<unsigned char>(c)));
  }
  return stem + "." + ext;
}

namespace {

// --print-source: the source as this language writes it (a source of the other dialect
// translated, one of this language as it is); 0, 1 when the dialect found errors (on err
// as a compile shows them, nothing on out), 2 when the file cannot be read.
int printSource(const std::string& given, core::SourceLanguage language, const MessageOptions& messages,
                std::ostream& out, std::ostream& err) {
  const std::string source = platform::resolveFileName(given);
  const std::string reason = platform::inputFileProblem(source);
  platform::File file;
  if (!reason.empty() || !file.open(source, platform::FileMode::ReadText)) {
    err << "ardgalc: " << given << ": " << (reason.empty() ? std::strerror(errno) : reason) << '\n';
    return 2;
  }
  std::string text;
  for (int c = file.getc(); c >= 0; c = file.getc()) text += static_cast<char>(c);
  if (file.readFailed()) {
    err << "ardgalc: " << given << ": cannot be read to its end\n";
    return 2;
  }
  const bool isDialect = language == core::SourceLanguage::Dialect ||
                         (language == core::SourceLanguage::Automatic && dialect::isDialectSource(text));
  if (!isDialect) {
    out << text;
    return 0;
  }
  const dialect::Translation translation = dialect::translate(text);
  MessageReport report(source, err, messages);
  for (const dialect::Error& e : translation.errors) {
    core::Diagnostic d(core::Severity::Error, e.at.line, e.text);
    if (e.at.column > 0) d.at = core::SourceLocation{e.at.line, e.at.column};
    report.report(d);
  }
  report.finish();
  if (!translation.ok()) return 1;
  out << translation.text;
  return 0;
}

// A fault of the command line: its text and the pointer to --help; the exit status 2.
int usageError(std::ostream& err, const std::string& text) {
  err << "ardgalc: " << text << "\nTry 'ardgalc --help' for more information.\n";
  return 2;
}

// Reads the options and the sources into options. Returns the exit status when the
// command line ends the run (--help, --version, a fault of an option), nothing when the
// run goes on; usageShown is set when it wrote the help text.
std::optional<int> readOptions(int argc, char** argv, Options& options, std::ostream& out, std::ostream& err,
                               bool& usageShown) {
  enum { kNoErr = 1000, kNoOut, kCheck, kTest, kVerify, kVectors, kVerilog, kNoCaret, kMaxMessages, kDialect, kPrintSource };
  static const option longOptions[] = {
      {"output", required_argument, nullptr, 'o'},  {"doc", no_argument, nullptr, 'd'},
      {"no-err", no_argument, nullptr, kNoErr},      {"no-out", no_argument, nullptr, kNoOut},
      {"device-db", required_argument, nullptr, 'D'}, {"list-devices", no_argument, nullptr, 'l'},
      {"verbose", no_argument, nullptr, 'v'},       {"help", no_argument, nullptr, 'h'},
      {"secure", no_argument, nullptr, 's'},        {"reduce", required_argument, nullptr, 'O'},
      {"check", required_argument, nullptr, kCheck}, {"test", required_argument, nullptr, kTest},
      {"verify", no_argument, nullptr, kVerify},     {"vectors", required_argument, nullptr, kVectors},
      {"verilog", no_argument, nullptr, kVerilog},   {"no-caret", no_argument, nullptr, kNoCaret},
      {"max-messages", required_argument, nullptr, kMaxMessages},
      {"dialect", required_argument, nullptr, kDialect}, {"print-source", no_argument, nullptr, kPrintSource},
      {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0},
  };
  // The option getopt complained about: a short one by its letter (it may sit in a
  // cluster such as -dx), a long one as written.
  auto optionName = [](const char* word) {
    const std::string w(word);
    if (w.rfind("--", 0) == 0 || optopt == 0) return w.substr(0, w.find('='));
    return std::string("-") + static_cast<char>(optopt);
  };
  optind = 0;  // getopt keeps its position in globals: start afresh on every run
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:dD:lsvhVO:", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': options.output = optarg; break;
      case 'd': options.doc = true; break;
      case kNoErr: options.keepErr = false; break;
      case kNoOut: options.keepOut = false; break;
      case 'D': options.deviceDb = optarg; break;
      case 'l': options.listDevices = true; break;
      case 's': options.secure = true; break;
      case 'O':
        if (std::strlen(optarg) != 1 || optarg[0] < '0' || optarg[0] > '0' + compiler::kMaxReduceLevel) {
          return usageError(err, std::string("invalid level '") + optarg + "' for -O (0 to " +
                                     std::to_string(compiler::kMaxReduceLevel) + ")");
        }
        options.reduceLevel = optarg[0] - '0';
        break;
      case kCheck: options.checks.checkJedec = optarg; break;
      case kTest: options.checks.testVectors = optarg; break;
      case kVerify: options.checks.verify = true; break;
      case kVectors: options.checks.vectors = optarg; break;
      case kVerilog: options.checks.verilog = true; break;
      case kNoCaret: options.messages.showSource = false; break;
      case kDialect: {
        const std::string name = optarg;
        if (name == "auto") {
          options.checks.language = core::SourceLanguage::Automatic;
        } else if (name == "pld") {
          options.checks.language = core::SourceLanguage::Native;
        } else if (name == "galasm") {
          options.checks.language = core::SourceLanguage::Dialect;
        } else {
          return usageError(err, "unknown dialect '" + name + "' (auto, pld or galasm)");
        }
        break;
      }
      case kPrintSource: options.printSource = true; break;
      case kMaxMessages: {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(optarg, &end, 10);
        if (end == optarg || *end != '\0' || n < 0 || n > 1000000 || errno != 0)
          return usageError(err, std::string("invalid number '") + optarg + "' for --max-messages (0 shows all)");
        options.messages.limit = static_cast<int>(n);
        break;
      }
      case 'v': options.verbose = true; break;
      case 'h':
        usage(out);
        usageShown = true;
        return 0;
      case 'V': out << kVersion << '\n'; return 0;
      case ':': return usageError(err, "option " + optionName(argv[optind - 1]) + " needs an argument");
      default: {
        // getopt names a known long option given a value it does not take by its code.
        const std::string word(argv[optind - 1]);
        if (word.rfind("--", 0) == 0 && optopt != 0)
          return usageError(err, "option " + optionName(argv[optind - 1]) + " takes no argument");
        // A long option that begins more than one is ambiguous: name those it begins.
        if (word.rfind("--", 0) == 0) {
          const std::string given = optionName(argv[optind - 1]).substr(2);
          std::string matches;
          int count = 0;
          for (const option* o = longOptions; o->name != nullptr; ++o) {
            if (std::string_view(o->name).substr(0, given.size()) != given) continue;
            matches += std::string(count++ == 0 ? "" : ", ") + "--" + o->name;
          }
          if (count > 1) return usageError(err, "option --" + given + " is ambiguous: " + matches);
        }
        return usageError(err, "unknown option " + optionName(argv[optind - 1]));
      }
    }
  }
  for (int i = optind; i < argc; ++i) options.sources.emplace_back(argv[i]);
  return std::nullopt;
}

// Where the compiles look for the data base: -D's file, which must be a readable regular
// file, or the program's search. Nothing after saying why -D's file will not do.
std::optional<core::DataBaseSearch> dataBaseSearch(const Options& options, std::ostream& err) {
  core::DataBaseSearch search = devicedb::programDataBaseSearch();
  if (options.deviceDb.empty()) return search;
  // A missing or unreadable file, or a directory, cannot be opened; a device or a pipe
  // opens, but reading it could block or never end.
  const std::string problem = platform::inputFileProblem(options.deviceDb);
  if (!problem.empty()) {
    err << "ardgalc: " << options.deviceDb << ": cannot open device data base";
    if (problem == platform::kNotARegularFile && platform::fileReadable(options.deviceDb)) err << ": " << problem;
    err << "\n";
    return std::nullopt;
  }
  search.explicitPath = options.deviceDb;
  return search;
}

// The data base file the search finds; nothing after saying where it looked.
std::optional<std::string> foundDataBase(const core::DataBaseSearch& search, std::ostream& err) {
  platform::File probe;
  if (!devicedb::openDeviceDataBase(search, probe)) {
    err << "ardgalc: cannot find the device data base " << devicedb::kDataBaseName << " (searched "
        << devicedb::describeDataBaseSearch(search) << "); use --device-db FILE\n";
    return std::nullopt;
  }
  return probe.path();
}

// --list-devices: the devices of the data base, one name a line, or with -v each chip's
// names, pins, cells and nodes.
int listDevices(const core::DataBaseSearch& search, bool verbose, std::ostream& out, std::ostream& err) {
  if (!foundDataBase(search, err)) return 2;
  if (verbose) {
    out << devicedb::describeDevices(devicedb::listDeviceRecords(search));
    return 0;
  }
  for (const std::string& name : devicedb::listDevices(search)) out << name << '\n';
  return 0;
}

// The batch run proper; usageShown is set when it wrote the help text.
int run(int argc, char** argv, std::ostream& out, std::ostream& err, bool errIsTerminal, bool& usageShown) {
  Options options;
  options.messages.showSource = errIsTerminal;
  if (const std::optional<int> status = readOptions(argc, argv, options, out, err, usageShown)) return *status;
  if (options.printSource) {
    if (options.sources.empty()) return usageError(err, "no source file given");
    int status = 0;
    for (const std::string& source : options.sources)
      status = std::max(status, printSource(source, options.checks.language, options.messages, out, err));
    return status;
  }

  const std::optional<core::DataBaseSearch> search = dataBaseSearch(options, err);
  if (!search) return 2;
  if (options.listDevices) return listDevices(*search, options.verbose, out, err);
  if (options.sources.empty()) return usageError(err, "no source file given");
  if (!options.output.empty() && options.sources.size() > 1) {
    err << "ardgalc: -o names the JEDEC file of one source; " << options.sources.size() << " sources given\n";
    return 2;
  }
  // The file the compiles read: no output may replace it.
  const std::optional<std::string> dataBase = foundDataBase(*search, err);
  if (!dataBase) return 2;
  const CheckOptions& checks = options.checks;
  if (checks.checkOnly() && (!options.output.empty() || options.doc || options.secure || checks.verify ||
                             !checks.vectors.empty() || checks.verilog)) {
    err << "ardgalc: --check and --test write nothing; -o, --doc, --secure, --verify, --vectors and "
           "--verilog go with a normal compile\n";
    return 2;
  }
  if (!checkInputsReadable(checks, err)) return 2;
  // A name not found as it is given reads its directory once for the whole run, not
  // once for every output of every source.
  const platform::DirectoryListingScope listings;
  int status = 0;
  for (const std::string& source : options.sources) {
    const int result = checks.checkOnly() ? checkSource(source, checks, options.reduceLevel, options.messages,
                                                        *search, out, err)
                                          : compileOne(source, options, *dataBase, *search, out, err);
    if (result > status) status = result;
  }
  return status;
}

}  // namespace

int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  bool usageShown = false;
  int status = run(argc, argv, out, err, errIsTerminal, usageShown);
  // Output that never arrived (a full disk, a closed pipe) is a failure, not success.
  const bool outWritten = flushed(out);
  if (!outWritten) err << "ardgalc: cannot write standard output\n";
  const bool errWritten = flushed(err);
  if (!outWritten || !errWritten) status = std::max(status, usageShown ? 2 : 1);
  return status;
}

}  // namespace batch
