# The key-assignment component's reading of the settings records.
klcx_fuzz_target(key_records
  SOURCES ${KLCX_ROOT}/addons/key_assignments/key_record_reader.c
    ${KLCX_ROOT}/addons/key_assignments/profile_text.c
  INCLUDES ${KLCX_ROOT}/addons/key_assignments ${KLCX_ROOT}/sdk)
