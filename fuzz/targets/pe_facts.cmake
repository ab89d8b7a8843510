# A module file's PE headers, read when a module does not load: its machine and its imports.
klcx_fuzz_target(pe_facts
  SOURCES ${KLCX_ROOT}/src/modules/pe_facts.cpp
  INCLUDES ${KLCX_ROOT}/src/modules)
