set(CMAKE_C_COMPILER ${HWID_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HWID_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HWID_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${HWID_MINGW_TRIPLE}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${HWID_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every program, tests included, carries its runtime: it imports only Windows system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Run Windows programs under Wine, each build tree with a Wine prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
