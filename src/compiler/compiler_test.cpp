// Tests of the compile driver: whole compiles, the stage that stops, and what is released.

#include "compiler/compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/compile_fixture.h"
#include "fitting/fitting.h"

namespace {

using support::compileText;
using support::recompile;

// One registered output and a signature: state that a following compile has to clear, and a fuse
// map that differs from the one kSimple gives.
const char* kRegistered =
    "DEVICE GAL16V8; SIGNATURE REG;\nPIN 2 = A; PIN 3 = B; PIN 12 = Q; PIN 19 = X;\nQ.D = A & B | !Q;\nX = Q;\n";
// No signature and a single combinational equation, so a compile of it names just one output, Y,
// in the transcript.
const char* kSimple = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 18 = Y;\nY = A | !B;\n";

// The whole transcript is compared, so an added, missing or reordered status text fails the test.
// Both position numbers rise by one from stage to stage, from @0,1 to @4,5, while the line naming
// the equation carries no position.
TEST(CompilerTest, SuccessfulCompileShowsTheStaircase) {
  auto run = compileText(kSimple);
  EXPECT_TRUE(run->outcome.syntaxOk);
  EXPECT_TRUE(run->outcome.listAvailable);
  EXPECT_TRUE(run->outcome.jedecAvailable);
  EXPECT_EQ(run->view.transcript,
            "@0,1:Checking Syntax\n"
            "@1,2:Translating equation for \n"
            "+ Y          \n"
            "@2,3:Determining device architecture \n"
            "@3,4:Assembling equations \n"
            "@4,5:Equations assembled \n");
  EXPECT_EQ(run->messages(), "");
}

// Stopped before the assembly, the compile has written the product-term file and left the
// fuse map to the caller: assembling it then gives the complete compile's JEDEC file.
TEST(CompilerTest, AStopBeforeAssemblyLeavesTheProductTermFileToTheCaller) {
  // The uninterrupted compile is the reference, and it must have reached a fuse map before the
  // comparison at the end means anything.
  auto whole = compileText(kRegistered);
  ASSERT_TRUE(whole->outcome.jedecAvailable) << whole->messages();
  auto run = support::compileUpToAssembly(kRegistered);
  EXPECT_TRUE(run->outcome.syntaxOk);
  EXPECT_TRUE(run->outcome.listAvailable);
  EXPECT_FALSE(run->outcome.jedecAvailable);
  EXPECT_EQ(run->view.transcript.find("Assembling equations"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(run->path("DESIGN.OUT")));
  // The outcome and transcript are checked before this call because the assembly is the very step
  // they must show as not yet done.
  ASSERT_TRUE(fitting::assembleFuseMap(*run->state));
  EXPECT_EQ(fitting::jedecText(*run->state), fitting::jedecText(*whole->state));
}

TEST(CompilerTest, SyntaxErrorsCloseTheSourceAndTheMessageFile) {
  // A good compile comes first, so the false flags and the error text below can only stem from the
  // second source, whose & has no right operand.
  auto run = compileText(kSimple);
  recompile(*run, "DEVICE GAL16V8;\nPIN 2 = A; PIN 18 = Y;\nY = A & ;\n");
  EXPECT_FALSE(run->outcome.syntaxOk);
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_FALSE(run->outcome.jedecAvailable);
  EXPECT_NE(run->view.transcript.find("@0,1:Syntax errors found. Compile aborted\n"), std::string::npos);
  EXPECT_FALSE(run->state->sourceStream.isOpen());
  EXPECT_FALSE(run->state->messageStream.isOpen());
  EXPECT_NE(run->messages(), "");
}

// A source whose reading fails (an I/O error, not its end) is not compiled, wherever the
// error lies: before, inside or after the declarations.
TEST(CompilerTest, AReadErrorOfTheSourceStopsTheCompile) {
  const std::string source = kSimple;
  // In this 62-character source, offset 0 is before anything is read, 5 lies inside the word
  // DEVICE, 30 inside the second PIN declaration, and 60 is the semicolon ending the equation.
  for (long failAt : {0L, 5L, 30L, static_cast<long>(source.size()) - 2}) {
    auto run = compileText(kSimple);
    ASSERT_TRUE(run->outcome.jedecAvailable);
    core::CompileState& state = *run->state;
    // The expected message quotes this name. Both streams are then opened by hand, since
    // runCompile requires them open on entry.
    std::snprintf(state.sourceFileName, sizeof state.sourceFileName, "%s", "DESIGN.PLD");
    state.messageStream.openMemory();
    state.sourceStream.openMemoryInput(source, platform::FileMode::ReadText, failAt);
    // The first compile's texts are dropped, as the comparison below is with the full transcript
    // of the failing run.
    run->view.transcript.clear();
    const compiler::CompileOutcome outcome = compiler::runCompile(state);
    EXPECT_FALSE(outcome.syntaxOk) << failAt;
    EXPECT_FALSE(outcome.listAvailable) << failAt;
    EXPECT_FALSE(outcome.jedecAvailable) << failAt;
    EXPECT_EQ(state.messageStream.contents(), "\r\n Error reading source file DESIGN.PLD") << failAt;
    EXPECT_EQ(run->view.transcript, "@0,1:Checking Syntax\n@0,1:Error reading source file. Compile aborted\n");
    EXPECT_FALSE(state.sourceStream.isOpen());
  }
}

TEST(CompilerTest, NextCompileStartsFromAClearedState) {
  // A compile with no predecessor serves as the reference: anything kRegistered left behind would
  // show as a different fuse map, even where the signature check misses it.
  auto fresh = compileText(kSimple);
  auto run = compileText(kRegistered);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_STREQ(run->state->signatureText, "REG");
  recompile(*run, kSimple);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_STREQ(run->state->signatureText, "");
  EXPECT_EQ(fitting::jedecText(*run->state), fitting::jedecText(*fresh->state));
}

TEST(CompilerTest, AProductTermFileChosenByTheCallerIsUsedUnderExactlyItsName) {
  auto fresh = compileText(kSimple);
  auto run = compileText(kRegistered);
  // Read before the second compile, so that the last check can show DESIGN.OUT was not rewritten.
  const std::string registeredTerms = support::readFile(run->path("DESIGN.OUT"));
  // This decoy differs from the chosen name only in case, so changing the name's case would
  // overwrite it. The test relies on a file system that keeps the two names apart.
  std::ofstream(run->path("TERMS.OUT"), std::ios::binary) << "not mine";
  run->state->productTermFile = run->path("terms.out");
  recompile(*run, kSimple);
  ASSERT_TRUE(run->outcome.jedecAvailable) << run->messages();
  EXPECT_EQ(fitting::jedecText(*run->state), fitting::jedecText(*fresh->state));
  EXPECT_EQ(support::readFile(run->path("terms.out")), support::readFile(fresh->path("DESIGN.OUT")));
  EXPECT_EQ(support::readFile(run->path("TERMS.OUT")), "not mine");
  EXPECT_EQ(support::readFile(run->path("DESIGN.OUT")), registeredTerms);
  // Closed before the directories go, because some platforms refuse to delete a file that is still
  // open.
  static_cast<void>(run->state->sourceStream.close());
  std::filesystem::remove_all(run->directory);
  std::filesystem::remove_all(fresh->directory);
}

// X is assigned both as a register and as a plain output. That passes the syntax check and fails
// only later, so syntaxOk stays true while no list is available, and the transcript reaches the
// architecture stage but not the assembly.
TEST(CompilerTest, FailedStagesReleaseTheTranslation) {
  auto run = compileText("DEVICE GAL16V8;\nPIN 2 = A; PIN 12 = X;\nX.D = A;\nX = A;\n");
  EXPECT_TRUE(run->outcome.syntaxOk);
  EXPECT_FALSE(run->outcome.listAvailable);
  EXPECT_EQ(run->state->equationList, nullptr);
  EXPECT_FALSE(run->state->sourceStream.isOpen());
  EXPECT_NE(run->view.transcript.find("@2,3:Determining device architecture \n"), std::string::npos);
  EXPECT_EQ(run->view.transcript.find("Assembling"), std::string::npos);
}

}  // namespace
