# The xBase engine's test program: JSON for the oracle files, the C interface module for the test
# compiled as C, the peer helper that plays a second process in the sharing tests, and the
# stand-in for another program of the FoxPro family.
if(TARGET test_xbase)
  # nlohmann/json is header-only (Debian's nlohmann-json3-dev); a folder of our own holding only
  # it lets the Windows cross build read it without seeing any other host header.
  set(xb_json_dir ${CMAKE_BINARY_DIR}/xb-json-include)
  file(MAKE_DIRECTORY ${xb_json_dir})
  if(NOT EXISTS ${xb_json_dir}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${xb_json_dir}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(test_xbase SYSTEM PRIVATE ${xb_json_dir})
  target_link_libraries(test_xbase PRIVATE tesselxb)

  add_executable(xb_peer ${PROJECT_SOURCE_DIR}/tests/xbase/peer/xb_peer.cpp)
  target_link_libraries(xb_peer PRIVATE tesselxb_core tessel_warnings)
  add_dependencies(test_xbase xb_peer)

  # The stand-in (tests/xbase/family): its own file and lock code, the engine's CDX page code only.
  add_executable(xb_family ${PROJECT_SOURCE_DIR}/tests/xbase/family/xb_family.cpp
                           ${PROJECT_SOURCE_DIR}/tests/xbase/family/family_file_${TESSEL_PLATFORM}.cpp)
  target_link_libraries(xb_family PRIVATE tesselxb_core tessel_warnings)
  add_dependencies(test_xbase xb_family)
endif()
