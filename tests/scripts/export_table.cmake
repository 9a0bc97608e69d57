# Each module's export table read off the built file with the binutils, against its export list:
# on Linux exactly the listed names (under the module's version node, or unversioned for the
# engine; for the library atoi under a version that is not the default, and the error hook's
# registration beside the routines), nothing else, and the soname; on Windows the module name, the listed export numbers,
# the decorated names in the import library, and for the library 317 slots and the version
# resource.
if(WIN32)
  find_program(TESSEL_OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
  find_program(TESSEL_NM NAMES i686-w64-mingw32-nm nm REQUIRED)
else()
  find_program(TESSEL_NM NAMES nm REQUIRED)
  find_program(TESSEL_OBJDUMP NAMES objdump REQUIRED)
endif()

# tessel_export_table_test(<test> <target> <list> [COUNT <names>] [NODE <node>] [SLOTS <n>]
#                          [NEEDED <modules>...] [NONDEFAULT <names>...] [ALSO <names>...]
#                          [VERSION_RESOURCE])
#   NONDEFAULT: listed names exported on Linux under NODE as a version that is not the default;
#   ALSO: names the Linux module exports under NODE beside the list.
function(tessel_export_table_test name target list)
  cmake_parse_arguments(PARSE_ARGV 3 arg "VERSION_RESOURCE" "COUNT;NODE;SLOTS" "NEEDED;NONDEFAULT;ALSO")
  if(WIN32)
    set(implib $<TARGET_LINKER_FILE:${target}>)
    set(soname "")
  else()
    set(implib "")
    set(soname $<TARGET_SONAME_FILE_NAME:${target}>)
  endif()
  set(needed "")
  foreach(m IN LISTS arg_NEEDED)
    if(NOT WIN32)
      list(APPEND needed $<TARGET_SONAME_FILE_NAME:${m}>)
    endif()
  endforeach()
  list(JOIN needed "," needed)
  list(JOIN arg_NONDEFAULT "," nondefault)
  list(JOIN arg_ALSO "," also)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DLIBRARY=$<TARGET_FILE:${target}> -DMODULE=${target} -DEXPORTS=${list}
      -DCOUNT=${arg_COUNT} -DNODE=${arg_NODE} -DSLOTS=${arg_SLOTS} -DSONAME=${soname} -DNEEDED=${needed}
      -DNONDEFAULT=${nondefault} -DALSO=${also}
      -DIMPLIB=${implib} -DVERSION_RESOURCE=${arg_VERSION_RESOURCE}
      -DWINDOWS=${WIN32} -DNM=${TESSEL_NM} -DOBJDUMP=${TESSEL_OBJDUMP}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/export_table_run.cmake)
endfunction()

tessel_export_table_test(export_table tessel ${PROJECT_SOURCE_DIR}/src/frame/exports.txt COUNT 86
                         NODE TESSEL_1.0 SLOTS 317 NEEDED tesselmm tesselxb NONDEFAULT atoi
                         ALSO TesselSetErrorHook VERSION_RESOURCE)
tessel_export_table_test(export_table_mm tesselmm ${PROJECT_SOURCE_DIR}/src/mm/exports.txt COUNT 3
                         NODE TESSELMM_1.0 SLOTS 3)
tessel_export_table_test(export_table_xb tesselxb ${PROJECT_SOURCE_DIR}/src/xbase/capi/xb_exports.txt)
