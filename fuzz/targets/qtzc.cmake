# The script language's compiler behind tools/qtzc, and the checker its images must pass.
klcx_fuzz_target(qtzc
  SOURCES ${KLCX_ROOT}/tools/qts_compiler.cpp ${KLCX_ROOT}/tools/qts_line_map.cpp
    ${KLCX_ROOT}/tools/qtz_check.cpp ${KLCX_ROOT}/tools/qtz_instruction_text.cpp
  INCLUDES ${KLCX_ROOT}/tools ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core ${KLCX_ROOT}/sdk)
