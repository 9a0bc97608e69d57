// The platform seam: everything that differs between Windows and POSIX sits behind these few
// functions, implemented once in *_posix.cpp and once in *_windows.cpp beside this header.
#pragma once

#include <string>

#include "frame/memory.hpp"
#include "frame/settings.hpp"

namespace tessel::platform {

// Finds the loaded shared memory-manager module by its name and looks up its allocate, free and
// resize entry points by their exported names.
bool find_shared_allocator(mem::Allocator& out);

// The formatting settings of the user's locale (POSIX: the locale the environment names, read
// through newlocale, not the process's current C locale; Windows: the user's locale settings).
FormatSettings read_locale_settings();

// Lets a routine's error out to the caller: POSIX throws tessel::Error; Windows raises the
// structured exception TESSEL_EXCEPTION_CODE, which returns only if a handler continues it.
void raise_error(const std::string& message);

}  // namespace tessel::platform
