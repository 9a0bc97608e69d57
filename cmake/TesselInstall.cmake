# What `cmake --install` places: the three modules, the public headers, the tessel tool, the
# sample tables, a CMake package (find_package(Tessel): Tessel::tessel, Tessel::tesselmm,
# Tessel::tesselxb) and a pkg-config file (tessel.pc). Included once, by the top-level
# CMakeLists.txt, after every target it names is defined.
# On Linux each module is installed as lib<m>.so.1.0.0 with its soname lib<m>.so.1 and the link
# name lib<m>.so beside it.
#
# The package's imported targets are written here rather than exported from the build's own
# targets: those carry the build's private parts (the internal libraries, warning flags), and a
# host needs only the modules and the headers.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)

# Installed modules find each other beside themselves, and the tool finds them in ../lib.
if(NOT WIN32)
  set_target_properties(tessel tesselmm tesselxb PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(tessel_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

install(TARGETS tesselmm tesselxb tessel
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tessel_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tessel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel/examples
        PATTERN .gitattributes EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/cli.md ${PROJECT_SOURCE_DIR}/docs/abi.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The tool's manual page and its bash completion.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tessel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/tessel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessel)
# The declarations for Pascal, C# and Visual Basic.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessel/bindings)

# Where each module's files lie below the prefix, for the package's imported targets.
if(WIN32)
  foreach(m tessel tesselmm tesselxb)
    set(TESSEL_PKG_${m}_LOCATION "${CMAKE_INSTALL_BINDIR}/${m}.dll")
    set(TESSEL_PKG_${m}_IMPLIB "${CMAKE_INSTALL_LIBDIR}/lib${m}.dll.a")
  endforeach()
else()
  # The versioned file and the soname that hosts linked with the package record (lib<m>.so.1).
  foreach(m tessel tesselmm tesselxb)
    set(TESSEL_PKG_${m}_LOCATION "${CMAKE_INSTALL_LIBDIR}/lib${m}.so.${PROJECT_VERSION}")
    set(TESSEL_PKG_${m}_SONAME "lib${m}.so.${PROJECT_VERSION_MAJOR}")
    set(TESSEL_PKG_${m}_IMPLIB "")
  endforeach()
endif()
set(TESSEL_PKG_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TesselConfig.cmake.in ${CMAKE_BINARY_DIR}/package/TesselConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TesselConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/TesselConfig.cmake ${CMAKE_BINARY_DIR}/package/TesselConfigVersion.cmake
        DESTINATION ${TESSEL_INSTALL_CMAKEDIR})

# pkg-config: the prefix is the one the file is installed under (computed from its place).
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessel.pc.in ${CMAKE_BINARY_DIR}/package/tessel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/tessel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
