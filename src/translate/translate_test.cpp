// Tests of the translation and the product-term file.

#include "translate/translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/compile_fixture.h"
#include "frontend/tokenizer.h"

namespace translate {
namespace {

using core::CompileState;

// Single-letter names A..Z stand for signal numbers 2..27.
int signalOf(char letter) { return letter - 'A' + 2; }

// Fills the equation token buffer the way the translation reads a right-hand side:
// "!" folded into the literal or the group after it.
void fillCells(CompileState& state, const std::string& rhs) {
  int i = 0;
  // Cell 0 must hold Assign and the right-hand side starts at cell 1, as translateBuffer requires;
  // the pre-increment of i below keeps cell 0 untouched.
  state.tokens()[0] = frontend::Assign;
  // A "!" takes no cell of its own: it is remembered here, survives blanks, and is used up by the
  // next character that stores a cell. "!A" becomes the single cell -2, "!(" the single cell
  // NotOpenParen.
  bool negate = false;
  for (const char c : rhs) {
    int16_t code = 0;
    if (c == ' ') continue;
    if (c == '!') {
      negate = true;
      continue;
    }
    if (c == '&') code = frontend::And;
    if (c == '|') code = frontend::Or;
    if (c == ')') code = frontend::CloseParen;
    if (c == '(') code = negate ? frontend::NotOpenParen : frontend::OpenParen;
    if (std::isupper(static_cast<unsigned char>(c))) code = static_cast<int16_t>(negate ? -signalOf(c) : signalOf(c));
    negate = false;
    state.tokens()[++i] = code;
  }
  state.tokens()[++i] = frontend::EndOfStatement;
}

// A term as its literals, e.g. "A !B".
std::string describe(const core::ProductTerm& term) {
  std::string text;
  // The index into cube is the signal number, so this undoes signalOf: position 2 prints as A,
  // position 3 as B. '-' marks a signal the term does not use, '0' one it uses complemented.
  for (int s = 1; s < core::kTermPositions; ++s) {
    if (term.cube[s] == '-') continue;
    if (!text.empty()) text += ' ';
    if (term.cube[s] == '0') text += '!';
    text += static_cast<char>('A' + s - 2);
  }
  return text;
}

struct Translated {
  int error = 0;
  std::vector<std::string> terms;
  std::string messages;
};

// Runs one right-hand side through translateBuffer on a fresh state. The terms are copied out as
// text before the list is released, so the result owns everything it holds. No message string is
// passed, so a fault's text goes through the state's diagnostics and is read back from the
// in-memory stream.
Translated translate(const std::string& rhs, bool asWritten = true) {
  auto state = std::make_unique<CompileState>();
  state->messageStream.openMemory(platform::FileMode::WriteBinary);
  fillCells(*state, rhs);
  core::ProductTerm* terms = nullptr;
  Translated result;
  result.error = translateBuffer(*state, asWritten, terms);
  for (const core::ProductTerm* t = terms; t != nullptr; t = t->next) result.terms.push_back(describe(*t));
  core::releaseTermList(terms);
  result.messages = state->messageStream.contents();
  return result;
}

// The expected terms are compared in order, so a case pins down the sequence of the list as well
// as its content.
struct Case {
  const char* rhs;
  bool asWritten;
  std::vector<std::string> terms;
};

// An empty list stands for a sum that is always false, as for "A & !A". Duplicate literals merge
// within a product, but equal terms of a sum both stay. In "!(A & !(B | C))" the outer complement
// gives !A | (B | C), hence the three terms !A, B, C.
TEST(TranslateTest, SumsOfProductsKeepTheirOrderAndApplyDeMorgan) {
  const Case cases[] = {
      {"A", true, {"A"}},
      {"!A", true, {"!A"}},
      {"A & !A", true, {}},
      {"A & !A & B", true, {}},
      {"!(A | B)", true, {"!A !B"}},
      {"!(A & B)", true, {"!A", "!B"}},
      {"(A | B) & (C | D)", true, {"A C", "A D", "B C", "B D"}},
      {"A | A", true, {"A", "A"}},
      {"A & A", true, {"A"}},
      {"A & (B | C) | D", true, {"A B", "A C", "D"}},
      {"A & B & C & D", true, {"A B C D"}},
      {"!(A & !(B | C))", true, {"!A", "B", "C"}},
      {"((A))", true, {"A"}},
      {"A & B", false, {"!A", "!B"}},
      {"(A | !B) & C", false, {"!A B", "!C"}},
      {"!(A | B) | C", false, {"A !C", "B !C"}},
  };
  for (const Case& c : cases) {
    const Translated t = translate(c.rhs, c.asWritten);
    EXPECT_EQ(t.error, 0) << c.rhs;
    EXPECT_EQ(t.terms, c.terms) << c.rhs << (c.asWritten ? "" : " complemented");
  }
}

TEST(TranslateTest, ContradictionsAreFoundAtEveryPosition) {
  auto state = std::make_unique<CompileState>();
  state->messageStream.openMemory();
  for (int s = 1; s < core::kTermPositions; ++s) {
    // The same signal twice must merge into one term; the signal with its complement must leave
    // none. Going through every position shows that no part of the cube is skipped by the
    // comparison.
    for (const int other : {s, -s}) {
      const int16_t cells[] = {frontend::Assign, static_cast<int16_t>(s), frontend::And, static_cast<int16_t>(other),
                               frontend::EndOfStatement};
      std::copy(std::begin(cells), std::end(cells), state->tokens());
      core::ProductTerm* terms = nullptr;
      ASSERT_EQ(translateBuffer(*state, true, terms), 0);
      EXPECT_EQ(core::countTerms(terms), other > 0 ? 1 : 0) << s;
      core::releaseTermList(terms);
    }
  }
}

// Builds "(A | B) & (C | D) & ...", which multiplies out to 2^pairs terms. Thirteen pairs use up
// the letters, the last being (Y | Z); fillCells knows no names beyond Z.
std::string productOfPairs(int pairs) {
  std::string rhs;
  for (int i = 0; i < pairs; ++i) {
    if (i > 0) rhs += " & ";
    rhs += std::string("(") + static_cast<char>('A' + 2 * i) + " | " + static_cast<char>('B' + 2 * i) + ")";
  }
  return rhs;
}

TEST(TranslateTest, MultiplyingOutStopsAboveTheBound) {
  const Translated fits = translate(productOfPairs(12));  // 4096 terms
  EXPECT_EQ(fits.error, 0);
  EXPECT_EQ(fits.terms.size(), 4096u);

  const Translated product = translate(productOfPairs(13));  // would be 8192
  EXPECT_EQ(product.error, kErrorTooManyTerms);
  EXPECT_TRUE(product.terms.empty());
  EXPECT_EQ(product.messages, "\n Too many product terms in expansion");

  std::string sum = "A";
  // The leading A plus kMaxTermsPerSum more is one term above the bound, so plain concatenation is
  // held to the same limit as multiplying out.
  for (int i = 0; i < core::kMaxTermsPerSum; ++i) sum += " | A";
  const Translated concatenation = translate(sum);
  EXPECT_EQ(concatenation.error, kErrorTooManyTerms);
  EXPECT_EQ(concatenation.messages, "\n Too many product terms in expansion");
}

TEST(TranslateTest, ProductsThatMostlyContradictAreBoundedToo) {
  // 2048 x 2048 pairs that all contradict: an empty result after the largest
  // amount of work one equation may take; one pair more is refused.
  auto sumOf = [](const char* literal, int n) {
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += i ? std::string(" | ") + literal : std::string(literal);
    return s + ")";
  };
  // Each factor alone is a sum well within the 4096 terms accepted above, so only the number of
  // pairs can cause the refusal: 2048 * 2048 = 4194304 is accepted, 2049 * 2048 = 4196352 is not.
  const Translated most = translate(sumOf("A", 2048) + " & " + sumOf("!A", 2048));
  EXPECT_EQ(most.error, 0);
  EXPECT_TRUE(most.terms.empty());
  const Translated over = translate(sumOf("A", 2049) + " & " + sumOf("!A", 2048));
  EXPECT_EQ(over.error, kErrorTooManyTerms);
  EXPECT_EQ(over.messages, "\n Too many product terms in expansion");
}

TEST(TranslateTest, DeepestNestingOfAFullBuffer) {
  // Three cells go to Assign, the literal "!A" and EndOfStatement; each nesting level takes two
  // more, one per parenthesis. With 11 cells the depth would be 4: 1 + 4 + 1 + 4 + 1.
  const int depth = (core::kTokenCells - 3) / 2;
  const Translated t = translate(std::string(depth, '(') + "!A" + std::string(depth, ')'));
  EXPECT_EQ(t.error, 0);
  EXPECT_EQ(t.terms, std::vector<std::string>{"!A"});
  std::string chain = "A";
  // Even passes extend the last product, odd passes start a new term. With depth 5 the chain is A
  // & C | B & C | B, three terms, which is (5 - 1) / 2 + 1.
  for (int i = 0; i < depth - 1; ++i) chain += i % 2 ? " | B" : " & C";
  const Translated sum = translate(chain);
  EXPECT_EQ(sum.error, 0);
  EXPECT_EQ(sum.terms.size(), static_cast<size_t>((depth - 1) / 2 + 1));
}

TEST(TranslateTest, MalformedBufferIsRefusedWithoutWalkingPastIt) {
  // A group left open, a stray closing parenthesis, an operand missing on either side and an empty
  // group all give the same code, and no partial list is handed back.
  for (const char* rhs : {"(A | B", "A | B)", "A &", "& A", "()"}) {
    const Translated t = translate(rhs);
    EXPECT_EQ(t.error, kErrorBadToken) << rhs;
    EXPECT_TRUE(t.terms.empty()) << rhs;
  }
}

TEST(ProductTermFileTest, NameDropsBlanksBeforeTheExtension) {
  auto state = std::make_unique<CompileState>();
  // The directory has a dot of its own: only the last "." starts the extension, so "DIR.X" stays
  // whole while the blank after TEST goes.
  std::snprintf(state->sourceFileName, sizeof state->sourceFileName, "%s", "DIR.X/TEST .PLD");
  EXPECT_EQ(productTermFileName(*state), "DIR.X/TEST.OUT");
}

TEST(ProductTermFileTest, ReadersTakeHeaderAndLinesAsWritten) {
  auto state = std::make_unique<CompileState>();
  // The reader takes entryCount + 1 input characters per line, so 3 matches the ".i 4" of the
  // header and the four characters of "-1-0".
  state->device.entryCount = 3;
  platform::File file;
  file.openMemoryInput(".i 4\r\n.o 2\r\n.p 2\r\n-1-0 10\r\n--1- 0");
  int w = 0, o = 0, p = 0;
  ASSERT_TRUE(readProductTermHeader(file, w, o, p));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(o, 2);
  EXPECT_EQ(p, 2);
  char inputs[129];
  char outputs[66];
  EXPECT_TRUE(readProductTermLine(file, *state, inputs, outputs, 2));
  EXPECT_STREQ(inputs, "-1-0");
  EXPECT_STREQ(outputs, "10");
  // False does not mean that nothing was read: the last line lacks its break, yet its output "0"
  // is delivered. The next call finds nothing left and returns false as well.
  EXPECT_FALSE(readProductTermLine(file, *state, inputs, outputs, 2));  // no line break at the end
  EXPECT_STREQ(outputs, "0");
  EXPECT_FALSE(readProductTermLine(file, *state, inputs, outputs, 2));
}

// --- through the whole front end ---

using support::compileText;
using support::readFile;

const char* kHeader =
    "DEVICE GAL16V8;\n"
    "PIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X; PIN 18 = Y;\n";

TEST(ProductTermFileTest, FileHoldsEveryTermWithItsOutputColumn) {
  auto run = compileText(std::string(kHeader) + "X = A & B;\nY = !C;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string dashes(45, '-');
  std::string first = dashes, second = dashes;
  // The input column is the signal number, here the pin: A on pin 2 sets character 2, and C on pin
  // 4, read complemented, puts '0' in character 4.
  first[2] = first[3] = '1';
  second[4] = '0';
  EXPECT_EQ(readFile(run->path("DESIGN.OUT")),
            ".i 45\r\n.o 2\r\n.p 2\r\n" + first + " 10\r\n" + second + " 01\r\n");
  EXPECT_EQ(run->state->outputSignals[0], 19);
  EXPECT_EQ(run->state->outputSignals[1], 18);
  EXPECT_STREQ(run->state->outputPolarity, "11");
  EXPECT_EQ(run->state->equationList, nullptr);
}

TEST(ProductTermFileTest, EmptyListsSecondEquationsAndFeedback) {
  auto run = compileText(std::string(kHeader) + "X = A & !A;\n!Y = B;\n!Y = Y & C;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string dashes(45, '-');
  std::string b = dashes, feedback = dashes;
  b[3] = '1';
  feedback[4] = '1';
  // Y is read back as an input in its own equation, so its pin number 18 gives the column.
  feedback[18] = '1';
  // X takes a column and no line; both equations for Y land in Y's first column.
  EXPECT_EQ(readFile(run->path("DESIGN.OUT")),
            ".i 45\r\n.o 3\r\n.p 2\r\n" + b + " 010\r\n" + feedback + " 010\r\n");
  // One character per equation, in source order: '1' for X, '0' for both equations written as !Y.
  // The second !Y keeps its place here and in ".o 3" although its output column stays 0 in every
  // line.
  EXPECT_STREQ(run->state->outputPolarity, "100");
}

TEST(ProductTermFileTest, NoEquationsGiveAHeaderOnly) {
  auto run = compileText(kHeader);
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  EXPECT_EQ(readFile(run->path("DESIGN.OUT")), ".i 45\r\n.o 0\r\n.p 0\r\n");
}

TEST(ProductTermFileTest, FileCutShortEndsTheCompile) {
  auto run = compileText(kHeader);
  // On Linux /dev/full can be opened but every write to it fails for lack of space, so the fault
  // comes while writing, not on opening. The link bears the name derived from FULL.PLD.
  std::filesystem::create_symlink("/dev/full", run->path("FULL.OUT"));
  support::recompile(*run, std::string(kHeader) + "X = A & B;\n", "FULL.PLD");
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_EQ(run->messages(), "\nUnable to write " + run->path("FULL.OUT"));
  EXPECT_FALSE(run->state->messageStream.isOpen());
  EXPECT_EQ(run->state->equationList, nullptr);
}

TEST(TranslateEquationsTest, FixedPolarityOutputsStoreTheComplement) {
  // X.OE is fixed active high: "!X.OE = A & B" becomes X.OE with !A and !B.
  auto run = compileText(std::string(kHeader) + "X = C;\n!X.OE = A & B;\n");
  ASSERT_TRUE(run->outcome.listAvailable) << run->messages();
  const std::string out = readFile(run->path("DESIGN.OUT"));
  const std::string dashes(45, '-');
  std::string notA = dashes, notB = dashes;
  notA[2] = '0';
  notB[3] = '0';
  EXPECT_NE(out.find(notA + " 01\r\n" + notB + " 01\r\n"), std::string::npos) << out;
  EXPECT_STREQ(run->state->outputPolarity, "11");
  // The enable of pin 19 has signal number 19 + 25 = 44, the last index of the 45 input
  // characters.
  EXPECT_EQ(run->state->outputSignals[1], 19 + 25);
}

TEST(TranslateEquationsTest, TooManyEquationsAreRefused) {
  std::string source = kHeader;
  for (int i = 0; i < 66; ++i) source += "X = A;\n";
  auto run = compileText(source);
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_TRUE(run->outcome.syntaxOk);
  EXPECT_EQ(run->messages(), "\n Too many equations, more than 65, at equation on line #68");
}

TEST(TranslateEquationsTest, ExpansionBoundNamesTheLine) {
  std::string rhs;
  for (int i = 0; i < 13; ++i) rhs += std::string(i ? " & " : "") + "(A | B | C)";
  auto run = compileText(std::string(kHeader) + "X = B;\n\nY = " + rhs + ";\n");
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_EQ(run->messages(), "\n Too many product terms in expansion\n in equation on line #5");
  EXPECT_EQ(run->state->equationList, nullptr);
}

}  // namespace
}  // namespace translate
