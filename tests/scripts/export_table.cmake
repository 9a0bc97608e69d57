# The export table read off the built module with the binutils: exactly the 86 names under the
# library's version node, atoi under a version that is not the default, and the error hook's
# registration (Linux); 317 slots, the listed numbers and the version resource (Windows).
if(WIN32)
  find_program(TESSEL_OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
else()
  find_program(TESSEL_NM NAMES nm REQUIRED)
endif()
add_test(NAME export_table
  COMMAND ${CMAKE_COMMAND}
    -DLIBRARY=$<TARGET_FILE:tessel> -DEXPORTS=${PROJECT_SOURCE_DIR}/src/frame/exports.txt
    -DWINDOWS=${WIN32} -DNM=${TESSEL_NM} -DOBJDUMP=${TESSEL_OBJDUMP}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/loadcheck/export_table_run.cmake)
