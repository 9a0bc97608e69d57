// POSIX half of the file-system seam: stat, mkdir, opendir/readdir and the standard library's
// file copy. Callers' "\" separators become "/".
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/fs.hpp"

namespace tessel::fs {
namespace {

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Everything that is not a folder counts as a file, devices and pipes included.
bool kind_fits(const struct stat& st, EntryKind kind) {
  switch (kind) {
    case EntryKind::file: return !S_ISDIR(st.st_mode);
    case EntryKind::folder: return S_ISDIR(st.st_mode);
    case EntryKind::any: break;
  }
  return true;
}

// Lets the unique_ptr in find_first close the directory on each of its return paths.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::optional<NativePath> NativePath::from(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return NativePath(std::move(p));
}

bool is_file(const NativePath& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_folder(const NativePath& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copy_file(const NativePath& source, const NativePath& target) {
  namespace sfs = std::filesystem;
  std::error_code ec;
  const sfs::path from(source.str()), to(target.str());
  if (!sfs::copy_file(from, to, sfs::copy_options::overwrite_existing, ec) || ec) return false;
  // The copy keeps the source's modification time, as the Windows copy does; a copy whose time
  // cannot be set is still a copy.
  auto when = sfs::last_write_time(from, ec);
  if (!ec) sfs::last_write_time(to, when, ec);
  return true;
}

// The process's umask trims the 0777 mode. An existing plain file of that name also gives
// already_exists.
Status make_folder(const NativePath& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return Status::ok;
  switch (errno) {
    case EACCES:
    case EPERM: return Status::access_denied;
    case EEXIST: return Status::already_exists;
    case ENOENT:
    case ENOTDIR: return Status::not_found;
    default: return Status::other;
  }
}

std::optional<std::string> find_first(const NativePath& pattern, EntryKind kind, bool fold_case) {
  const std::string& full = pattern.str();
  const size_t slash = full.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
  const std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
  if (last.empty()) return std::nullopt;  // "folder/" names no entry

  // A plain name is tried exactly as spelt first, so an exact match wins over one differing in
  // case. Only with fold_case does a miss go on to the scan, where "A.TXT" can find "a.txt" and
  // returns the name as stored.
  if (!has_wildcard(last)) {
    struct stat st;
    if (::stat(full.c_str(), &st) == 0 && kind_fits(st, kind)) return last;
    if (!fold_case) return std::nullopt;
  }

  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  // The descriptor belongs to the directory stream and must not be closed separately.
  const int dfd = ::dirfd(dir.get());
  // Entries come in the directory's own order, unsorted, so which of several matches is returned
  // is not fixed.
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || !wildcard_match(last, name, fold_case)) continue;
    if (kind == EntryKind::any) return std::string(name);
    struct stat st;
    // Looks the name up relative to the open folder and follows links; a dangling link fails here
    // and is passed over.
    if (::fstatat(dfd, e->d_name, &st, 0) == 0 && kind_fits(st, kind)) return std::string(name);
  }
  return std::nullopt;
}

// Doubles the buffer while getcwd reports it too small: 256, 512 and so on. The last try is with 2
// MiB, since a buffer of exactly 1 MiB still grows once.
std::string current_folder() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace tessel::fs
