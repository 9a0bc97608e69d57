# Copies made by CopyTable, CopyStru and cbzap, read back by independent readers: Python's dbfread
# and dbf (fields, records, deletion marks) and Perl's XBase (the CDX tags and their keys). The
# copies are written by test_DBFUtils (CopyReadersExport) into the build folder, then checked by
# copy_readers_run.cmake. The readers are Debian packages of the build host (python3-dbfread,
# python3-dbf, libdbd-xbase-perl, libtime-parsedate-perl); in the Windows build the copies are
# made under Wine and read on the host.
if(TARGET test_DBFUtils)
  # The system's Python, where Debian installs the readers (a Python of the user's own may come
  # first on PATH).
  find_program(TESSEL_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(TESSEL_PERL perl)
  if(TESSEL_SYSTEM_PYTHON3 AND TESSEL_PERL)
    add_test(NAME copy_readers
             COMMAND ${CMAKE_COMMAND} -DTEST_EXE=$<TARGET_FILE:test_DBFUtils>
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                     -DOUT=${CMAKE_BINARY_DIR}/copy-readers -DPYTHON=${TESSEL_SYSTEM_PYTHON3}
                     -DPERL=${TESSEL_PERL} -DFIXTURES=${TESSEL_FIXTURES}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/copy_readers_run.cmake)
    # Without the shared fixtures the script says so and the test counts as skipped.
    set_tests_properties(copy_readers PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "^-- skipped: ")
  else()
    message(STATUS "copy_readers: python3 (/usr/bin) or perl not found; the test is left out")
  endif()
endif()
