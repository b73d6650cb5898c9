// The smallest console program, built like mvhwid: prints one line. The yardstick for its start-up time;
// built a second time importing user32 as mvhwid does, to show what that import costs.
#include <windows.h>

int wmain() {  // NOLINT(readability-identifier-naming): the C runtime names it
#ifdef HWID_BARE_WITH_USER32
  // Never true: the call is there for its import.
  if (GetCurrentProcessId() == 0) MessageBoxW(nullptr, L"", L"", MB_OK);
#endif
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "bare\n", 5, &written, nullptr);
  return 0;
}
