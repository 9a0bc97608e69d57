// What a CDX file's tag directory still tells when the engine cannot use the file: the tags'
// names, expressions and flags, read loosely (every offset and count checked, nothing trusted,
// whatever cannot be read left out), so that tessel info can list them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tables.hpp"

namespace tessel_cli {

struct PeekedTags {
  std::vector<TagDesc> tags;  // in the directory's order (name order); texts as stored
  bool whole = false;         // false: the directory could not be read to its end
};

// Reads the tag directory of an index file. Never fails: a file that holds no readable
// directory gives no tags and whole false.
PeekedTags peek_cdx_tags(const std::filesystem::path& cdx);

}  // namespace tessel_cli
