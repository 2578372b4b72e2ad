// The document file: the design's heading, a drawing of the package with the
// declared names, the buried nodes and the equations as sums of products, read
// back from the product-term file of the last compile.

#include "document/document.h"

#include <cstring>
#include <string>

#include "frontend/syntax_check.h"
#include "translate/translate.h"

namespace document {

using core::CompileState;

namespace {

// Turns the state of the last compile into a printable text of two pages. writeDocumentText lays
// out both: the first holds the pin drawing and the buried nodes, with names looked up by
// writePinField, and the second holds the equations. writeEquations reads these back from the
// product-term file, so a compile has to have filled the state and written that file first.
constexpr const char* kBanner = "  ARDOVAN Microelectronics: DOR OZURIDAVE ";

int nameLength(const core::PinEntry& entry) {
  int n = 0;
  while (n < core::kNameLength && entry.name[n] != ' ' && entry.name[n] != '\0') ++n;
  return n;
}

}  // namespace

/// Writes the name field of one pin of the drawing; side 0 = left, 1 = right.
void writePinField(const CompileState& state, int pin, int side, platform::File& doc) {
  for (const core::PinEntry& entry : state.pinTable.entries) {
    if (entry.number != pin) continue;
    // An active-low pin as it was declared: "!CS".
    std::string name = (entry.activeLow ? "!" : "") + std::string(entry.name, static_cast<size_t>(nameLength(entry)));
    // A source of the other dialect shows its pins as its pin lines write them.
    const auto written = static_cast<size_t>(pin);
    if (written < state.pinNamesAsWritten.size() && !state.pinNamesAsWritten[written].empty())
      name = state.pinNamesAsWritten[written];
    const int length = static_cast<int>(name.size());
    if (side == 0) {
      doc.write(std::string(static_cast<size_t>(19 - length), ' ') + name + " ");
    } else {
      doc.write(" " + name + " ");
    }
    return;
  }
  doc.write(side == 0 ? "             unused " : " unused             ");
}

namespace {

// The equations read back from the product-term file; false (nothing written) when the
// file cannot be opened.
bool writeEquations(const CompileState& state, platform::File& doc) {
  platform::File terms;
  // The file the last compile wrote, also after a change of directory since.
  if (!terms.open(translate::productTermFilePath(state), platform::FileMode::ReadText)) return false;
  int width = 0;
  int outputs = 0;
  int lines = 0;
  // A header cut short leaves the fields it did not reach 0: those outputs get no equations.
  static_cast<void>(translate::readProductTermHeader(terms, width, outputs, lines));
  if (outputs > core::kMaxOutputs) outputs = core::kMaxOutputs;
  const long start = terms.tell();
  const int lastInput = state.device.entryCount < core::kTermPositions ? state.device.entryCount
                                                                            : core::kTermPositions - 1;
  char inputs[core::kTermPositions + 1];
  char outputChars[core::kMaxOutputs + 1];
  for (int j = 0; j < outputs; ++j) {
    const int magnitude = state.outputSignals[j];
    const int v = state.outputPolarity[j] == '0' ? -magnitude : magnitude;
    bool first = true;
    while (translate::readProductTermLine(terms, state, inputs, outputChars, outputs)) {
      if (static_cast<int>(std::strlen(outputChars)) <= j || outputChars[j] != '1') continue;
      if (first) {
        frontend::writeSignalName(state, v, doc);
        doc.write("\n   =\t");
        first = false;
      } else {
        doc.write("\n   |\t");
      }
      bool firstLiteral = true;
      const int stored = static_cast<int>(std::strlen(inputs));
      for (int k = 0; k <= lastInput && k < stored; ++k) {
        if (inputs[k] != '0' && inputs[k] != '1') continue;
        if (!firstLiteral) doc.write(" & ");
        frontend::writeSignalName(state, inputs[k] == '0' ? -k : k, doc);
        firstLiteral = false;
      }
    }
    doc.write(";\n\n");
    // Back to a position tell() gave in this open file: each output reads the terms again.
    static_cast<void>(terms.seek(start));
  }
  // Closing a file that was only read loses nothing.
  static_cast<void>(terms.close());
  return true;
}

// The whole document; false when the equations could not be read back (the rest is written).
bool writeDocument(const CompileState& state, platform::File& doc) {
  doc.printf("%s\n", kBanner);
  if (state.designTitle[0] != '\0') doc.printf("%.80s\n", state.designTitle);
  if (state.designName[0] != '\0') doc.printf("%.80s\n", state.designName);
  doc.printf("\n                              %s\n", state.device.name);
  doc.write("                    __________    __________ \n");
  doc.write("                    |         \\__/         | \n");
  doc.write("                    |                      | \n");
  const int pins = state.pinCount;
  for (int i = 1; i <= pins / 2; ++i) {
    writePinField(state, i, 0, doc);
    doc.printf("| %02d                %02d |", i, pins - i + 1);
    writePinField(state, pins - i + 1, 1, doc);
    doc.write("\n                    |                      | \n");
  }
  doc.write("                    |______________________| \n\n");
  if (state.buriedCount > 0) {
    doc.write("\n Buried pin declarations \n");
    for (int i = 1; i <= state.buriedCount; ++i) {
      doc.printf("\n Buried pin %02d ", i);
      writePinField(state, pins + i, 1, doc);
    }
  }
  doc.printf("\n\f\n%s\n", kBanner);
  if (state.designTitle[0] != '\0') doc.printf("%.80s\n", state.designTitle);
  if (state.designName[0] != '\0') doc.printf("%.80s\n\n", state.designName);
  doc.write("Equations translated to Sum of Products form\n\n");
  const bool equations = writeEquations(state, doc);
  doc.putc(26);
  // A failed flush shows in doc.failed(), which writeDocumentText returns.
  static_cast<void>(doc.flush());
  return equations;
}

}  // namespace

bool writeDocumentText(const CompileState& state, platform::File& doc, core::CompileView& view) {
  if (!writeDocument(state, doc)) {
    view.printAt(1, 1, " can't open press any key to continue ");
    view.waitForKey();
  }
  return !doc.failed();
}

std::optional<std::string> documentText(const CompileState& state) {
  platform::File doc;
  doc.openMemory(platform::FileMode::WriteBinary);  // line ends as written: LF
  if (!writeDocument(state, doc) || doc.failed()) return std::nullopt;
  return doc.contents();
}

}  // namespace document
