// The PLD source reader and tokenizer: characters, comments, words, numbers and operators.

#include "frontend/tokenizer.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "frontend/syntax_check.h"

namespace frontend {
namespace {

constexpr int kEndChar = 255;

bool isSpecial(int c) {
  switch (c) {
    case '!':
    case '&':
    case '(':
    case ')':
    case ';':
    case '=':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

TokenCode specialCode(int c) {
  switch (c) {
    case '=':
      return Assign;
    case ';':
      return EndOfStatement;
    case '&':
      return And;
    case '|':
      return Or;
    case '!':
      return Not;
    case '(':
      return OpenParen;
    case ')':
      return CloseParen;
    default:
      return Xor;
  }
}

TokenCode keywordCode(const char* word, int length) {
  struct Keyword {
    const char* text;
    TokenCode code;
  };
  static constexpr Keyword kKeywords[] = {
      {"PIN", PinKeyword},         {"NODE", PinKeyword},           {"BURIED", PinKeyword},
      {"NAME", NameKeyword},       {"TITLE", TitleKeyword},        {"DEVICE", DeviceKeyword},
      {"SIGNATURE", SignatureKeyword}, {"REDUCE", ReduceKeyword},
  };
  for (const Keyword& k : kKeywords) {
    if (static_cast<int>(std::strlen(k.text)) == length && std::memcmp(k.text, word, length) == 0) return k.code;
  }
  return UndeclaredWord;
}

/// True when a declared number would read as an operator, a keyword or the end of the file.
bool isTokenValue(int16_t number) {
  switch (number) {
    case Assign:
    case EndOfStatement:
    case And:
    case Or:
    case Not:
    case EndOfFile:
    case PinKeyword:
    case OpenParen:
    case NotOpenParen:
    case CloseParen:
    case DeviceKeyword:
    case NameKeyword:
    case TitleKeyword:
    case SignatureKeyword:
    case Xor:
    case ReduceKeyword:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isWhiteSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

bool isSpecialChar(int c) { return isSpecial(c); }

int readRawChar(core::CompileState& state) {
  int c;
  if (state.pushedBack >= 0) {
    c = state.pushedBack;
    state.pushedBack = state.pushedBackBelow;
    state.pushedBackBelow = -1;
  } else {
    c = state.sourceStream.getc();
    if (c < 0) {
      state.endOfSource = true;
      return kEndChar;
    }
  }
  if (c != kEndChar || !state.endOfSource) ++state.sourceOffset;
  // Counted in unsigned arithmetic: a source of more than INT_MAX lines wraps, never overflows.
  if (c == '\n') {
    state.lineNumber = static_cast<int>(static_cast<unsigned>(state.lineNumber) + 1u);
    state.previousLineStartOffset = state.lineStartOffset;
    state.lineStartOffset = state.sourceOffset;
  }
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c;
}

int readChar(core::CompileState& state) {
  for (;;) {
    const int c = readRawChar(state);
    if (c != '/') return c;
    const int d = readRawChar(state);
    if (d != '*') {
      unreadChar(state, d);
      return '/';
    }
    // Inside a comment: up to the first "*/" or the end of the source.
    int previous = 0;
    for (;;) {
      const int e = readRawChar(state);
      if (state.endOfSource) return kEndChar;
      if (previous == '*' && e == '/') break;
      previous = e;
    }
  }
}

// Two characters deep: when readChar has looked past a "/" that opens no comment, the
// caller may still push that "/" back in front of the character it looked at ("/CS").
void unreadChar(core::CompileState& state, int c) {
  state.pushedBackBelow = state.pushedBack;
  state.pushedBack = c & 0xFF;
  // The end of the source was never counted as a byte read.
  if (c == kEndChar && state.endOfSource) return;
  --state.sourceOffset;
  if (c == '\n') {
    state.lineNumber = static_cast<int>(static_cast<unsigned>(state.lineNumber) - 1u);
    state.lineStartOffset = state.previousLineStartOffset;
  }
}

core::SourceLocation readerLocation(const core::CompileState& state) {
  const long long column = state.sourceOffset - state.lineStartOffset + 1;
  return {state.lineNumber, column > 0 && column <= INT_MAX ? static_cast<int>(column) : 0};
}

void skipBlanks(core::CompileState& state) {
  int c;
  do {
    c = readChar(state);
  } while (isWhiteSpace(c));
  unreadChar(state, c);
}

TokenCode nextToken(core::CompileState& state) {
  TokenCode code = UndeclaredWord;
  skipBlanks(state);
  state.tokenStart = readerLocation(state);
  state.tokenWord.clear();
  int c = readChar(state);
  if (isSpecial(c)) {
    state.tokenEnd = readerLocation(state);
    if (state.endOfSource && c != ';') return EndOfFile;
    return specialCode(c);
  }
  char word[core::kWordLength];
  int length = 0;
  while (!isWhiteSpace(c) && !isSpecial(c) && !state.endOfSource) {
    if (length < core::kWordLength) word[length++] = static_cast<char>(c);
    // The word as the message shows it: bounded, a long word is cut there.
    if (state.tokenWord.size() < kShownWordLength) state.tokenWord += static_cast<char>(c);
    c = readChar(state);
  }
  unreadChar(state, c);
  state.tokenEnd = readerLocation(state);
  code = keywordCode(word, length);
  // A word that runs into the end of the file is lost with it.
  if (state.endOfSource) return EndOfFile;
  if (code == UndeclaredWord) {
    std::memset(word + length, ' ', core::kWordLength - length);
    const int16_t found = lookupName(state, word);
    // A name numbered like a token must not act as that token ("PIN 512 = X;" would
    // otherwise end statements at every X).
    if (found != 0) code = isTokenValue(found) ? ReservedNumberName : found;
  }
  return code;
}

int readStatementText(core::CompileState& state, char* text) {
  skipBlanks(state);
  int position = 0;
  for (;;) {
    const int c = readChar(state);
    text[position] = static_cast<char>(c);
    if (c == ';' || state.endOfSource) break;
    if (position == core::kStatementTextLength) {
      // Too long: the rest of the statement is skipped.
      int d;
      do {
        d = readChar(state);
      } while (d != ';' && !state.endOfSource);
      break;
    }
    ++position;
  }
  return position;
}

int16_t readPinNumber(core::CompileState& state) {
  skipBlanks(state);
  uint16_t n = 0;
  int c = readChar(state);
  while (c >= '0' && c <= '9' && !state.endOfSource) {
    n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(c - '0'));
    c = readChar(state);
  }
  while (c != '=' && !state.endOfSource) c = readChar(state);
  return static_cast<int16_t>(n);
}

void readPinName(core::CompileState& state, char* name) {
  skipBlanks(state);
  int c = readChar(state);
  int length = 0;
  while (!isWhiteSpace(c) && !isSpecial(c) && !state.endOfSource) {
    if (length < core::kNameLength) name[length++] = static_cast<char>(c);
    c = readChar(state);
  }
  std::memset(name + length, ' ', core::kNameLength - length);
  if (isSpecial(c)) unreadChar(state, c);
}

void reportOnLine(core::CompileState& state, std::string text, core::Severity severity) {
  state.diagnostics.report({severity, state.lineNumber, std::move(text), core::LineForm::OnLine});
}

void reportAt(core::CompileState& state, std::string text, core::SourceLocation at, std::string word, bool repeats,
              core::Severity severity) {
  core::Diagnostic d{severity, state.lineNumber, std::move(text), core::LineForm::OnLine};
  d.at = at;
  d.word = std::move(word);
  d.repeats = repeats;
  state.diagnostics.report(std::move(d));
}

void reportAtToken(core::CompileState& state, std::string text, core::Severity severity) {
  reportAt(state, std::move(text), state.tokenStart, state.tokenWord, false, severity);
}

void reportLine(core::CompileState& state) { reportOnLine(state, {}); }

bool sourceReadFailed(core::CompileState& state) {
  if (!state.sourceStream.readFailed()) return false;
  std::string name(state.sourceFileName);
  name.erase(name.find_last_not_of(' ') + 1);
  state.diagnostics.error("\n Error reading source file " + name);
  return true;
}

bool readSourceThrough(core::CompileState& state) {
  while (state.sourceStream.getc() >= 0) {
  }
  if (sourceReadFailed(state)) return false;
  rewindSource(state);
  return true;
}

void rewindSource(core::CompileState& state) {
  // Fails only for a stream that is not open, which reads as ended: nothing to report here.
  static_cast<void>(state.sourceStream.rewind());
  state.lineNumber = 1;
  state.endOfSource = false;
  state.pushedBack = -1;
  state.pushedBackBelow = -1;
  state.sourceOffset = state.lineStartOffset = state.previousLineStartOffset = 0;
}

}  // namespace frontend
