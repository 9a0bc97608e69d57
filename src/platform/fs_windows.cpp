// Windows half of the file-system seam: the system's own ANSI file calls, which take "\" and
// "/" alike.
#include <windows.h>

#include "platform/fs.hpp"

namespace tessel::fs {
namespace {

bool kind_fits(DWORD attributes, EntryKind kind) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  switch (kind) {
    case EntryKind::file: return !folder;
    case EntryKind::folder: return folder;
    case EntryKind::any: break;
  }
  return true;
}

}  // namespace

std::optional<NativePath> NativePath::from(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return NativePath(std::string(path));
}

bool is_file(const NativePath& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_folder(const NativePath& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool copy_file(const NativePath& source, const NativePath& target) {
  return CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
}

Status make_folder(const NativePath& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return Status::ok;
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: return Status::access_denied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return Status::already_exists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Status::not_found;
    default: return Status::other;
  }
}

std::optional<std::string> find_first(const NativePath& pattern, EntryKind kind, bool /*fold_case*/) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> found;
  do {
    const std::string_view name = fd.cFileName;
    if (name != "." && name != ".." && kind_fits(fd.dwFileAttributes, kind)) found = std::string(name);
  } while (!found && FindNextFileA(h, &fd));
  FindClose(h);
  return found;
}

std::string current_folder() {
  // The size asked for includes the terminating zero; a folder changed between the two calls
  // to a longer one is answered with empty, as is any failure.
  const DWORD need = GetCurrentDirectoryA(0, nullptr);
  if (need == 0) return {};
  std::string buf(need, '\0');
  const DWORD got = GetCurrentDirectoryA(need, buf.data());
  if (got == 0 || got >= need) return {};
  buf.resize(got);
  return buf;
}

}  // namespace tessel::fs
