#pragma once
// The rule that a compile never writes over its own source.

#include <string>
#include <string_view>
#include <vector>

namespace core {

/// True when one of outputs (the files a compile of source writes) is the source: the
/// same name, or another name of the same file on disk. The compile must then refuse the
/// source: its message file is created empty before the source is read and the others
/// are written while it is open or after. The first such output goes to which (if given).
bool outputWouldOverwriteSource(std::string_view source, const std::vector<std::string>& outputs,
                                std::string* which = nullptr);

}  // namespace core
