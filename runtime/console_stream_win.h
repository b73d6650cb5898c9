// A console program's standard output and error on Windows: a console window shows UTF-16 whatever its
// code page, while a pipe or a file gets the UTF-8 bytes a script reads.
#pragma once

#include <windows.h>

#include <string_view>

// `stream` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE; nothing happens where the stream is closed.
void WriteUtf8ToStdStream(DWORD stream, std::string_view utf8);
