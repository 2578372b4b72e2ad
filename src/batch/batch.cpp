#include "batch/batch.h"

#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>

#include "compiler/compiler.h"
#include "devicedb/device_database.h"
#include "document/document.h"
#include "fitting/fitting.h"
#include "frontend/compile_state.h"
#include "platform/file.h"
#include "translate/translate.h"

namespace batch {
namespace {

constexpr const char* kVersion = "ardgalc 1.0.0";

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Shows the work window's status texts as lines on a stream (option -v).
class StreamView : public devicedb::CompileView {
 public:
  explicit StreamView(std::ostream* out) : out_(out) {}
  ~StreamView() override { finish(); }
  void printAt(int, int, std::string_view text) override {
    finish();
    line_ = std::string(text);
  }
  void printAtCursor(std::string_view text) override {
    std::string t(text);
    while (!t.empty() && t.front() == '\r') {
      finish();
      t.erase(0, 1);
    }
    line_ += t;
  }
  void finish() {
    const std::string t = trim(line_);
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
  std::string deviceDb;
  std::vector<std::string> sources;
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
         "  -l, --list-devices     list the devices of the data base and exit\n"
         "  -v, --verbose          show the compile stages on standard output\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "Messages go to standard error as FILE:LINE: error: TEXT.\n"
         "Exit status: 0 when every source compiled to a JEDEC file, 1 when a source\n"
         "has errors, 2 for a usage error or a missing file or data base.\n";
}

// Where the message of a compile goes on standard error.
void printMessages(const std::string& source, const std::vector<Message>& messages, std::ostream& err) {
  for (const Message& m : messages) {
    err << source;
    if (m.line > 0) err << ':' << m.line;
    err << (m.warning ? ": warning: " : ": error: ") << m.text << '\n';
  }
}

// Removes a product-term file or gives it the name the batch promises.
void settleProductTermFile(const frontend::CompileState& state, const std::string& source, bool keep) {
  const std::string written = platform::resolveFileName(translate::productTermFileName(state));
  if (::access(written.c_str(), F_OK) != 0) return;
  if (!keep) {
    std::remove(written.c_str());
    return;
  }
  const std::string wanted = outputName(source, "OUT");
  if (wanted != written && platform::resolveFileName(wanted) != written) std::rename(written.c_str(), wanted.c_str());
}

// Compiles one source; 0 when it compiled to a JEDEC file, 1 when it has errors, 2 when it is missing.
int compileOne(const std::string& given, const Options& options, const devicedb::DataBaseSearch& search,
               std::ostream& out, std::ostream& err) {
  std::string source = given;
  if (source.size() > 81) {
    std::error_code ec;
    const std::string relative = std::filesystem::relative(source, ec).string();
    if (!ec && !relative.empty() && relative.size() <= 81) source = relative;
  }
  if (!platform::fileReadable(source)) {
    err << "ardgalc: " << given << ": cannot open source file: " << std::strerror(errno ? errno : ENOENT) << '\n';
    return 2;
  }
  if (source.size() > 81) {
    err << "ardgalc: " << given << ": file name longer than 81 characters\n";
    return 2;
  }

  auto state = std::make_unique<frontend::CompileState>();
  std::snprintf(state->sourceFileName, sizeof state->sourceFileName, "%s", source.c_str());
  state->fileNameEntered = true;
  state->dataBaseSearch = search;
  StreamView view(options.verbose ? &out : nullptr);
  state->view = &view;

  std::string messageText;
  const std::string errName = outputName(source, "ERR");
  if (!options.keepErr || !state->messageStream.open(errName, platform::FileMode::WriteText)) {
    if (options.keepErr) err << "ardgalc: " << errName << ": cannot create message file\n";
    state->messageStream.openMemory();
  }
  state->messageStream.setObserver([&messageText](std::string_view text) { messageText += text; });
  if (!state->sourceStream.open(source, platform::FileMode::ReadText)) {
    err << "ardgalc: " << given << ": cannot open source file\n";
    return 2;
  }

  const compiler::CompileOutcome outcome = compiler::runCompile(*state);
  view.finish();
  int status = outcome.jedecAvailable ? 0 : 1;

  if (outcome.jedecAvailable) {
    const std::string jedName = options.output.empty() ? outputName(source, "JED") : options.output;
    platform::File jed;
    if (!jed.open(jedName, platform::FileMode::WriteText) || !fitting::writeJedec(*state, jed) || !jed.close()) {
      err << "ardgalc: " << jedName << ": cannot write JEDEC file\n";
      status = 1;
    } else if (options.verbose) {
      out << "Jedec file written: " << jedName << '\n';
    }
  }
  if (options.doc && outcome.listAvailable) {
    const std::string docName = outputName(source, "DOC");
    platform::File doc;
    if (!doc.open(docName, platform::FileMode::WriteText) || !document::writeDocumentText(*state, doc, view) ||
        !doc.close()) {
      err << "ardgalc: " << docName << ": cannot write document file\n";
      status = 1;
    } else if (options.verbose) {
      out << "Document file written: " << docName << '\n';
    }
  }
  state->sourceStream.close();
  state->messageStream.close();
  if (outcome.syntaxOk) settleProductTermFile(*state, source, options.keepOut);

  std::vector<Message> messages = parseMessages(messageText);
  printMessages(given, messages, err);
  bool anyError = false;
  for (const Message& m : messages) anyError = anyError || !m.warning;
  if (status == 0 && anyError) status = 1;
  if (status != 0 && !anyError) err << given << ": error: compile failed\n";
  return status;
}

}  // namespace

std::vector<Message> parseMessages(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  static const std::regex lineSuffix(R"( on line #(-?\d+))");
  static const std::regex inEquationLine(R"(^\s*(?:In equation beginning on line number|in equation on line #)\s*(-?\d+)\s*$)");
  std::vector<Message> messages;
  size_t waiting = 0;  // messages at the end of the list that still wait for a line number
  auto add = [&](std::string body, int line) {
    Message m;
    m.text = trim(body);
    m.line = line;
    m.warning = m.text.rfind("Warning", 0) == 0;
    if (m.text.empty()) m.text = "invalid equation";
    messages.push_back(std::move(m));
  };
  size_t start = 0;
  while (start <= plain.size()) {
    size_t end = plain.find('\n', start);
    if (end == std::string::npos) end = plain.size();
    const std::string line = plain.substr(start, end - start);
    start = end + 1;
    if (trim(line).empty()) {
      if (end == plain.size()) break;
      continue;
    }
    std::smatch match;
    if (std::regex_match(line, match, inEquationLine)) {
      const int number = std::stoi(match[1].str());
      if (waiting == 0) {
        add("invalid equation", number);
      } else {
        for (size_t i = messages.size() - waiting; i < messages.size(); ++i) messages[i].line = number;
        waiting = 0;
      }
      continue;
    }
    waiting = 0;
    std::string rest = line;
    while (std::regex_search(rest, match, lineSuffix)) {
      add(match.prefix().str(), std::stoi(match[1].str()));
      rest = match.suffix().str();
    }
    if (!trim(rest).empty()) {
      add(rest, 0);
      waiting = 1;
    }
    if (end == plain.size()) break;
  }
  return messages;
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

int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
  enum { kNoErr = 1000, kNoOut };
  static const option longOptions[] = {
      {"output", required_argument, nullptr, 'o'},  {"doc", no_argument, nullptr, 'd'},
      {"no-err", no_argument, nullptr, kNoErr},      {"no-out", no_argument, nullptr, kNoOut},
      {"device-db", required_argument, nullptr, 'D'}, {"list-devices", no_argument, nullptr, 'l'},
      {"verbose", no_argument, nullptr, 'v'},       {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0},
  };
  Options options;
  optind = 0;  // getopt keeps its position in globals: start afresh on every run
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:dD:lvhV", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': options.output = optarg; break;
      case 'd': options.doc = true; break;
      case kNoErr: options.keepErr = false; break;
      case kNoOut: options.keepOut = false; break;
      case 'D': options.deviceDb = optarg; break;
      case 'l': options.listDevices = true; break;
      case 'v': options.verbose = true; break;
      case 'h': usage(out); return 0;
      case 'V': out << kVersion << '\n'; return 0;
      case ':':
        err << "ardgalc: option " << argv[optind - 1] << " needs an argument\n"
            << "Try 'ardgalc --help' for more information.\n";
        return 2;
      default:
        err << "ardgalc: unknown option " << argv[optind - 1] << "\n"
            << "Try 'ardgalc --help' for more information.\n";
        return 2;
    }
  }
  for (int i = optind; i < argc; ++i) options.sources.emplace_back(argv[i]);

  devicedb::DataBaseSearch search = devicedb::programDataBaseSearch();
  if (!options.deviceDb.empty()) {
    if (!platform::fileReadable(options.deviceDb)) {
      err << "ardgalc: " << options.deviceDb << ": cannot open device data base\n";
      return 2;
    }
    search.explicitPath = options.deviceDb;
  }
  if (options.listDevices) {
    platform::File probe;
    if (!devicedb::openDeviceDataBase(search, probe)) {
      err << "ardgalc: cannot find the device data base " << devicedb::kDataBaseName << "\n";
      return 2;
    }
    for (const std::string& name : devicedb::listDevices(search)) out << name << '\n';
    return 0;
  }
  if (options.sources.empty()) {
    err << "ardgalc: no source file given\nTry 'ardgalc --help' for more information.\n";
    return 2;
  }
  if (!options.output.empty() && options.sources.size() > 1) {
    err << "ardgalc: -o names the JEDEC file of one source; " << options.sources.size() << " sources given\n";
    return 2;
  }
  {
    platform::File probe;
    if (!devicedb::openDeviceDataBase(search, probe)) {
      err << "ardgalc: cannot find the device data base " << devicedb::kDataBaseName
          << " (current directory, PATH, installed data directory); use --device-db FILE\n";
      return 2;
    }
  }
  int status = 0;
  for (const std::string& source : options.sources) {
    const int result = compileOne(source, options, search, out, err);
    if (result > status) status = result;
  }
  return status;
}

}  // namespace batch
