# The line map reader of the script tools and simhost's trace, on any image file.
klcx_fuzz_target(qts_line_map
  SOURCES ${KLCX_ROOT}/tools/qts_line_map.cpp
  INCLUDES ${KLCX_ROOT}/tools ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core ${KLCX_ROOT}/sdk)
