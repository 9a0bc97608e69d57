# Run by the check_layers test (cmake -P): writes a small src/xbase tree, runs the layer checker
# over it and compares the lines it names with the ones that break the rule; then the same tree
# with those lines gone must pass. Arguments: BASH, SCRIPT (tools/check-layers.sh), SCRATCH.
file(REMOVE_RECURSE ${SCRATCH})
set(x ${SCRATCH}/src/xbase)

# Each file: lines that may stay, and lines the checker must name (marked "BAD").
file(WRITE ${x}/util/status.hpp "#include \"tessel/tesselxb.h\"\n")
file(WRITE ${x}/util/bytes.hpp "#include <cstdint>\n#include \"tessel/tesselxb.h\"  // BAD\n")
file(WRITE ${x}/env/env.cpp
     "#include \"xbase/env/env.hpp\"\n#include \"xbase/util/status.hpp\"\n#include \"env.hpp\"\n")
file(WRITE ${x}/dbf/dbf_header.cpp
     "#include \"xbase/env/env.hpp\"\n"
     "#include \"xbase/cdx/cdx_format.hpp\"  // BAD: equal rank\n"
     "  #  include \"xbase/table/table.hpp\"  // BAD: higher rank\n"
     "#include \"../util/bytes.hpp\"  // BAD: climbs out\n"
     "#include <tessel/tessel.h>  // BAD: a public header\n"
     "// #include \"xbase/capi/capi.hpp\" is only a comment\n")
file(WRITE ${x}/memo/memo.hpp
     "#include \"xbase/expr/expr.hpp\"  // BAD: equal rank\n#include \"xbase/dbf/dbf_header.hpp\"\n")
file(WRITE ${x}/engine/engine.cpp
     "#include \"xbase/index/index_table.hpp\"\n#include \"xbase/capi/handles.hpp\"  // BAD\n")
file(WRITE ${x}/capi/capi.cpp
     "#include \"xbase/engine/engine.hpp\"\n#include \"tessel/tesselxb.h\"\n#include \"tessel/tessel.h\"\n")
file(WRITE ${x}/index/index_cdx.cpp "#include \"xbase/nowhere/x.hpp\"  // BAD: no such layer\n")
file(WRITE ${x}/odd/odd.cpp "int odd;  // BAD: a folder without a rank\n")
file(WRITE ${x}/loose.cpp "int loose;  // BAD: outside every folder\n")
file(WRITE ${x}/CMakeLists.txt "# not a source: not read\n")

# The lines marked BAD, as the checker names them (path:line).
set(want "")
file(GLOB_RECURSE sources RELATIVE ${SCRATCH} ${x}/*.cpp ${x}/*.hpp)
list(SORT sources)
foreach(rel IN LISTS sources)
  file(STRINGS ${SCRATCH}/${rel} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "// BAD")
      list(APPEND want "${rel}:${n}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${BASH} ${SCRIPT} ${SCRATCH} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the checker should fail the tree (exit 1), it gave ${rc}:\n${out}${err}")
endif()
set(got "")
string(REPLACE "\n" ";" out_lines "${out}")
foreach(line IN LISTS out_lines)
  if(line MATCHES "^([^:]+:[0-9]+): ")
    list(APPEND got "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT got)
list(SORT want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the checker named\n  ${got}\ninstead of\n  ${want}\nits output:\n${out}")
endif()

# Without the bad lines the tree passes.
foreach(rel IN LISTS sources)
  file(STRINGS ${SCRATCH}/${rel} lines)
  set(kept "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "// BAD")
      string(APPEND kept "${line}\n")
    endif()
  endforeach()
  file(WRITE ${SCRATCH}/${rel} "${kept}")
endforeach()
file(REMOVE_RECURSE ${x}/odd ${x}/loose.cpp)
execute_process(COMMAND ${BASH} ${SCRIPT} ${SCRATCH} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the checker should pass the mended tree, it gave ${rc}:\n${out}${err}")
endif()
