# The sound service's WAV chunk walk.
klcx_fuzz_target(wav_walk
  SOURCES ${KLCX_ROOT}/src/sound/wav_chunks.cpp
  INCLUDES ${KLCX_ROOT}/src/sound)
