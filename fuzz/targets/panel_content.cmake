# The network module's reading of the core's content records, and the lines and JSON it writes.
klcx_fuzz_target(panel_content
  SOURCES ${KLCX_ROOT}/addons/network/panel_content.c
  INCLUDES ${KLCX_ROOT}/addons/network)
