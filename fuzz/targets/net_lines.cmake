# The network module's TCP line protocol.
klcx_fuzz_target(net_lines
  SOURCES ${KLCX_ROOT}/addons/network/net_lines.c
  INCLUDES ${KLCX_ROOT}/addons/network)
