# Helpers that collect a family's sources by convention, so that adding a file needs no edit here:
#   src/<family>/*.cpp           compiled into the internal library (tessel_core)
#   src/<family>/*_exports.cpp   the exported C wrappers; compiled into the shipped library only
#   src/platform/<name>_posix.cpp / <name>_windows.cpp   the platform half chosen by the build
#     (and <name>_posix_exports.cpp / <name>_windows_exports.cpp: exports of one platform only)
function(tessel_family_sources family out_core out_exports)
  file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${family}/*.cpp)
  set(core "")
  set(exports "")
  foreach(f IN LISTS all)
    if(f MATCHES "_(posix|windows)_exports\\.cpp$")
      if(f MATCHES "_${TESSEL_PLATFORM}_exports\\.cpp$")
        list(APPEND exports ${f})
      endif()
    elseif(f MATCHES "_exports\\.cpp$")
      list(APPEND exports ${f})
    elseif(f MATCHES "_(posix|windows)\\.cpp$")
      if(f MATCHES "_${TESSEL_PLATFORM}\\.cpp$")
        list(APPEND core ${f})
      endif()
    else()
      list(APPEND core ${f})
    endif()
  endforeach()
  set(${out_core} ${core} PARENT_SCOPE)
  set(${out_exports} ${exports} PARENT_SCOPE)
endfunction()

# A DLL linked with --kill-at exports undecorated names, but the import library that the linker
# writes then lacks the decorated (name@bytes) symbols that stdcall callers reference. dlltool
# writes one that maps each decorated symbol to its undecorated export.
function(tessel_stdcall_import_library target def dllname)
  find_program(TESSEL_DLLTOOL NAMES ${CMAKE_CXX_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TESSEL_DLLTOOL} -d ${def} -D ${dllname} -k -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
