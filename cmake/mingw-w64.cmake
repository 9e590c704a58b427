# Cross-compiles for Windows with MinGW-w64 from Debian's g++-mingw-w64-* packages, for
# the processor the including toolchain file names in QUILLROT_MINGW_ARCH. Linked
# statically, so that quillrot.exe needs no DLLs beside it. The build's tests run what
# it makes under the Wine loader named in QUILLROT_WINE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLROT_MINGW_ARCH})
set(CMAKE_CXX_COMPILER ${QUILLROT_MINGW_ARCH}-w64-mingw32-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLROT_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLROT_WINE})
