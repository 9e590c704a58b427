# 32-bit Windows, run here by Wine's 32-bit side.
set(QUILLROT_MINGW_ARCH i686)
set(QUILLROT_WINE /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
