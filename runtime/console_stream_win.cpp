/*
 * Writes UTF-8 text to a standard stream: converted to UTF-16 for a console window, passed on as
 * raw bytes otherwise.
 */
#include "console_stream_win.h"

#include <string>

void WriteUtf8ToStdStream(DWORD stream, std::string_view utf8) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so it chooses the UTF-16 path.
  if (GetConsoleMode(handle, &mode)) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) return;
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), units);
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // A short write leaves the rest for the next pass; a failed write or zero bytes written stops
  // the loop.
  while (!utf8.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) || written == 0) return;
    utf8.remove_prefix(written);
  }
}
