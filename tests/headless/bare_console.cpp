// The smallest console program, built like mvhwid: prints one line. The yardstick for its start-up time.
#include <windows.h>

int wmain() {  // NOLINT(readability-identifier-naming): the C runtime names it
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "bare\n", 5, &written, nullptr);
  return 0;
}
