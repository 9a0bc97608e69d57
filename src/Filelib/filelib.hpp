// File helpers: month-named transfer folders, copying files, creating folders, cutting off an
// extension, and waiting a limited time for a file to appear. Names are Windows paths; see
// docs/paths.md for how they reach the system.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::filelib {

// base + "\" + the date's English short month name and two-digit year ("Mar05"); creates that
// folder (whether that works is not looked at). Sets the short month names of the library's
// formatting settings to the English ones for good. A date that is not a number or lies outside
// the years 1 to 9999 gives the empty text and creates nothing.
std::string transfer_folder(std::string_view base, double date);

// Copies source onto target, replacing an existing target.
bool copy_file(std::string_view source, std::string_view target);

// Creates one folder; true also when the system refuses it as access denied.
bool make_dir(std::string_view folder);

// The name up to its first "." (a dot in a folder part counts too); the name when it has none.
std::string_view strip_file_ext(std::string_view name);

// Waits until a file of that name (wildcards allowed; folders do not count) exists, for at most
// `seconds` of wall-clock time, polling as fast as the processor allows.
bool wait_for_file(std::string_view name, int32_t seconds);

// The wait with its clock, its test and its pause given: now() returns a time point, found()
// whether the file is there, pause() gives up the time slice. With seconds 0 or less found() is
// never asked and the answer is false.
template <class Now, class Found, class Pause>
bool wait_until_found(int32_t seconds, Now&& now, Found&& found, Pause&& pause) {
  if (seconds <= 0) return false;
  const auto deadline = now() + std::chrono::seconds(seconds);
  bool seen = false;
  while (!seen && now() < deadline) {
    seen = found();
    pause();
  }
  return seen;
}

}  // namespace tessel::filelib
