// The three passes of the syntax check: statement structure, declarations and the pin table,
// equations.

#include "frontend/syntax_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devicedb/device_database.h"
#include "frontend/expansion.h"
#include "frontend/tokenizer.h"
#include "core/signal_codes.h"

namespace frontend {
namespace {

/// Declarations the pin table takes; the last two slots hold GND and VCC.
constexpr int kMaxDeclarations = core::kPinTableSize - 2;

// Ties the text after the dot of a name to a device function and to the usage bit that records its
// appearance.
struct Suffix {
  const char* text;
  uint8_t functionCode;  // high byte of the signal word
  uint16_t usageBit;
};

constexpr Suffix kSuffixes[] = {
    {"OE", core::kFunctionOe, core::kUsageOe}, {"PR", core::kFunctionPr, core::kUsagePr},
    {"RS", core::kFunctionRs, core::kUsageRs}, {"CK", core::kFunctionCk, core::kUsageCk},
    {"LQ", core::kFunctionPr, core::kUsageLq}, {"DQ", core::kFunctionPr, core::kUsageDq},
    {"D", core::kFunctionD, core::kUsageD},    {"E", core::kFunctionE, core::kUsageE},
    {"S", core::kFunctionS, core::kUsageS},    {"R", core::kFunctionR, core::kUsageR},
    {"J", core::kFunctionJ, core::kUsageJ},    {"K", core::kFunctionK, core::kUsageK},
    {"Q", core::kFunctionQ, core::kUsageQ},
};

/// An error at a place of the source, with the offending word (or none).
void errorAt(core::CompileState& state, std::string message, core::SourceLocation at, std::string word, bool& error,
             bool repeats = false) {
  frontend::reportAt(state, std::move(message), at, std::move(word), repeats);
  error = true;
}

/// An error that has no place in the source (the message file still names the line).
void reportNowhere(core::CompileState& state, std::string message, bool& error) {
  reportAt(state, std::move(message), core::SourceLocation{});
  error = true;
}

/// Reads up to and including the next ";" (or to the end of the source).
void skipStatement(core::CompileState& state) {
  int c;
  do {
    c = readChar(state);
  } while (c != ';' && !state.endOfSource);
}

bool isKeyword(TokenCode t) {
  return t == PinKeyword || t == DeviceKeyword || t == NameKeyword || t == TitleKeyword || t == SignatureKeyword ||
         t == ReduceKeyword;
}

/// The shared part of lookupName and the duplicate test of pass 2.
int16_t lookup(core::CompileState& state, const char* word, bool markUsage) {
  const core::PinTable& table = state.pinTable;
  const int used = table.used < core::kPinTableSize ? table.used : core::kPinTableSize;
  for (int i = 0; i < used; ++i) {
    const core::PinEntry& entry = table.entries[i];
    int suffixAt = -1;
    bool same = true;
    for (int p = 0; p < core::kNameLength; ++p) {
      if (word[p] == '.' && entry.name[p] == ' ') {
        suffixAt = p;
        break;
      }
      if (word[p] != entry.name[p]) {
        same = false;
        break;
      }
    }
    if (!same) continue;

    core::PinEntry& marked = state.pinTable.entries[i];
    if (suffixAt < 0) {
      if (markUsage && state.usageMarking) marked.usage |= state.inEquation ? core::kUsedAsInput : core::kUsedAsOutput;
      return entry.number;
    }
    int end = suffixAt + 1;
    while (end < core::kNameLength && word[end] != ' ') ++end;
    const int length = end - suffixAt - 1;
    const Suffix* suffix = nullptr;
    for (const Suffix& s : kSuffixes) {
      if (static_cast<int>(std::strlen(s.text)) == length && std::memcmp(s.text, word + suffixAt + 1, length) == 0) {
        suffix = &s;
        break;
      }
    }
    if (suffix == nullptr) return 0;
    if (markUsage && state.usageMarking) marked.usage |= suffix->usageBit;
    const uint16_t signal = core::functionSignal(suffix->functionCode, entry.number);
    const int last = state.device.entryCount;
    for (int k = state.pinCount + state.buriedCount; k <= last && k < core::kEntrySlots; ++k) {
      if (k >= 1 && state.device.entry(k).signal == signal) return static_cast<int16_t>(k);
    }
    return 0;
  }
  return 0;
}

// ---- pass 1 -------------------------------------------------------------------------

/// The current token and the three before it, with the places where they end.
struct TokenWindow {
  TokenCode back[3] = {EndOfStatement, EndOfStatement, EndOfStatement};
  TokenCode current = EndOfStatement;
  core::SourceLocation backEnd[3];
  core::SourceLocation currentEnd;
  void push(TokenCode t, core::SourceLocation end) {
    back[2] = back[1];
    back[1] = back[0];
    back[0] = current;
    current = t;
    backEnd[2] = backEnd[1];
    backEnd[1] = backEnd[0];
    backEnd[0] = currentEnd;
    currentEnd = end;
  }
};

// The null result for other tokens also serves checkSeparators as its test for a keyword.
const char* missingSemicolonMessage(TokenCode t) {
  switch (t) {
    case DeviceKeyword:
      return "\n Missing ; Prior to Device statement";
    case NameKeyword:
      return "\n Missing ; Prior to Name statement";
    case TitleKeyword:
      return "\n Missing ; Prior to Title statement";
    case SignatureKeyword:
      return "\n Missing ; Prior to Signature statement";
    case ReduceKeyword:
      return "\n Missing ; Prior to Reduce statement";
    case PinKeyword:
      return "\n Missing ; Prior to Pin statement";
    default:
      return nullptr;
  }
}

bool checkSeparators(core::CompileState& state) {
  bool error = false;
  state.pinTable.used = 0;
  state.usageMarking = false;
  state.endOfSource = false;
  TokenWindow w;
  // A declaration that lacks its ";" swallows the next statement's first token: the
  // "Missing ;" that follows before the next ";" only repeats it. Every other missing
  // ";" is a fault of its own.
  bool gapReported = false;
  auto missing = [&](const char* message, core::SourceLocation at) {
    errorAt(state, message, at, {}, error, gapReported);
    gapReported = false;
  };
  for (;;) {
    w.push(nextToken(state), state.tokenEnd);
    const TokenCode t = w.current;
    if (t == EndOfStatement) gapReported = false;
    if (const char* message = missingSemicolonMessage(t)) {
      if (w.back[0] != EndOfStatement) missing(message, w.backEnd[0]);
      if (t != PinKeyword) continue;
      static constexpr TokenCode kDeclaration[4] = {UndeclaredWord, Assign, UndeclaredWord, EndOfStatement};
      bool reachedEnd = false;
      bool declarationReported = false;
      for (TokenCode expected : kDeclaration) {
        w.push(nextToken(state), state.tokenEnd);
        if (w.current != expected) {
          // A declaration that lacks its ";" stands where the ";" belongs; any other
          // fault at the token that came instead.
          if (expected == EndOfStatement)
            errorAt(state, "\n Invalid syntax in pin equation", w.backEnd[0], {}, error, declarationReported);
          else
            errorAt(state, "\n Invalid syntax in pin equation", state.tokenStart, state.tokenWord, error,
                    declarationReported);
          declarationReported = true;
        }
        if (w.current == EndOfFile) reachedEnd = true;
      }
      gapReported = w.current != EndOfStatement && declarationReported;
      if (reachedEnd) break;
    } else if (t == Assign) {
      const bool plain = w.back[1] == EndOfStatement;
      const bool negated = w.back[2] == EndOfStatement && w.back[1] == Not;
      // The ";" belongs after the token before the output's name (and its "!").
      if (!plain && !negated)
        missing("\n Missing ; Prior to assignment operator", w.back[1] == Not ? w.backEnd[2] : w.backEnd[1]);
    } else if (t == EndOfFile) {
      if (w.back[0] != EndOfStatement) missing("\n Unexpected EOF", w.backEnd[0]);
      break;
    }
  }
  return !error;
}

// ---- pass 2 -------------------------------------------------------------------------

/// Reads one PIN statement into the pin table; declared gets the place of its number.
void declarePin(core::CompileState& state, bool& error, std::vector<core::SourceLocation>& declared) {
  core::PinTable& table = state.pinTable;
  if (table.used >= kMaxDeclarations) {
    errorAt(state, "\n Too many pin and node declarations", state.tokenStart, state.tokenWord, error);
    skipStatement(state);
    return;
  }
  core::PinEntry& entry = table.entries[table.used];
  skipBlanks(state);
  const core::SourceLocation numberAt = readerLocation(state);
  entry.number = readPinNumber(state);
  declared.push_back(numberAt);
  skipBlanks(state);
  const core::SourceLocation nameAt = readerLocation(state);
  readPinName(state, entry.name);
  entry.usage = 0;
  std::string name(entry.name, core::kNameLength);
  name.erase(name.find_last_not_of(' ') + 1);
  // Anything but blanks between the name and its ";" is a second word, dropped; the
  // warning comes once for each character of it, as the message file has it, and stands
  // at the first.
  bool warned = false;
  for (;;) {
    const core::SourceLocation at = readerLocation(state);
    const int c = readChar(state);
    if (c == ';' || state.endOfSource) break;
    if (!isWhiteSpace(c)) {
      reportAt(state, "Warning pinname too long truncated to 16 characters", at, {}, warned,
                         core::Severity::Warning);
      warned = true;
    }
  }
  char word[core::kWordLength];
  std::memcpy(word, entry.name, core::kNameLength);
  std::memset(word + core::kNameLength, ' ', core::kWordLength - core::kNameLength);
  const bool nameTwice = lookup(state, word, false) != 0;
  if (nameTwice) errorAt(state, "\n Pin name used more than once", nameAt, name, error);
  const int number = std::abs(static_cast<int>(entry.number));
  bool numberReported = false;
  for (int i = 0; i < table.used; ++i) {
    if (std::abs(static_cast<int>(table.entries[i].number)) == number) {
      // The same declaration written twice is one fault: its number only repeats it.
      const bool sameDeclaration =
          nameTwice && std::memcmp(table.entries[i].name, entry.name, core::kNameLength) == 0;
      errorAt(state, "\n Pin number used more than once", numberAt, std::to_string(entry.number), error,
              numberReported || sameDeclaration);
      numberReported = true;
    }
  }
  ++table.used;
}

/// REDUCE: digits, optional blanks, then ";". True when the statement ended.
bool checkReduce(core::CompileState& state, bool& error) {
  skipBlanks(state);
  core::SourceLocation at = readerLocation(state);
  int c = readChar(state);
  while (c >= '0' && c <= '9' && !state.endOfSource) {
    at = readerLocation(state);
    c = readChar(state);
  }
  if (isWhiteSpace(c)) {
    skipBlanks(state);
    at = readerLocation(state);
    c = readChar(state);
  }
  if (c == ';') return true;
  errorAt(state, "\n Non numeric characters found in REDUCE statement", at, {}, error);
  return false;
}

/// Reads a statement text and terminates it; true when it ended with its ";".
bool readText(core::CompileState& state, char* text) {
  const int last = readStatementText(state, text);
  const bool ended = text[last] == ';';
  text[last] = '\0';
  return ended;
}

void appendPower(core::CompileState& state, const char* name, int number) {
  core::PinTable& table = state.pinTable;
  if (table.used >= core::kPinTableSize) return;  // cannot happen: declarations stop at 127
  const bool declared = findPinNumber(state, number) >= 0;
  core::PinEntry& entry = table.entries[table.used++];  // taken even when left empty
  if (declared) return;
  std::memset(entry.name, ' ', core::kNameLength);
  std::memcpy(entry.name, name, std::strlen(name));
  entry.number = static_cast<int16_t>(number);
  entry.usage = 0;
}

/// A declared number must name a signal of its own: a package pin, a buried node, a node
/// named by its own number or a single-fuse signal (the entries that writeSignalName names
/// by their own number). A number that indexes the entry of another pin's function (on the
/// 16V8, 25 is the register input of pin 16) would put the name's equation on that cell's
/// fuses, so it is refused. Numbers beyond the record stay as they are: the equation pass
/// reports them where they are used. Checked after the pass: DEVICE may come last.
void checkPinNumbers(core::CompileState& state, const int* declaredOnLine, const std::vector<core::SourceLocation>& places,
                     int declared, bool& error) {
  const int last = std::min(static_cast<int>(state.device.entryCount), core::kEntrySlots - 1);
  for (int i = 0; i < declared; ++i) {
    const int number = std::abs(static_cast<int>(state.pinTable.entries[i].number));
    if (number < 1 || number > last) continue;
    const core::SignalEntry& entry = state.device.entry(number);
    if (entry.pinNumber() == number || (entry.signal >> 12) == core::kOwnNodeNibble || entry.kind() == core::kKindSingleFuse)
      continue;
    core::Diagnostic d{core::Severity::Error, declaredOnLine[i], "\n Pin number names a function of another pin",
                       core::LineForm::OnLine};
    if (static_cast<size_t>(i) < places.size()) d.at = places[static_cast<size_t>(i)];
    d.word = std::to_string(state.pinTable.entries[i].number);
    state.diagnostics.report(std::move(d));
    error = true;
  }
}

bool readDeclarations(core::CompileState& state) {
  bool error = false;
  int declaredOnLine[core::kPinTableSize] = {};
  std::vector<core::SourceLocation> declaredAt;
  rewindSource(state);
  TokenCode previous = EndOfStatement;
  core::SourceLocation previousEnd;
  for (;;) {
    TokenCode t = nextToken(state);
    if (t == EndOfFile) {
      if (previous != EndOfStatement) errorAt(state, "\n Unexpected EOF", previousEnd, {}, error);
      break;
    }
    switch (t) {
      case PinKeyword:
        if (state.pinTable.used < kMaxDeclarations) declaredOnLine[state.pinTable.used] = state.lineNumber;
        declarePin(state, error, declaredAt);
        t = EndOfStatement;
        break;
      case DeviceKeyword: {
        skipBlanks(state);
        const core::SourceLocation nameAt = readerLocation(state);
        if (readText(state, state.deviceName)) t = EndOfStatement;
        core::NullView nullView;
        core::CompileView& view = state.view != nullptr ? *state.view : nullView;
        const size_t reportedBefore = state.diagnostics.count();
        state.deviceFound = devicedb::findDevice(state.deviceName, state.dataBaseSearch, state.device, state.pinCount,
                                                 state.buriedCount, view, state.diagnostics);
        // After a fault of the data base itself, "Can't find device" only repeats it.
        if (!state.deviceFound)
          errorAt(state, std::string("\n Can't find device ") + state.deviceName, nameAt, {}, error,
                   state.diagnostics.count() != reportedBefore);
        break;
      }
      case NameKeyword:
        readText(state, state.designName);
        t = EndOfStatement;
        break;
      case TitleKeyword:
        readText(state, state.designTitle);
        t = EndOfStatement;
        break;
      case SignatureKeyword:
        readText(state, state.signatureText);
        t = EndOfStatement;
        break;
      case ReduceKeyword:
        if (checkReduce(state, error)) t = EndOfStatement;
        break;
      default:
        break;
    }
    previous = t;
    previousEnd = state.tokenEnd;
  }
  if (error) return false;
  if (!state.deviceFound) {
    reportNowhere(state, "\n Device not defined", error);
    return false;
  }
  checkPinNumbers(state, declaredOnLine, declaredAt, state.pinTable.used, error);
  if (error) return false;
  appendPower(state, "GND", state.pinCount / 2);
  appendPower(state, "VCC", state.pinCount);
  return true;
}

// ---- pass 3 -------------------------------------------------------------------------

bool isOperandCell(int16_t cell) { return (cell >= 1 && cell <= 255) || (cell <= -1 && cell >= -255); }

bool isConstant(const core::CompileState& state, int16_t cell) {
  return core::isConstantColumn(state.device.entry(cell).column);
}

/// The steps of the equation check; each puts the message of a fault it finds into message
/// and the cell it stands at into fault.faultCell.

/// Marks cell i as the place of the fault.
bool faultAt(ExpressionFault& fault, int i) {
  const size_t k = static_cast<size_t>(i);
  if (k < fault.places.size()) {
    fault.at = fault.places[k];
    fault.word = fault.words[k];
  }
  return false;
}

/// Step 1: reads the right-hand side into the token buffer, the place of each cell's
/// token (of its "!" for a negated operand) into fault.places.
bool readRightHandSide(core::CompileState& state, int& depth, std::string& message, ExpressionFault& fault) {
  int16_t* cells = state.tokens();
  cells[0] = Assign;
  depth = 0;
  int n = 0;
  std::vector<core::SourceLocation>& places = fault.places;
  std::vector<std::string>& words = fault.words;
  places.assign(1, core::SourceLocation{});
  words.assign(1, std::string());
  for (;;) {
    ++n;
    if (n >= core::kTokenCells) return false;
    const TokenCode t = nextToken(state);
    cells[n] = t;
    places.resize(static_cast<size_t>(n) + 1);
    words.resize(static_cast<size_t>(n) + 1);
    places[static_cast<size_t>(n)] = state.tokenStart;
    words[static_cast<size_t>(n)] = state.tokenWord;
    if (t == Or || t == And || t == Xor || t == Not) continue;
    if (t == OpenParen) {
      ++depth;
      if (cells[n - 1] == Not) {
        cells[--n] = NotOpenParen;
        places.pop_back();
        words.pop_back();
      }
      continue;
    }
    if (t == CloseParen) {
      --depth;
      continue;
    }
    if (t == EndOfStatement) return true;
    // An operator of another language ("#", "*") is an undeclared word: it is quoted.
    if (t == UndeclaredWord) {
      message += "\n Invalid operator or pin name";
      return faultAt(fault, n);
    }
    if (t == Assign) {
      message += "\n Unexpected Assignment operator";
      return faultAt(fault, n);
    }
    if (t == EndOfFile) {
      message += "\n Unexpected EOF";
      fault.at = state.tokenStart;
      return false;
    }
    if (isOperand(t)) {
      if (cells[n - 1] == Not) {
        --n;
        cells[n] = static_cast<int16_t>(-t);
        const std::string word = "!" + words.back();
        places.pop_back();
        words.pop_back();
        words.back() = word;
      }
      continue;
    }
    return faultAt(fault, n);  // a keyword, or a name declared with a number above 255
  }
}


/// Step 2: balance of parentheses, stray "!", constants among other operands.
bool checkConstants(core::CompileState& state, int depth, std::string& message, ExpressionFault& fault) {
  if (depth != 0) {
    message += "\n Unequal number of parenthesis";
    // At the first parenthesis left open, or at the first one too many.
    std::vector<int> opened;
    int at = -1;
    for (int i = 1; state.tokens()[i] != EndOfStatement; ++i) {
      const int16_t cell = state.tokens()[i];
      if (cell == OpenParen || cell == NotOpenParen) opened.push_back(i);
      if (cell == CloseParen) {
        if (opened.empty() && at < 0) at = i;
        if (!opened.empty()) opened.pop_back();
      }
    }
    if (at < 0 && !opened.empty()) at = opened.front();
    return at < 0 ? false : faultAt(fault, at);
  }
  int operands = 0;
  int constantAt = -1;
  for (int i = 0; state.tokens()[i] != EndOfStatement; ++i) {
    const int16_t cell = state.tokens()[i];
    if (cell == Not) {
      message += "\nUnexpected !";
      return faultAt(fault, i);
    }
    if (isOperandCell(cell)) {
      ++operands;
      if (isConstant(state, cell)) constantAt = i;
    }
  }
  if (constantAt >= 0 && operands > 1) {
    message += "\n Expression with ";
    message += signalNameText(state, state.tokens()[constantAt]);
    message += " and other pins is not valid";
    return faultAt(fault, constantAt);
  }
  return true;
}

/// Step 3: a single-fuse output takes one constant.
bool checkSingleFuse(core::CompileState& state, std::string& message, ExpressionFault& fault) {
  int operands = 0;
  for (int i = 1; state.tokens()[i] != EndOfStatement; ++i) {
    const int16_t cell = state.tokens()[i];
    if (!isOperandCell(cell)) continue;
    if (!isConstant(state, cell)) {
      message += "\n";
      message += signalNameText(state, cell);
      message += " cannot be assigned to a single fuse";
      return faultAt(fault, i);
    }
    ++operands;
    if (operands > 1) {
      message += "\n Single fuse can only be assigned VCC or GND";
      return faultAt(fault, i);
    }
  }
  return true;
}

bool checkInput(core::CompileState& state, int i, std::string& message, ExpressionFault& fault) {
  const int16_t cell = state.tokens()[i];
  if (state.device.entry(cell).column != core::kColumnNone) return true;
  message += "\n";
  message += signalNameText(state, cell);
  message += " Is not a valid input for this device";
  return faultAt(fault, i);
}

/// Step 4: operands and operators alternate; parentheses in their places.
bool checkOrder(core::CompileState& state, std::string& message, ExpressionFault& fault) {
  const int16_t* cells = state.tokens();
  bool operandExpected = true;
  int i = 1;
  auto fail = [&](const char* text) {
    message += text;
    return faultAt(fault, i);
  };
  for (;;) {
    const int16_t cell = cells[i];
    if (cell == EndOfStatement) {
      if (operandExpected) return fail("\nPin name expected befor equation end");
      return true;
    }
    if (cell == And || cell == Or) {
      if (operandExpected) return fail("\nPin name expected befor operator");
      ++i;
      operandExpected = true;
    } else if (cell == OpenParen || cell == NotOpenParen) {
      if (!operandExpected) return fail("\nMissing operator");
      while (cells[i] == OpenParen || cells[i] == NotOpenParen) ++i;
      if (!isOperandCell(cells[i])) return fail("\nPin name expected");
      if (!checkInput(state, i, message, fault)) return false;
      ++i;
      operandExpected = false;
    } else if (cell == CloseParen) {
      if (operandExpected) return fail("\nRight Paren found where PIN name expected");
      while (cells[i] == CloseParen) ++i;
      if (cells[i] != And && cells[i] != Or && cells[i] != EndOfStatement)
        return fail("\nOperator expected following right paren");
    } else {
      if (!operandExpected) return fail("\nOperator expected befor PIN name");
      if (!isOperandCell(cell)) return fail("\nInternal error");
      if (!checkInput(state, i, message, fault)) return false;
      ++i;
      operandExpected = false;
    }
  }
}

/// Checks one equation; output is the token before its "=", outputAt and outputWord its
/// place and word.
void checkEquation(core::CompileState& state, TokenCode output, core::SourceLocation outputAt, const std::string& outputWord,
                   bool& error) {
  state.inEquation = true;
  bool singleFuse = false;
  if (!isOperand(output)) {
    errorAt(state, "\n Invalid assignment statement or assignment to undefined pin", outputAt, outputWord, error);
  } else {
    const core::SignalEntry& e = state.device.entry(output);
    const bool fuse = e.kind() == core::kKindSingleFuse;
    if (e.rowsLeft != 0 || fuse) {
      singleFuse = fuse;
    } else {
      errorAt(state, "\n Assignment not to output pin", outputAt, outputWord, error);
    }
  }
  std::string message;
  ExpressionFault fault;
  if (!checkExpression(state, singleFuse, message, &fault)) {
    errorAt(state, message + " in equation", fault.at.value_or(readerLocation(state)), fault.word, error);
  }
  state.inEquation = false;
}

// ---- signal names -------------------------------------------------------------------

const char* suffixText(uint16_t signal) {
  // Reverses the function codes of the suffix table: 0xA113 has group 2 and function 1, giving
  // ".OE", and 0x9113 has group 1, giving ".D". Code 0xA2 comes back as ".PR", even where the
  // source said LQ or DQ.
  const int group = (signal >> 12) & 3;
  const int function = (signal >> 8) & 15;
  static constexpr const char* kGroup0[] = {".Q"};
  static constexpr const char* kGroup1[] = {".D", ".E", ".S", ".R", ".J", ".K"};
  static constexpr const char* kGroup2[] = {".OE", ".PR", ".RS", ".CK"};
  if (function < 1) return "";
  if (group == 0 && function <= 1) return kGroup0[function - 1];
  if (group == 1 && function <= 6) return kGroup1[function - 1];
  if (group == 2 && function <= 4) return kGroup2[function - 1];
  return "";
}

/// Appends the sign prefix and the declared name of pin p; nothing when p is undeclared.
void appendPinName(const core::CompileState& state, int p, bool negative, std::string& text) {
  for (const core::PinEntry& entry : state.pinTable.entries) {
    if (entry.number != p) continue;
    text += negative ? '!' : ' ';
    for (int i = 0; i < core::kNameLength && entry.name[i] != ' ' && entry.name[i] != '\0'; ++i) text += entry.name[i];
    return;
  }
}

/// The name of a signal; false when |signal| is beyond the device's entries.
bool nameOf(const core::CompileState& state, int signal, std::string& text) {
  const int k = signal < 0 ? -signal : signal;
  if (k > state.device.entryCount) return false;
  const core::SignalEntry& e = state.device.entry(k);
  const uint16_t w = e.signal;
  if ((w >> 12) == core::kOwnNodeNibble || e.kind() == core::kKindSingleFuse) {
    appendPinName(state, k, signal < 0, text);
    return true;
  }
  appendPinName(state, w & 0xFF, signal < 0, text);
  if (w & core::kFunctionSignalBit) {
    std::string suffix = suffixText(w);
    for (const auto& [ours, asWritten] : state.suffixesAsWritten)
      if (suffix == ours) suffix = asWritten;
    text += suffix;
  }
  return true;
}

}  // namespace

bool checkDeclarations(core::CompileState& state) {
  rewindSource(state);
  prepareDeclarations(state);
  if (!checkSeparators(state)) return false;
  return readDeclarations(state);
}

bool checkEquations(core::CompileState& state) {
  if (!expandDesign(state)) return false;
  bool error = false;
  rewindSource(state);
  state.usageMarking = true;
  TokenCode previous = EndOfStatement;
  core::SourceLocation previousAt;
  std::string previousWord;
  for (;;) {
    TokenCode t = nextToken(state);
    if (t == EndOfFile) break;
    if (isKeyword(t)) {
      skipStatement(state);
      t = EndOfStatement;
    } else if (t == Assign) {
      checkEquation(state, previous, previousAt, previousWord, error);
      t = EndOfStatement;
    }
    previous = t;
    previousAt = state.tokenStart;
    previousWord = state.tokenWord;
  }
  state.endOfSource = false;
  state.usageMarking = false;
  state.inEquation = false;
  return !error;
}

bool checkExpression(core::CompileState& state, bool singleFuse, std::string& message, ExpressionFault* fault) {
  ExpressionFault ignored;
  ExpressionFault& f = fault != nullptr ? *fault : ignored;
  f = ExpressionFault{};
  int depth = 0;
  if (!readRightHandSide(state, depth, message, f)) return false;
  if (!checkConstants(state, depth, message, f)) return false;
  if (singleFuse && !checkSingleFuse(state, message, f)) return false;
  return checkOrder(state, message, f);
}

int16_t lookupName(core::CompileState& state, const char* word) { return lookup(state, word, true); }

int findPinNumber(const core::CompileState& state, int n) {
  const int used = state.pinTable.used < core::kPinTableSize ? state.pinTable.used : core::kPinTableSize;
  for (int i = 0; i < used; ++i) {
    if (state.pinTable.entries[i].number == n) return i;
  }
  return -1;
}

void resetCompile(core::CompileState& state) {
  state.deviceFound = false;
  state.lineNumber = 1;
  state.endOfSource = false;
  state.pushedBack = -1;
  state.pushedBackBelow = -1;
  state.sourceOffset = state.lineStartOffset = state.previousLineStartOffset = 0;
  state.designTitle[0] = '\0';
  state.designName[0] = '\0';
  state.deviceName[0] = '\0';
  state.signatureText[0] = '\0';
  state.writtenSource.clear();
  for (core::PinEntry& entry : state.pinTable.entries) entry = core::PinEntry{};
  state.pinTable.used = 0;
  state.usageMarking = false;
  state.inEquation = false;
}

int writeSignalName(const core::CompileState& state, int signal, platform::File& stream) {
  std::string text;
  if (!nameOf(state, signal, text)) return 0;
  stream.write(text);
  return 1;
}

int showSignalName(const core::CompileState& state, int signal, core::CompileView& view) {
  std::string text;
  if (!nameOf(state, signal, text)) return 0;
  view.printAtCursor(text + "          ");
  return 1;
}

std::string signalNameText(const core::CompileState& state, int signal) {
  std::string text;
  nameOf(state, signal, text);
  return text;
}

}  // namespace frontend
