// Tests of the source reader and tokenizer.

#include "frontend/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/syntax_fixture.h"

namespace frontend {
namespace {

using support::TestCompile;

// Appends straight to the pin table with no check for a full table or a name already there. The
// name is blank-padded and cut at kNameLength, so the 20-letter ABCDEFGHIJKLMNOPQRST is stored as
// ABCDEFGHIJKLMNOP. Names must be given in capitals, because the reader upper-cases the source
// before lookup.
void declare(core::CompileState& state, const char* name, int16_t number) {
  core::PinEntry& e = state.pinTable.entries[state.pinTable.used++];
  std::memset(e.name, ' ', core::kNameLength);
  std::memcpy(e.name, name, std::min<size_t>(std::strlen(name), core::kNameLength));
  e.number = number;
}

std::vector<TokenCode> tokensOf(core::CompileState& state) {
  std::vector<TokenCode> out;
  // The bound keeps a tokenizer that never reaches EndOfFile from hanging the test: the list stops
  // at 100 tokens and the comparison fails instead.
  for (int i = 0; i < 100; ++i) {
    const TokenCode t = nextToken(state);
    out.push_back(t);
    if (t == EndOfFile) break;
  }
  return out;
}

std::vector<TokenCode> tokensOf(const std::string& source) {
  TestCompile c(source);
  declare(*c.state, "A", 2);
  declare(*c.state, "AB", 3);
  // Names with "/" show that it belongs to the word unless "*" follows it.
  declare(*c.state, "A/B", 4);
  declare(*c.state, "ABCDEFGHIJKLMNOPQRST", 5);
  // A byte above 127 must come through push-back and lookup unchanged.
  declare(*c.state, "\x80X", 6);
  declare(*c.state, "/B", 7);
  return tokensOf(*c.state);
}

TEST(Tokenizer, TokensOfSources) {
  const TokenCode U = UndeclaredWord;
  const struct {
    const char* source;
    std::vector<TokenCode> tokens;
  } cases[] = {
      {"pin 2 = a;\n", {PinKeyword, U, Assign, 2, EndOfStatement, EndOfFile}},
      {"NODE BURIED DEVICE NAME TITLE SIGNATURE REDUCE PINS PI\n",
       {PinKeyword, PinKeyword, DeviceKeyword, NameKeyword, TitleKeyword, SignatureKeyword, ReduceKeyword, U, U,
        EndOfFile}},
      {"=;&|!()^\n", {Assign, EndOfStatement, And, Or, Not, OpenParen, CloseParen, Xor, EndOfFile}},
      {"/* one *//* two */ PIN\n", {PinKeyword, EndOfFile}},
      {"/* x **/ NODE\n", {PinKeyword, EndOfFile}},
      {"/*/ NODE */ A;", {2, EndOfStatement, EndOfFile}},
      {"A /* never closed\n PIN ;\n", {2, EndOfFile}},
      {"A/B A/*c*/B AB;", {4, 3, 3, EndOfStatement, EndOfFile}},
      {" /B;=/B", {7, EndOfStatement, Assign, EndOfFile}},  // a word may begin with "/"
      {"A&!AB;", {2, And, Not, 3, EndOfStatement, EndOfFile}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY ABCDEFGHIJKLMNOPQRST;", {5, 5, EndOfStatement, EndOfFile}},
      {"\x80X;", {6, EndOfStatement, EndOfFile}},
      {"a\r\nb\x1a A;", {2, EndOfFile}},
      {"A", {EndOfFile}},  // a word that runs into the end of the file is lost
      {"", {EndOfFile}},
      {";", {EndOfStatement, EndOfFile}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokensOf(c.source), c.tokens) << c.source;
}

TEST(Tokenizer, EndOfFileRepeatsAndLineNumbersCountEachLineOnce) {
  TestCompile c("A\nB\n\nC");
  core::CompileState& s = *c.state;
  declare(s, "A", 2);
  EXPECT_EQ(nextToken(s), 2);
  EXPECT_EQ(s.lineNumber, 1);  // the line feed after A is pushed back, not counted
  EXPECT_EQ(nextToken(s), UndeclaredWord);
  EXPECT_EQ(s.lineNumber, 2);
  EXPECT_EQ(nextToken(s), EndOfFile);
  // The two line feeds after B take the count from 2 to 4, and C then meets the end of the source.
  EXPECT_EQ(s.lineNumber, 4);
  EXPECT_EQ(nextToken(s), EndOfFile);
  EXPECT_EQ(readChar(s), 255);
  EXPECT_TRUE(s.endOfSource);
  reportLine(s);
  // reportLine passes an empty text, so only the line suffix is written.
  EXPECT_EQ(c.messages(), " on line #4");
}

// Reading PIN leaves the end character 255 pushed back. Unless rewindSource clears it, the next
// pass would get 255 before the P.
TEST(Tokenizer, RewindDropsThePushedBackCharacter) {
  TestCompile c("PIN");
  core::CompileState& s = *c.state;
  EXPECT_EQ(nextToken(s), EndOfFile);
  rewindSource(s);
  EXPECT_EQ(s.lineNumber, 1);
  EXPECT_FALSE(s.endOfSource);
  EXPECT_EQ(readChar(s), 'P');
}

std::string statementText(const std::string& source, std::string* rest = nullptr) {
  TestCompile c(source);
  char text[core::kStatementTextLength + 1];
  const int last = readStatementText(*c.state, text);
  EXPECT_LE(last, core::kStatementTextLength);
  // Overwrites the ";" or the last character read, which readStatementText stores at the position
  // it returns. With 80 characters of text that is index 80, the last one in the buffer.
  text[last] = '\0';
  if (rest != nullptr) {
    rest->clear();
    // 255 marks the end here, so a source passed with rest must not hold that byte itself.
    for (int ch; (ch = readChar(*c.state)) != 255;) *rest += static_cast<char>(ch);
  }
  return text;
}

TEST(Tokenizer, EachTokenKnowsWhereItStartsAndEnds) {
  // Columns count bytes from 1, a tab as one; comments, "/" that opens none and line
  // ends pushed back in between leave the places right.
  struct Case {
    const char* source;
    int line, column, endColumn;  // of the second token
    const char* word;
  } cases[] = {
      {"A B", 1, 3, 4, "B"},
      {"A\tBC", 1, 3, 5, "BC"},
      {"A /* x\n y */ \t;", 2, 8, 9, ""},
      {"A\r\n  /B;", 2, 3, 5, "/B"},
      {"A\n\n\n   !x", 4, 4, 5, ""},
      {"/*\n*/A&", 2, 4, 5, ""},
  };
  for (const Case& c : cases) {
    TestCompile t(c.source);
    // The first token is read only to move past it; the second call overwrites tokenStart,
    // tokenEnd and tokenWord.
    nextToken(*t.state);
    nextToken(*t.state);
    EXPECT_EQ(t.state->tokenStart, (core::SourceLocation{c.line, c.column})) << c.source;
    EXPECT_EQ(t.state->tokenEnd, (core::SourceLocation{c.line, c.endColumn})) << c.source;
    // Operators leave the word empty, since nextToken clears it and fills it only for words.
    EXPECT_EQ(t.state->tokenWord, c.word) << c.source;
  }
}

TEST(Tokenizer, StatementTexts) {
  EXPECT_EQ(statementText("  My design ;"), "MY DESIGN ");
  // Only leading white space is dropped. The blanks on both sides of the comment stay, as does the
  // line feed.
  EXPECT_EQ(statementText("a /* c */ b\nc;"), "A  B\nC");
  std::string rest;
  const std::string eighty(80, 'X');
  EXPECT_EQ(statementText(eighty + ";PIN", &rest), eighty);
  EXPECT_EQ(rest, "PIN");
  // The 81st Y ends the copy, and the rest is skipped through the ";", so reading resumes at the
  // blank before PIN.
  EXPECT_EQ(statementText(std::string(100, 'y') + "; PIN", &rest), std::string(80, 'Y'));
  EXPECT_EQ(rest, " PIN");
  EXPECT_EQ(statementText(std::string(200, 'z')), std::string(80, 'Z'));  // no ";" at all
  EXPECT_EQ(statementText(" /OE;"), "/OE");
}

// Digits are read up to the first other character, then everything through "=" is skipped: 1X
// gives 1 and X gives 0. The number wraps at 16 bits, so 65537 gives 1.
TEST(Tokenizer, PinNumbersAndNames) {
  const struct {
    const char* source;
    int16_t number;
    const char* name;  // 16 characters
    int next;          // the character read after the name
  } cases[] = {
      {" 2 = a;", 2, "A               ", ';'},
      {"1X = B C;", 1, "B               ", 'C'},
      {"X = B;", 0, "B               ", ';'},
      {"65537 = B;", 1, "B               ", ';'},
      {"3=ABCDEFGHIJKLMNOPQRST;", 3, "ABCDEFGHIJKLMNOP", ';'},
      {"4 = /* c */ N/*x*/M\n;", 4, "NM              ", ';'},
      {"5 = /CS;", 5, "/CS             ", ';'},
  };
  for (const auto& c : cases) {
    TestCompile t(c.source);
    // Must come before readPinName, which expects the "=" to be consumed already.
    EXPECT_EQ(readPinNumber(*t.state), c.number) << c.source;
    char name[core::kNameLength];
    readPinName(*t.state, name);
    // The name is blank-padded with no terminating zero, so the length is passed explicitly.
    EXPECT_EQ(std::string(name, core::kNameLength), c.name) << c.source;
    skipBlanks(*t.state);
    EXPECT_EQ(readChar(*t.state), c.next) << c.source;
  }
}

}  // namespace
}  // namespace frontend
