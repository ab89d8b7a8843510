# Deliverable build: 32-bit Windows, static runtime.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KLCX_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
