/*
 * Runs two text functions on fixed strings, with no files or compile involved: one cuts a message
 * text into separate messages with their line numbers, the other forms an output name from a
 * source name.
 */
#include "batch/batch.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

TEST(ParseMessagesTest, SplitsTheMessageFileIntoLinesAndTexts) {
  const std::string text =
      "\r\n Pin name used more than once on line #3Warning pinname too long truncated to 16 characters on line #4"
      "\r\nMissing operator in equation on line #9"
      "\r\nConflicting use of pin\r\nIn equation beginning on line number 12"
      "\r\n allocate error 1\r\n in equation on line #14"
      "\r\n Too many product terms in equation for output  Q0"
      "\r\nUnable to open dbase.dev";
  // Line breaks alone do not part the messages: the second begins straight after #3, while the
  // fourth and fifth take their numbers, 12 and 14, from the line after their text.
  const std::vector<Message> m = parseMessages(text);
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].text, "Pin name used more than once");
  EXPECT_EQ(m[0].line, 3);
  EXPECT_FALSE(m[0].warning);
  EXPECT_EQ(m[1].text, "Warning pinname too long truncated to 16 characters");
  EXPECT_EQ(m[1].line, 4);
  EXPECT_TRUE(m[1].warning);
  EXPECT_EQ(m[2].text, "Missing operator in equation");
  EXPECT_EQ(m[2].line, 9);
  EXPECT_EQ(m[3].text, "Conflicting use of pin");
  EXPECT_EQ(m[3].line, 12);
  EXPECT_EQ(m[4].text, "allocate error 1");
  EXPECT_EQ(m[4].line, 14);
  EXPECT_EQ(m[5].text, "Too many product terms in equation for output  Q0");
  // 0 stands for a message whose text names no line.
  EXPECT_EQ(m[5].line, 0);
  EXPECT_EQ(m[6].text, "Unable to open dbase.dev");
  EXPECT_EQ(m[6].line, 0);
}

TEST(ParseMessagesTest, ALoneEquationLineStillBecomesAMessage) {
  const std::vector<Message> m = parseMessages("\r\n in equation on line #7");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].line, 7);
  EXPECT_FALSE(m[0].text.empty());
}

TEST(OutputNameTest, ReplacesTheExtensionKeepingTheSourcesCase) {
  struct Case {
    const char* source;
    const char* ext;
    const char* want;
  };
  // Only a dot in the last part of the path starts an extension, so a.b/c gains .jed, and only the
  // last extension is replaced. Mixed.Pld is not all upper case, so its new extension is lower
  // case.
  const Case cases[] = {
      {"counter.pld", "JED", "counter.jed"},   {"dir.x/COUNTER.PLD", "ERR", "dir.x/COUNTER.ERR"},
      {"Mixed.Pld", "DOC", "Mixed.doc"},       {"noext", "OUT", "noext.out"},
      {"a.b/c", "JED", "a.b/c.jed"},           {"x.tar.pld", "JED", "x.tar.jed"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputName(c.source, c.ext), c.want) << c.source;
}

}  // namespace
}  // namespace batch
