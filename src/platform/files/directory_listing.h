#pragma once
// The entries of a directory as name resolution and the file search read them, kept while
// a DirectoryListingScope (file.h) lives. Inside the platform layer only.

#include <functional>
#include <string>
#include <string_view>

namespace platform::listing {

/// One entry of a directory: its name and its type as the directory gives it (d_type).
struct Entry {
  std::string name;
  unsigned char type;
};

/// Calls visit for each entry of directory dir ("" for the current one) but "." and "..",
/// in the directory's order; false when the directory cannot be read. While a scope lives
/// the directory is read once and its entries are kept, changed by added() and removed().
bool forEachEntry(const std::string& dir, const std::function<void(const Entry&)>& visit);

/// This process made a regular file of that name (a kept listing gains it).
void added(std::string_view path);
/// This process removed the name, or renamed it away (a kept listing loses it).
void removed(std::string_view path);

}  // namespace platform::listing
