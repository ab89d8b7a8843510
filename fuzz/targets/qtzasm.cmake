# The script assembler behind tools/qtzasm.
klcx_fuzz_target(qtzasm
  SOURCES ${KLCX_ROOT}/tools/qtz_assembler.cpp
  INCLUDES ${KLCX_ROOT}/tools ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core ${KLCX_ROOT}/sdk)
