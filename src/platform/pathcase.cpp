/*
 * Looks names up without regard to letter case and compares two paths by the file they reach. A
 * path is resolved from left to right, each component looked up in the folder found for the one
 * before. A folder is listed only when the exact name is not in it.
 */
#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/textutil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kx {

namespace {


// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry.
bool Exists(const std::string& p) {
  struct stat st;
  return !p.empty() && ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::string FindNameNoCase(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return {};
  const std::string exact = JoinPath(folder, name);
  if (Exists(exact)) return exact;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  std::vector<std::string> hits;
  while (const dirent* e = ::readdir(d)) {
    if (SameTextAscii(e->d_name, name)) hits.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (hits.empty()) return {};
  // readdir promises no order; sorting makes the choice repeatable: asked for DATA beside Data and
  // data, it gives Data.
  std::sort(hits.begin(), hits.end());
  return JoinPath(folder, hits.front());
}

bool ResolvePathCase(const std::string& path, std::string& found) {
  found.clear();
  if (path.empty()) return false;
  if (Exists(path)) {
    found = path;
    return true;
  }
  std::string cur = path.front() == '/' ? "/" : "";
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string next;
    // Dots are joined as they stand, since FindNameNoCase refuses them.
    if (part == "." || part == "..") {
      next = JoinPath(cur, part);
    } else {
      next = FindNameNoCase(cur, part);
      if (next.empty()) return false;
    }
    cur = next;
  }
  if (!Exists(cur)) return false;
  found = cur;
  return true;
}

bool SameFilePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // At least one path cannot be reached by stat, so there are no two inodes to compare, only
  // resolved names.
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace kx
