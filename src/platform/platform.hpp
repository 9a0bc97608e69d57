// The platform seam: everything that differs between Windows and POSIX sits behind these few
// functions, implemented once in *_posix.cpp and once in *_windows.cpp beside this header.
#pragma once

#include <string>

#include "frame/memory.hpp"
#include "frame/settings.hpp"
#include "tessel/tessel.h"

namespace tessel::platform {

// Finds the loaded shared memory-manager module by its name and looks up its allocate, free and
// resize entry points by their exported names.
bool find_shared_allocator(mem::Allocator& out);

// The formatting settings of the user's locale (POSIX: the locale the environment names, read
// through newlocale, not the process's current C locale; Windows: the user's locale settings).
FormatSettings read_locale_settings();

// Lets a routine's error out to the caller. POSIX: a host's error hook, when there is one (the
// one registered with set_error_hook, else a TesselErrorHook that the program exports), is
// called with the message and raise_error returns; without a hook it throws tessel::Error.
// Windows raises the structured exception TESSEL_EXCEPTION_CODE, which returns only if a handler
// continues it.
void raise_error(const std::string& message);

// POSIX only: registers a host's error hook (null takes it away) and returns the one it replaces.
using ErrorHook = void(TESSEL_CALL*)(const char* message);
ErrorHook set_error_hook(ErrorHook hook);

}  // namespace tessel::platform
