# The web panel's HTTP request reader.
klcx_fuzz_target(http_request
  SOURCES ${KLCX_ROOT}/addons/network/http_request.c
  INCLUDES ${KLCX_ROOT}/addons/network)
