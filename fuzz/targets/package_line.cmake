# The first line of a script package and the file it names.
klcx_fuzz_target(package_line
  SOURCES ${KLCX_ROOT}/src/script/package_line.cpp ${KLCX_ROOT}/src/core/path_expand.cpp
  INCLUDES ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core)
# The path service's Win32 calling convention means nothing to a native build.
target_compile_options(package_line_fuzz PRIVATE -Wno-ignored-attributes)
