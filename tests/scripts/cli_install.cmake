# cmake --install into a scratch prefix, then a tiny host built against the installed package
# both ways (find_package(Tessel) and pkg-config) and run: tests/install/run_install.cmake.
add_test(NAME cli_install
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSCRATCH=${CMAKE_BINARY_DIR}/cli-install-scratch "-DGENERATOR=${CMAKE_GENERATOR}"
    -DC_COMPILER=${CMAKE_C_COMPILER} "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DWINDOWS=$<BOOL:${WIN32}> -DSANITIZE=$<BOOL:${TESSEL_SANITIZE}>
    -P ${PROJECT_SOURCE_DIR}/tests/install/run_install.cmake)
set_tests_properties(cli_install PROPERTIES TIMEOUT 600)
