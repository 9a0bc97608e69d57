# Installs the build into a scratch prefix, then builds the host of tests/install against what
# was installed, once through the CMake package (find_package(Tessel)) and once with the flags
# pkg-config gives from tessel.pc, and runs both, and the installed tool.
#   -DBUILD_DIR= -DSOURCE_DIR= -DSCRATCH= -DGENERATOR= -DC_COMPILER= [-DTOOLCHAIN=] [-DEMULATOR=] [-DWINDOWS=1]
#   [-DSANITIZE=1: the modules were built with the sanitizers, so the hosts are too]
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(WINDOWS)
  set(exe ".exe")
  set(must bin/tessel.dll bin/tesselmm.dll bin/tesselxb.dll lib/libtessel.dll.a lib/libtesselmm.dll.a
           lib/libtesselxb.dll.a bin/tessel.exe)
else()
  set(exe "")
  # Each module under its versioned name, its soname and the name to link with.
  set(must bin/tessel)
  foreach(m tessel tesselmm tesselxb)
    list(APPEND must lib/lib${m}.so lib/lib${m}.so.1 lib/lib${m}.so.1.0.0)
  endforeach()
endif()
list(APPEND must include/tessel/tessel.h include/tessel/tessel.hpp include/tessel/tesselxb.h
     lib/cmake/Tessel/TesselConfig.cmake lib/cmake/Tessel/TesselConfigVersion.cmake lib/pkgconfig/tessel.pc
     share/tessel/examples/customers.dbf share/tessel/examples/orders.dbf
     share/tessel/bindings/pascal/Tessel.pas share/tessel/bindings/csharp/Tessel.cs share/tessel/bindings/vb/Tessel.bas)
foreach(f IN LISTS must)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(sanitize "")
if(SANITIZE)
  set(sanitize -fsanitize=address,undefined)
endif()

# The CMake package.
set(toolchain_arg "")
if(TOOLCHAIN)
  set(toolchain_arg -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install -B ${SCRATCH}/host -G ${GENERATOR} ${toolchain_arg}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${sanitize}"
    "-DCMAKE_EXE_LINKER_FLAGS=${sanitize}")
run(${CMAKE_COMMAND} --build ${SCRATCH}/host)

# pkg-config, as a Makefile or a shell would use it.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig
                        ${PKG_CONFIG} --cflags --libs tessel
                RESULT_VARIABLE rc OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-ltessel")
  message(FATAL_ERROR "pkg-config tessel: ${rc} ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(rpath "")
if(NOT WINDOWS)
  set(rpath "-Wl,-rpath,${prefix}/lib")
endif()
run(${C_COMPILER} ${sanitize} ${SOURCE_DIR}/tests/install/host.c ${flags} ${rpath} -o ${SCRATCH}/host/host_pkgconfig${exe})

if(NOT WINDOWS)
  # Programs record the sonames (libtessel.so.1), so they run where only those are installed,
  # as a runtime package has them: the names to link with are gone from here on.
  foreach(m tessel tesselmm tesselxb)
    file(REMOVE ${prefix}/lib/lib${m}.so)
  endforeach()
endif()

# The installed tool finds its modules from where it lies.
run(${EMULATOR} ${prefix}/bin/tessel${exe} --version)
if(NOT last_output MATCHES "^tessel 1\\.0\\.0 \\(library 1\\.0\\.0\\)")
  message(FATAL_ERROR "installed tessel --version: ${last_output}")
endif()
run(${EMULATOR} ${prefix}/bin/tessel${exe} dump ${prefix}/share/tessel/examples/orders --limit 1 --format csv)
if(NOT last_output MATCHES "1001,C001,2024-01-05")
  message(FATAL_ERROR "installed tessel dump: ${last_output}")
endif()

if(WINDOWS)
  # Windows looks for a program's DLLs in the program's folder.
  file(GLOB dlls ${prefix}/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${SCRATCH}/host)
endif()
foreach(host host_cmake host_pkgconfig)
  run(${EMULATOR} ${SCRATCH}/host/${host}${exe})
  if(NOT last_output MATCHES "DLLVersion: 1\\.0\\.0.*lPad: \\.\\.\\.Tessel.*engine: started.*host ok")
    message(FATAL_ERROR "${host}: ${last_output}")
  endif()
  message(STATUS "${host}: ok")
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
