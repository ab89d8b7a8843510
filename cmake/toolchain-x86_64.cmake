# Test build: 64-bit Windows, static runtime, every program run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KLCX_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
