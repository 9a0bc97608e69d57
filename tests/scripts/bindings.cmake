# The declarations for other languages (bindings/, python/tessel/_signatures.py) are what
# tools/bindings/generate.py writes from the export list and the routines' kinds, which it checks
# against exports.txt and tessel.h; the Visual Basic module is read back against the export list
# (and the reading itself is checked on broken copies). The host's Python runs them.
if(NOT WIN32)
  find_program(TESSEL_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(TESSEL_SYSTEM_PYTHON3)
    add_test(NAME bindings_generated COMMAND ${TESSEL_SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/bindings/generate.py --check)
    add_test(NAME bindings_vb COMMAND ${TESSEL_SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/bindings/check_vb.py)
    add_test(NAME bindings_vb_self_test COMMAND ${TESSEL_SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/bindings/check_vb.py --self-test)
  endif()
endif()
