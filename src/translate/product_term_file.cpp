// The product-term file: every term of every equation, one line each, with the
// output columns it belongs to, and its readers.

#include <cstdlib>
#include <cstring>
#include <string>

#include "translate/translate.h"

namespace translate {

using core::CompileState;

namespace {

// Output marks: the character at the output's own position is XORed with 'H' for
// a positive output and with 'L' for a negative one.
bool isMarked(char c) {
  // These six characters are what the XOR can yield: '-', '0' and '1' become 'e', 'x' and 'y'
  // under 'H', and 'a', '|' and '}' under 'L'. None equals an unmarked character, so a mark can be
  // told from plain input.
  return c == 'e' || c == 'a' || c == 'x' || c == 'y' || c == '|' || c == '}';
}

// Takes only characters that isMarked accepts. XOR with the same letter restores the input, so 'y'
// ^ 'H' gives '1' and '|' ^ 'L' gives '0'.
char unmarked(char c) {
  if (c == 'e' || c == 'a') return '-';
  if (c == 'x' || c == 'y') return static_cast<char>(c ^ 'H');
  return static_cast<char>(c ^ 'L');
}

// The width counts position 0 as well as the device entries, and is capped so that reading cube[r]
// for r below it stays inside kTermPositions.
int inputWidth(const CompileState& state) {
  const int entries = state.device.entryCount < core::kTermPositions ? state.device.entryCount : core::kTermPositions - 1;
  return entries + 1;
}

// Also ends a successful write, so the equation list is gone after writeProductTermFile whatever
// it returns. The nodes point into the equations' terms and go first.
void abandon(CompileState& state, core::TermListNode* nodes) {
  core::releaseTermListNodes(nodes);
  core::releaseEquations(state.equationList);
  state.equationList = nullptr;
}

}  // namespace

std::string productTermFileName(const CompileState& state) {
  if (!state.productTermFile.empty()) return state.productTermFile;
  std::string name(state.sourceFileName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    // Only the part after the last dot is replaced, and blanks before it are dropped: "ADDER .PLD"
    // gives "ADDER.OUT". A name without a dot just gets the suffix.
    name.resize(dot);
    while (!name.empty() && name.back() == ' ') name.pop_back();
  }
  return name + ".OUT";
}

std::string productTermFileShownName(const CompileState& state) {
  return state.productTermFileShownAs.empty() ? productTermFileName(state) : state.productTermFileShownAs;
}

std::string productTermFilePath(const CompileState& state) {
  const std::string name = productTermFileName(state);
  if (state.compileDirectory.empty() || (!name.empty() && name.front() == '/')) return name;
  return state.compileDirectory + "/" + name;
}

bool writeProductTermFile(CompileState& state) {
  // Zeroed entries matter later: the column search below stops at the first signal that is 0.
  std::memset(state.outputSignals, 0, sizeof state.outputSignals);
  std::memset(state.outputPolarity, 0, sizeof state.outputPolarity);
  state.productTermCount = 0;
  core::TermListNode* nodes = nullptr;
  core::TermListNode** tail = &nodes;
  int outputs = 0;
  int termCount = 0;
  for (core::EquationRecord* equation = state.equationList; equation != nullptr; equation = equation->next) {
    if (outputs == core::kMaxOutputs) {
      core::Diagnostic d(core::Severity::Error, equation->line,
                         "\n Too many equations, more than 65, at equation on line #" +
                             std::to_string(core::messageFileLine(equation->line)));
      d.at = equation->at;
      state.diagnostics.report(std::move(d));
      abandon(state, nodes);
      return false;
    }
    const int signal = std::abs(equation->output);
    state.outputSignals[outputs] = static_cast<uint16_t>(signal);
    // Negative outputs are stored as '0' here, while their sign is taken off the signal number so
    // that it can index the cube.
    state.outputPolarity[outputs] = equation->output < 0 ? '0' : '1';
    ++outputs;
    const char mark = equation->output < 0 ? 'L' : 'H';
    for (core::ProductTerm* term = equation->terms; term != nullptr; term = term->next) {
      core::TermListNode* node = core::newTermListNode();
      if (node == nullptr) {
        state.diagnostics.error("\n Unable to allocate space for product term list ");
        abandon(state, nodes);
        return false;
      }
      node->term = term;
      *tail = node;
      // Appending through the tail pointer keeps the terms in equation order, which becomes the
      // line order of the file.
      tail = &node->next;
      ++termCount;
      // The mark changes the term in place, yet loses nothing: the input character can still be
      // recovered from it when the line is written.
      if (signal < core::kTermPositions) term->cube[signal] = static_cast<char>(term->cube[signal] ^ mark);
    }
  }

  const std::string fileName = productTermFileName(state);
  platform::File out;
  const bool opened = state.productTermFile.empty() ? out.open(fileName, platform::FileMode::WriteText)
                                                     : out.openExact(fileName, platform::FileMode::WriteText);
  if (!opened) {
    state.diagnostics.error("\nUnable to open " + productTermFileShownName(state));
    abandon(state, nodes);
    return false;
  }
  // Set only once the file is open, so the earlier failures leave the count at 0.
  state.productTermCount = termCount;
  const int width = inputWidth(state);
  out.printf(".i %d\n.o %d\n.p %d\n", width, outputs, termCount);
  std::string line;
  char outputPart[core::kMaxOutputs + 1];
  for (const core::TermListNode* node = nodes; node != nullptr; node = node->next) {
    std::memset(outputPart, '0', static_cast<size_t>(outputs));
    outputPart[outputs] = '\0';
    line.clear();
    for (int r = 0; r < width; ++r) {
      const char c = node->term->cube[r];
      if (!isMarked(c)) {
        line += c;
        continue;
      }
      // The first column with this signal wins. If columns 0 and 2 both hold signal 5, the terms
      // of both equations set column 0, which ORs them into one sum.
      for (int h = 0; h < outputs && state.outputSignals[h] != 0; ++h) {
        if (state.outputSignals[h] == r) {
          outputPart[h] = '1';
          break;
        }
      }
      line += unmarked(c);
    }
    line += ' ';
    line += outputPart;
    line += '\n';
    out.write(line);
  }
  // A file cut short (a full disk) would be read back as fewer terms and give a wrong
  // fuse map, so it ends the compile as a file that cannot be opened does.
  const bool written = !out.failed() && out.close();
  abandon(state, nodes);
  if (!written) {
    state.diagnostics.error("\nUnable to write " + productTermFileShownName(state));
    return false;
  }
  return true;
}

// Expects three numbers in the order inputs, outputs, terms; the letter after each dot is read but
// not compared.
bool readProductTermHeader(platform::File& file, int& inputWidth, int& outputCount, int& termCount) {
  int* fields[3] = {&inputWidth, &outputCount, &termCount};
  for (int* field : fields) {
    int c;
    while ((c = file.getc()) != '.') {
      if (c < 0) return false;
    }
    if (file.getc() < 0) return false;  // the letter
    c = file.getc();
    while (c == ' ' || c == '\t') c = file.getc();
    if (c < '0' || c > '9') return false;
    long value = 0;
    while (c >= '0' && c <= '9') {
      // Further digits are consumed but ignored once the value reaches 1000000, so it stays below
      // 10000000 and fits an int.
      if (value < 1000000) value = value * 10 + (c - '0');
      c = file.getc();
    }
    *field = static_cast<int>(value);
    while (c != '\n') {
      // The file may end right after the third number, but not after the first or second.
      if (c < 0) return field == fields[2];
      c = file.getc();
    }
  }
  return true;
}

// The caller's buffers need room for the input width and the output count, each plus a terminating
// null. With width 3 and two outputs, "1-0 01" and a newline give "1-0" and "01".
bool readProductTermLine(platform::File& file, const CompileState& state, char* inputs, char* outputs,
                         int outputCount) {
  if (outputCount < 0) outputCount = 0;
  if (outputCount > core::kMaxOutputs) outputCount = core::kMaxOutputs;
  const int width = inputWidth(state);
  int stored = 0;
  bool atEnd = false;
  while (stored < width) {
    const int c = file.getc();
    if (c < 0) {
      atEnd = true;
      break;
    }
    inputs[stored++] = static_cast<char>(c);
  }
  inputs[stored] = '\0';
  outputs[0] = '\0';
  if (atEnd || file.getc() < 0) return false;  // the blank between the two parts
  int last = -1;
  int k = 0;
  if (outputCount == 0) {
    last = file.getc();
  } else {
    while (true) {
      const int c = file.getc();
      last = c;
      // A newline that comes early is accepted and leaves a shorter outputs string.
      if (c < 0 || c == '\n') break;
      outputs[k++] = static_cast<char>(c);
      if (k == outputCount) {
        last = file.getc();
        break;
      }
    }
  }
  outputs[k] = '\0';
  // A line with more output characters than outputCount fails here, because the character after
  // the last expected one must be the newline.
  return last == '\n';
}

}  // namespace translate
