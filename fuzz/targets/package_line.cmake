# The first line of a script package and the file it names.
klcx_fuzz_target(package_line
  SOURCES ${KLCX_ROOT}/src/script/package_line.cpp ${KLCX_ROOT}/src/core/path_expand.cpp
  INCLUDES ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core)
