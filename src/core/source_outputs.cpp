// The rule that a compile never writes over its own source.

#include "core/source_outputs.h"

#include "platform/files/file.h"

namespace core {

bool outputWouldOverwriteSource(std::string_view source, const std::vector<std::string>& outputs,
                                std::string* which) {
  for (const std::string& output : outputs) {
    if (source == output || platform::sameFile(source, output)) {
      if (which != nullptr) *which = output;
      return true;
    }
  }
  return false;
}

}  // namespace core
