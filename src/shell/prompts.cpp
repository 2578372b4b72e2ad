// The two file-name prompts: the source prompt (input window) and the output
// prompt (output window).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/source_outputs.h"
#include "platform/files/file_system.h"
#include "shell/shell.h"
#include "translate/translate.h"

namespace shell {

namespace {

/// Positions of a name the prompts edit: 77 typed characters and one more kept from
/// the previous name, then room for a point, three extension characters and the end.
constexpr int kEditedLength = 78;
constexpr int kNameBufferSize = 82;
const std::string kNameMask(77, 'X');

/// The name without trailing blanks.
std::string trimmed(const char* text) {
  std::string name(text);
  const size_t end = name.find_last_not_of(' ');
  name.erase(end == std::string::npos ? 0 : end + 1);
  return name;
}

/// Index of the last character of the edited part that is not a blank, or -1.
int lastNonBlank(const char* text, int length) {
  int last = -1;
  for (int i = 0; i < length && text[i] != '\0'; ++i)
    if (text[i] != ' ') last = i;
  return last;
}

/// True when the message file or the product-term file of the source named in name
/// (its extension three characters after the point at dot) is the source itself: the
/// first is created empty before the source is read, the second written while it is open.
bool overwrittenByItsCompile(char* name, int dot) {
  const std::string source = trimmed(name);
  char extension[4];
  std::memcpy(extension, name + dot + 1, 4);
  std::vector<std::string> outputs;
  for (const char* output : {"ERR", "OUT"}) {
    std::memcpy(name + dot + 1, output, 4);
    outputs.emplace_back(name);
  }
  std::memcpy(name + dot + 1, extension, 4);
  return core::outputWouldOverwriteSource(source, outputs);
}

/// True when the name is there but is not a regular file once links are followed.
bool existsButIsNoFile(const std::string& name) {
  const platform::FileStatus status = platform::fileStatus(platform::resolveFileName(name));
  return status.exists && !status.regular;
}

}  // namespace

bool Shell::promptReadFile(char* defaultExtension, char* name, platform::File& source) {
  // Everything of the previous compile is closed, so its message file is complete. The
  // program shows the messages from the file itself, so a fault of it shows there.
  static_cast<void>(state_.sourceStream.close());
  static_cast<void>(state_.messageStream.close());
  // Esc must leave the name of the last compile as it was: JEDEC and LIST derive their
  // file names from it.
  char previousName[kNameBufferSize];
  std::memcpy(previousName, name, kNameBufferSize);
  screen_.selectWindow(windows_.input);
  for (;;) {
    screen_.clearWindow(windows_.input, normalColour_);
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "Please enter file name (ESC to abort) (.%3s assumed ) ", defaultExtension);
    screen_.printAt(0, 1, prompt);

    if (!state_.fileNameEntered) {
      screen::makeBlankString(name, kEditedLength + 1);
    } else {
      // Offer the previous name followed by blanks.
      const size_t length = strnlen(name, kNameBufferSize - 1);
      for (size_t i = length; i < static_cast<size_t>(kEditedLength); ++i) name[i] = ' ';
      name[kEditedLength] = '\0';
    }
    screen_.addTextField(1, 0, name, kNameMask.c_str());
    if (screen_.runForm() == screen::key::Esc) {
      std::memcpy(name, previousName, kNameBufferSize);
      screen_.selectWindow(windows_.work);
      return false;
    }

    // The extension: the characters after a "." among the last four characters (the
    // last such point), else the default extension appended after the name.
    const int last = lastNonBlank(name, kEditedLength);
    int dot = -1;
    for (int i = last; i >= 0 && i > last - 4; --i) {
      if (name[i] == '.') {
        dot = i;
        break;
      }
    }
    char extension[4];
    if (dot >= 0) {
      for (int k = 0; k < 3; ++k) {
        const int at = dot + 1 + k;
        extension[k] = at < kEditedLength && name[at] != '\0' ? name[at] : ' ';
      }
      extension[3] = '\0';
      std::memcpy(defaultExtension, extension, 4);
    } else {
      // A point after the last character; a name that fills every position loses its
      // last character to it rather than running past the buffer.
      dot = last + 1 < kEditedLength ? last + 1 : kEditedLength - 1;
      std::memcpy(extension, defaultExtension, 4);
      name[dot] = '.';
    }
    std::memcpy(name + dot + 1, extension, 3);
    name[dot + 4] = '\0';
    screen_.printAt(1, 0, std::string_view(name).substr(0, kEditedLength));

    if (overwrittenByItsCompile(name, dot)) {
      screen_.printAt(0, 0, "Source would be overwritten by its ERR or OUT file press any key to continue  ");
      screen_.getKey();
      continue;
    }

    // A device, a pipe or a directory is no source: refused before its message file is
    // made (it could sit in /dev), and never opened in a way that waits.
    if (existsButIsNoFile(trimmed(name))) {
      screen_.printAt(0, 0, "Can't open file press any key to continue                              ");
      screen_.getKey();
      continue;
    }

    // The message file: the same name with the extension ERR, created empty. Only a
    // regular file (or a new one) is written: a pipe or a device in its place is never
    // opened, as opening one to write waits for a reader.
    std::memcpy(name + dot + 1, "ERR", 4);
    messageFileLost_ = !platform::outputFileProblem(platform::resolveFileName(name)).empty() ||
                       !state_.messageStream.open(name, platform::FileMode::WriteText);
    // The compile still runs; its messages go nowhere and the work window says so.
    if (messageFileLost_) state_.messageStream.openMemory();
    std::memcpy(name + dot + 1, extension, 4);

    if (source.open(trimmed(name), platform::FileMode::ReadText)) break;
    screen_.printAt(0, 0, "Can't open file press any key to continue                              ");
    screen_.getKey();
  }
  state_.fileNameEntered = true;
  screen_.selectWindow(windows_.work);
  return true;
}

bool Shell::promptWriteFile(const char* extension, const char* templateName, platform::File& out) {
  screen_.selectWindow(windows_.output);
  screen_.clearWindow(windows_.output, normalColour_);

  char name[kEditedLength + 1];
  screen::makeBlankString(name, sizeof name);
  const size_t templateLength = strnlen(templateName, kEditedLength);
  std::memcpy(name, templateName, templateLength);

  // The extension replaces the template's one; three characters must fit behind the point.
  const char* lastDot = std::strrchr(templateName, '.');
  size_t dot = lastDot != nullptr ? static_cast<size_t>(lastDot - templateName) : templateLength;
  if (dot > static_cast<size_t>(kEditedLength - 4)) dot = kEditedLength - 4;
  name[dot] = '.';

  char prompt[80];
  std::snprintf(prompt, sizeof prompt, "Please enter file name (ESC to abort) (.%s assumed )", extension);
  screen_.printAt(0, 1, prompt);
  std::memcpy(name + dot + 1, extension, strnlen(extension, 3));

  screen_.addTextField(1, 0, name, kNameMask.c_str());
  if (screen_.runForm() == screen::key::Esc) {
    screen_.selectWindow(windows_.work);
    return false;
  }
  const std::string fileName = trimmed(name);
  screen_.printAt(1, 0, fileName);

  // LIST reads the equations back from the last compile's product-term file: a JEDEC file
  // or a document written over it would leave every later document without equations.
  if (platform::sameFile(fileName, translate::productTermFilePath(state_))) {
    screen_.printAt(0, 0, "That is the product term file LIST reads press any key to continue          ");
    screen_.getKey();
    screen_.selectWindow(windows_.work);
    return false;
  }

  if (platform::fileReadable(fileName)) {
    screen_.printAt(0, 0, "Filename already exists. Overwrite ( y/n ) ?               ");
    char answer[3] = "Y ";
    screen_.addTextField(0, 50, answer, "XX");
    const int key = screen_.runForm();
    if (key == screen::key::Esc || answer[0] != 'Y') {
      screen_.printAt(0, 0, " Process aborted. Press any key                            ");
      screen_.getKey();
      screen_.selectWindow(windows_.work);
      return false;
    }
  }

  // The file is made in memory and replaces the old one only when every byte of it was
  // written (close()); a target that cannot be replaced is known here already. A compile
  // makes it again from the source, so the rename does not wait for the disk. Only a
  // regular file is replaced: a pipe or a device is refused, never waited for.
  const bool opened = out.openReplacing(fileName, platform::FileMode::WriteText, platform::ReplaceCheck::Access,
                                        platform::ReplaceFlush::None, platform::ReplaceTarget::RegularFile);
  if (!opened) {
    screen_.printAt(0, 0, " can't open press any key to continue                        ");
    screen_.getKey();
  }
  screen_.selectWindow(windows_.work);
  return opened;
}

}  // namespace shell
