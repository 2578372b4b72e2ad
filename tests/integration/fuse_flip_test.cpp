// Every single-fuse change of a few compiled designs, each checked with --check and held
// up against the test oracle (the chips decoded from their facts alone, the source read
// by a reader of its own): a change that a pin can show must fail, every other must pass.
// One design per chip; one reads macrocell pins as inputs in each mode; one has enables,
// a reset and a preset.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "batch/check.h"
#include "prove/prove.h"
#include "support/chip_oracle.h"
#include "support/compile_fixture.h"

namespace {

namespace oracle = support::oracle;

struct Design {
  const char* name;
  const char* text;
};

const Design kDesigns[] = {
    {"16V8 registered, pin 15 read as an input",
     "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 11 = OE; PIN 2 = EN; PIN 3 = CLR; PIN 4 = B; PIN 15 = IN15;\n"
     "PIN 19 = Q0; PIN 18 = Q1; PIN 17 = Y; PIN 13 = Z;\n"
     "Q0.D = !CLR & (Q0 & !EN | !Q0 & EN);\n"
     "!Q1.D = CLR | Q1 & !(EN & Q0) | !Q1 & EN & Q0;\n"
     "Y = Q0 & IN15 | !B; Y.OE = EN;\n"
     "!Z = IN15 & Q1;\n"},
    {"16V8 simple, pins 13 and 18 read as inputs",
     "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 13 = I13; PIN 18 = I18; PIN 19 = X; PIN 12 = W;\n"
     "X = A & I13 | !B & I18;\n!W = A & C | I13 & !I18;\n"},
    {"20V8 complex, enables and pin 18 read as an input",
     "DEVICE GAL20V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 18 = I18; PIN 16 = F; PIN 21 = Y; PIN 19 = Z;\n"
     "F = A & B | I18; F.OE = C;\n"
     "Y = F & !A | B & I18; Y.OE = !B;\n"
     "!Z = F & C;\n"},
    {"22V10 registers with reset, preset and enables, pin 17 read as an input",
     "DEVICE GAL22V10;\nPIN 1 = CLK; PIN 2 = A; PIN 3 = B; PIN 4 = R; PIN 5 = S; PIN 17 = IN17;\n"
     "PIN 23 = Q; PIN 22 = NQ; PIN 19 = Y; PIN 14 = W;\nNODE 25 = RST; NODE 26 = PRE;\n"
     "Q.D = A & !Q | IN17; Q.OE = !B;\n"
     "!NQ.D = Q & B | !A & NQ;\n"
     "Y = Q & IN17 | !NQ & A; Y.OE = A & !S;\n"
     "W = IN17 & !B;\n"
     "RST = R & !A;\nPRE = S & B;\n"},
    {"20RA10 registers with their own clock, reset, preset and enable, a bypassed register, pin 18 read as "
     "an input",
     "DEVICE GAL20RA10;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 5 = R; PIN 18 = IN18;\n"
     "PIN 23 = Q; PIN 22 = NQ; PIN 21 = Y; PIN 20 = T; PIN 16 = Z;\n"
     "Q.D = A & !Q | IN18 & B; Q.CK = C; Q.RS = R & !A; Q.PR = B & C & R;\n"
     "!NQ.D = Q & B | !A; NQ.CK = !C & R; NQ.OE = A;\n"
     "Y = Q & IN18 | !NQ & A; Y.OE = !B;\n"
     "!T = A & B | C;\n"
     "Z.D = A & !IN18; Z.CK = B; Z.RS = VCC; Z.PR = VCC;\n"},
};

TEST(FuseFlipTest, EveryChangeAPinCanShowFailsAndNoOther) {
  for (const Design& design : kDesigns) {
    SCOPED_TRACE(design.name);
    auto run = support::compileText(design.text);
    ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
    const oracle::Source source = oracle::readSource(design.text);
    ASSERT_EQ(source.error, "");
    const auto device = oracle::deviceNamed(source.device);
    ASSERT_TRUE(device.has_value());
    oracle::Comparison comparison(source);
    auto check = [&](const std::string& fuses, std::string& messages) {
      std::ostringstream out, err;
      const bool matches =
          batch::checkJedec(*run->state, design.text, "DESIGN.PLD", "FLIPPED.JED", oracle::jedecFile(fuses), out, err);
      messages = err.str();
      return matches;
    };
    auto shows = [&](const std::string& fuses) {
      const auto decoded = oracle::decode(*device, fuses);
      return decoded ? comparison.difference(*decoded) : std::string("the mode fuses select no mode");
    };
    const std::string fuses = prove::fuseString(*run->state);
    std::string messages;
    ASSERT_EQ(shows(fuses), "");
    ASSERT_TRUE(check(fuses, messages)) << messages;
    int shown = 0, wrong = 0;
    for (size_t n = 0; n < fuses.size(); ++n) {
      std::string flipped = fuses;
      flipped[n] = flipped[n] == '1' ? '0' : '1';
      const std::string why = shows(flipped);
      const bool matches = check(flipped, messages);
      shown += why.empty() ? 0 : 1;
      if (matches == why.empty()) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << "fuse " << n << ": " << (why.empty() ? "no pin shows it" : "a pin shows it: " + why)
                      << ", but --check " << (matches ? "passes" : "fails:\n" + messages);
      }
    }
    EXPECT_EQ(wrong, 0);
    // Each function's rows and the cells' fuses show: the test sees something to tell.
    EXPECT_GT(shown, 100);
  }
}

}  // namespace
