// A file's version number from its version resource, through the system's version service
// where it has one (Windows) and through our own PE reader elsewhere.
#pragma once

#include <optional>

#include "Syslib/pe_version.hpp"
#include "platform/fs.hpp"

namespace tessel::syslib {

// nullopt for a missing file, a file without version information, or any failure reading it.
std::optional<FileVersion> read_file_version(const fs::NativePath& file);

}  // namespace tessel::syslib
