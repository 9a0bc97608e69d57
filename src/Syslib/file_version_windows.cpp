// Windows: the system's version service (GetFileVersionInfoSizeA, GetFileVersionInfoA,
// VerQueryValueA), with the fixed part accepted only when it is whole and carries its signature.
#include <windows.h>

#include <vector>

#include "Syslib/file_version.hpp"

namespace tessel::syslib {

std::optional<FileVersion> read_file_version(const fs::NativePath& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> info(size_t{size} + 1);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, info.data())) return std::nullopt;
  void* fixed = nullptr;
  UINT length = 0;
  char root[] = "\\";
  if (!VerQueryValueA(info.data(), root, &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  const auto* f = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  if (f->dwSignature != 0xFEEF04BDu) return std::nullopt;
  return FileVersion::from_words(f->dwFileVersionMS, f->dwFileVersionLS);
}

}  // namespace tessel::syslib
