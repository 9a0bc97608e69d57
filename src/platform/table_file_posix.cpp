// POSIX: the name as spelt first, then part by part, each part that is not found as spelt taken
// as the first entry of its folder that matches it without regard to ASCII case (a folder for
// the inner parts, anything but a folder for the last).
#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/fs.hpp"
#include "platform/table_file.hpp"

namespace tessel::platform {
namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

std::string join(const std::string& folder, std::string_view part) {
  if (folder.empty()) return std::string(part);
  if (folder.back() == '/') return folder + std::string(part);
  return folder + "/" + std::string(part);
}

bool stat_kind(const std::string& path, bool want_folder) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) == want_folder;
}

// The entry of `folder` that matches `part` without regard to case and is of the kind wanted.
bool find_entry(const std::string& folder, std::string_view part, bool want_folder, std::string& out) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    if (!equal_nocase(e->d_name, part)) continue;
    std::string candidate = join(folder, e->d_name);
    if (stat_kind(candidate, want_folder)) {
      out = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

bool table_file_exists(std::string_view name) {
  auto native = fs::NativePath::from(name);
  if (!native) return false;
  const std::string& p = native->str();
  if (p.empty() || p.back() == '/') return false;  // no name, or a folder's name
  if (fs::is_file(*native)) return true;

  std::string cur = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string_view part(p.data() + i, j - i);
    const bool last = p.find_first_not_of('/', j) == std::string::npos;
    i = j + 1;
    if (part.empty() || part == ".") continue;
    std::string next = join(cur, part);
    if (part == ".." || stat_kind(next, !last)) {
      cur = std::move(next);
      continue;
    }
    if (!find_entry(cur, part, !last, next)) return false;
    cur = std::move(next);
  }
  return !cur.empty() && stat_kind(cur, false);
}

}  // namespace tessel::platform
