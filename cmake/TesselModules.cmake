# Helpers that build the three modules the same way.
#
# tessel_family_sources(<folder> <out_core> <out_exports> [RECURSE])
#   Collects a folder's sources by convention, so that adding a file needs no edit here:
#     src/<folder>/*.cpp           compiled into the internal library (tessel_core, tesselxb_core)
#     src/<folder>/*_exports.cpp   the exported C wrappers; compiled into the shipped module only
#     *_posix.cpp / *_windows.cpp  the platform half chosen by the build
#     (and *_posix_exports.cpp / *_windows_exports.cpp: exports of one platform only)
#   RECURSE takes the sources of the folders below as well (the engine keeps one folder a layer).
function(tessel_family_sources family out_core out_exports)
  cmake_parse_arguments(PARSE_ARGV 3 arg "RECURSE" "" "")
  if(arg_RECURSE)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${family}/*.cpp)
  else()
    file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${family}/*.cpp)
  endif()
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

# tessel_module_exports(<target> LIST <file> [NODE <version node>] [LINUX_ALSO <names>...])
#   Gives a module exactly the routines of its export list, and marks its sources as the module's
#   own (TESSEL_BUILDING_MODULE: TESSEL_API in tessel.h then makes a definition visible).
#   The list has one routine a line, "[number] name bytes": the export number in the Windows
#   export table (none: the linker numbers it), the case-sensitive name, and the bytes of its
#   arguments, the 32-bit stdcall decoration (name@bytes). '#' starts a comment line.
#   From it come, in the target's binary folder:
#     <target>.map  the Linux version script: the names (and LINUX_ALSO) under NODE, or
#                   unversioned without NODE
#     <target>.def  the Windows module-definition file: each decorated name with its number
#   On Windows the DLL is named <target>.dll and exports the names undecorated (--kill-at), and
#   its import library is written again from the .def (tessel_stdcall_import_library).
function(tessel_module_exports target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIST;NODE" "LINUX_ALSO")
  if(NOT arg_LIST OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tessel_module_exports(${target} LIST <file> [NODE <node>])")
  endif()
  get_filename_component(list_file ${arg_LIST} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})

  file(STRINGS ${list_file} lines)
  set(map_body "")
  set(def_body "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^(([0-9]+) )?([A-Za-z_][A-Za-z0-9_]*) ([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${list_file}: not \"[number] name bytes\": ${line}")
    endif()
    string(APPEND map_body "    ${CMAKE_MATCH_3};\n")
    # The symbol carries the stdcall decoration; --kill-at exports it undecorated.
    if(CMAKE_MATCH_2)
      string(APPEND def_body "  ${CMAKE_MATCH_3}@${CMAKE_MATCH_4} @${CMAKE_MATCH_2}\n")
    else()
      string(APPEND def_body "  ${CMAKE_MATCH_3}@${CMAKE_MATCH_4}\n")
    endif()
  endforeach()
  if(map_body STREQUAL "")
    message(FATAL_ERROR "${list_file} lists no routine")
  endif()
  # Symbols the Linux module exports beside its routines (no stdcall, no ordinal, not on Windows).
  foreach(name IN LISTS arg_LINUX_ALSO)
    string(APPEND map_body "    ${name};\n")
  endforeach()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # Written only when they change, so that a new configure run relinks nothing.
  set(node "")
  if(arg_NODE)
    set(node "${arg_NODE} ")
  endif()
  file(WRITE ${out}.map.new "${node}{\n  global:\n${map_body}  local:\n    *;\n};\n")
  file(WRITE ${out}.def.new "LIBRARY ${target}.dll\nEXPORTS\n${def_body}")
  foreach(ext map def)
    file(COPY_FILE ${out}.${ext}.new ${out}.${ext} ONLY_IF_DIFFERENT)
    file(REMOVE ${out}.${ext}.new)
  endforeach()

  target_compile_definitions(${target} PRIVATE TESSEL_BUILDING_MODULE)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
    target_sources(${target} PRIVATE ${out}.def)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    tessel_stdcall_import_library(${target} ${out}.def ${target}.dll)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${out}.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out}.map)
  endif()
endfunction()

# tessel_module_soname(<target>)
#   A Linux module carries its major version in its name: lib<target>.so.1.0.0, with the soname
#   lib<target>.so.1 (what hosts record and the loader looks for) and lib<target>.so as the name
#   to link with. Windows names stay tessel.dll, tesselmm.dll, tesselxb.dll.
function(tessel_module_soname target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
endfunction()
