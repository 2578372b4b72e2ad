// Directory listings kept for the length of a DirectoryListingScope.

#include "platform/files/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files/file.h"

namespace platform {
namespace listing {
namespace {

// One directory read while a scope lives, known by its device and inode so that every
// way of naming it ("", ".", "./sub/..", an absolute path) finds the same listing.
struct Kept {
  dev_t device;
  ino_t inode;
  std::vector<Entry> entries;
};

struct Cache {
  std::mutex lock;
  int scopes = 0;
  std::vector<Kept> kept;
};

Cache& cache() {
  static Cache c;
  return c;
}

bool readEntries(const std::string& dir, std::vector<Entry>& out) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.push_back(Entry{e->d_name, e->d_type});
  }
  ::closedir(d);
  return true;
}

// The directory part of a path ("" for the current directory) and the last component.
std::pair<std::string, std::string> split(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// The kept listing of the directory of path, or nullptr; the lock is held.
Kept* keptFor(Cache& c, const std::string& dir) {
  if (c.kept.empty()) return nullptr;
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return nullptr;
  for (Kept& k : c.kept) {
    if (k.device == st.st_dev && k.inode == st.st_ino) return &k;
  }
  return nullptr;
}

}  // namespace

bool forEachEntry(const std::string& dir, const std::function<void(const Entry&)>& visit) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.scopes == 0) {
    std::vector<Entry> entries;
    if (!readEntries(dir, entries)) return false;
    for (const Entry& e : entries) visit(e);
    return true;
  }
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
  Kept* kept = nullptr;
  for (Kept& k : c.kept) {
    if (k.device == st.st_dev && k.inode == st.st_ino) kept = &k;
  }
  if (kept == nullptr) {
    Kept fresh{st.st_dev, st.st_ino, {}};
    if (!readEntries(dir, fresh.entries)) return false;
    c.kept.push_back(std::move(fresh));
    kept = &c.kept.back();
  }
  for (const Entry& e : kept->entries) visit(e);
  return true;
}

void added(std::string_view path) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  const auto parts = split(path);
  const std::string& dir = parts.first;
  const std::string& name = parts.second;
  Kept* kept = keptFor(c, dir);
  if (kept == nullptr || name.empty()) return;
  const auto same = [&](const Entry& e) { return e.name == name; };
  if (std::none_of(kept->entries.begin(), kept->entries.end(), same)) kept->entries.push_back(Entry{name, DT_REG});
}

void removed(std::string_view path) {
  Cache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  const auto parts = split(path);
  const std::string& dir = parts.first;
  const std::string& name = parts.second;
  Kept* kept = keptFor(c, dir);
  if (kept == nullptr) return;
  std::erase_if(kept->entries, [&](const Entry& e) { return e.name == name; });
}

}  // namespace listing

DirectoryListingScope::DirectoryListingScope() {
  listing::Cache& c = listing::cache();
  std::lock_guard<std::mutex> hold(c.lock);
  ++c.scopes;
}

DirectoryListingScope::~DirectoryListingScope() {
  listing::Cache& c = listing::cache();
  std::lock_guard<std::mutex> hold(c.lock);
  if (--c.scopes == 0) c.kept.clear();
}

}  // namespace platform
