# The script image loader and the interpreter running the image's programs; the interpreter's
# calls out of itself land in the harness's stand-ins.
klcx_fuzz_target(script_run
  SOURCES ${KLCX_ROOT}/src/script/loaded_script.cpp ${KLCX_ROOT}/src/script/interpreter.cpp
  INCLUDES ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core ${KLCX_ROOT}/sdk)
# A smaller budget than the core's, so a program that loops ends in well under a millisecond.
target_compile_definitions(script_run_fuzz PRIVATE KLCX_SCRIPT_INSTRUCTION_BUDGET=100000)
