#pragma once
// The batch compiler: compiles PLD sources from the command line with the same
// stages as the interactive program, for scripts and build systems.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

/// One message of a compile.
struct Message {
  int line = 0;          ///< 0 when the message names no line
  bool warning = false;  ///< true for a warning, false for an error
  std::string text;      ///< the message without its line suffix and surrounding blanks
};

/// Gathers the messages of one compile from the pieces the stages write to the
/// message file, in the order written (one piece per write to the file).
class MessageCollector {
 public:
  void add(std::string_view piece);
  /// The messages so far, each on one line of text.
  std::vector<Message> messages() const;

 private:
  void startMessage();
  void giveLine(int line);

  std::vector<Message> messages_;
  bool open_ = false;         ///< the last message still takes text
  size_t waitingFrom_ = 0;    ///< messages from here on still wait for an equation's line
};

/// The output name for a source: its name with the extension replaced, the new
/// extension in lower case unless the source's extension is all upper case.
std::string outputName(const std::string& source, std::string_view extension);

/// Runs the batch compiler as main does; returns the exit status.
int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace batch
