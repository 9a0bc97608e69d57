// The file-system seam: the few file services the routines use, implemented once for POSIX
// (fs_posix.cpp) and once for Windows (fs_windows.cpp). Paths from callers are Windows paths;
// NativePath turns one into what the system's calls take (docs/paths.md has the rule).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessel::fs {

// A path ready for the system's calls. "\" and "/" both separate folders: POSIX gets every "\"
// as "/", Windows takes either as it is. A text holding a zero byte names no file (the system
// would see only the part before it), so it has no native form.
class NativePath {
 public:
  static std::optional<NativePath> from(std::string_view path);

  const std::string& str() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  explicit NativePath(std::string p) : path_(std::move(p)) {}
  std::string path_;
};

// How a failed call ended, in the terms callers tell apart.
enum class Status { ok, access_denied, already_exists, not_found, other };

// Exists and is not a folder (links followed).
bool is_file(const NativePath& path);
// Exists and is a folder (links followed).
bool is_folder(const NativePath& path);

// Copies a file's bytes (and its modification time) to target, replacing an existing target.
// Fails for a missing or non-file source, a target that is a folder, or source and target being
// one file.
bool copy_file(const NativePath& source, const NativePath& target);

// Creates one folder; its parent must exist.
Status make_folder(const NativePath& path);

enum class EntryKind { any, file, folder };

// A directory search: the name of an entry of the pattern's folder whose name matches the
// pattern's last part, where "*" stands for any run of characters and "?" for one character
// ("*.*" for every name, dotted or not). Only entries of the kind asked for count; "." and ".."
// never do. fold_case compares ASCII letters without case on POSIX; the Windows search ignores
// case whatever is asked. Wildcards in the folder part are plain characters on POSIX and an error
// on Windows. nullopt when nothing matches or the folder cannot be read.
std::optional<std::string> find_first(const NativePath& pattern, EntryKind kind, bool fold_case);

// The process's current folder in native form; empty when the system cannot say.
std::string current_folder();

// The matcher that find_first uses on POSIX, shared so that it can be tested on every platform.
bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case);

}  // namespace tessel::fs
