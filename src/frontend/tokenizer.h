#pragma once
// The PLD source reader: raw characters (upper-cased, lines counted), comments
// removed, tokens as 16-bit TokenCode values, and the raw-text readers of
// DEVICE / NAME / TITLE / SIGNATURE and PIN statements.

#include <cstdint>
#include <string>

#include "core/compile_state.h"

namespace frontend {

/// A token: 1..255 a signal number, operators and keywords 0x0100..0x2000 (below).
using TokenCode = int16_t;

/// Operator and keyword codes.
constexpr TokenCode Assign = 0x0100;
constexpr TokenCode EndOfStatement = 0x0200;
constexpr TokenCode And = 0x0300;
constexpr TokenCode Or = 0x0400;
constexpr TokenCode Not = 0x0500;
constexpr TokenCode EndOfFile = 0x0600;
constexpr TokenCode PinKeyword = 0x0700;
constexpr TokenCode OpenParen = 0x0800;
constexpr TokenCode NotOpenParen = 0x0900;
constexpr TokenCode CloseParen = 0x0A00;
constexpr TokenCode DeviceKeyword = 0x0B00;
constexpr TokenCode NameKeyword = 0x0C00;
constexpr TokenCode TitleKeyword = 0x0D00;
constexpr TokenCode SignatureKeyword = 0x0E00;
constexpr TokenCode Xor = 0x1000;
constexpr TokenCode ReduceKeyword = 0x2000;
constexpr TokenCode UndeclaredWord = static_cast<TokenCode>(0xFF00);
/// The code of a declared name whose number equals the code of an operator, a keyword or
/// the end of the file: like any name numbered above 255 it is no operand, and it stands
/// for no other token either.
constexpr TokenCode ReservedNumberName = 0x7FFF;

/// True for an operand code 1..255 (a PinCode).
inline bool isOperand(TokenCode code) { return code >= 1 && code <= 255; }

/// White space of the source: tab, line feed, vertical tab, form feed, carriage return, blank.
bool isWhiteSpace(int c);
/// One of the eight characters that are tokens by themselves: ! & ( ) ; = ^ |
bool isSpecialChar(int c);

/// Next character of sourceStream (or the one pushed back), upper-cased; counts lines;
/// at the end sets endOfSource and gives 255.
int readRawChar(core::CompileState& state);
/// Next character with comments removed.
int readChar(core::CompileState& state);
/// Pushes one character back (two deep); a line feed is taken off lineNumber.
void unreadChar(core::CompileState& state, int c);
/// Skips white space and comments.
void skipBlanks(core::CompileState& state);
/// Reads one token.
TokenCode nextToken(core::CompileState& state);
/// Reads a statement text into text (room for 81); returns the last position filled.
int readStatementText(core::CompileState& state, char* text);
/// Reads the number of a PIN statement and consumes the "=" after it.
int16_t readPinNumber(core::CompileState& state);
/// Reads the name of a PIN statement into the 16-character buffer.
void readPinName(core::CompileState& state, char* name);
/// Reports a message about the line being read (lineNumber); the message file gets
/// text, then " on line #N".
void reportOnLine(core::CompileState& state, std::string text, core::Severity severity = core::Severity::Error);
/// Reports a message the message file shows as reportOnLine does, standing at `at` with
/// the offending word (empty for none); repeats marks a message that only repeats the
/// fault of the one before it.
void reportAt(core::CompileState& state, std::string text, core::SourceLocation at, std::string word = {},
              bool repeats = false, core::Severity severity = core::Severity::Error);
/// Reports as reportOnLine does, standing at the last token read with its word.
void reportAtToken(core::CompileState& state, std::string text, core::Severity severity = core::Severity::Error);
/// The place of the next byte the reader gives.
core::SourceLocation readerLocation(const core::CompileState& state);
/// Longest word a message shows.
constexpr size_t kShownWordLength = 64;
/// Reports an error without words about the line being read (" on line #N" alone).
void reportLine(core::CompileState& state);
/// Reads the source once to its end before the passes begin; false, after writing
/// "\n Error reading source file NAME" to messageStream, when a read failed (an I/O
/// error, not the end). Rewinds the source for the first pass.
[[nodiscard]] bool readSourceThrough(core::CompileState& state);
/// True when a read of the source has failed since it was opened, which ended the pass
/// that met it early; writes the message of readSourceThrough.
bool sourceReadFailed(core::CompileState& state);
/// Rewinds the source for the next pass: first byte, lineNumber 1, endOfSource false,
/// nothing pushed back.
void rewindSource(core::CompileState& state);

}  // namespace frontend
