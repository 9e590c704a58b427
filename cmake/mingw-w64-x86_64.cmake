# 64-bit Windows, run here by Wine's 64-bit side.
set(QUILLROT_MINGW_ARCH x86_64)
set(QUILLROT_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
