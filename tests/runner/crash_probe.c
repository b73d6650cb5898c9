/* Crashes on purpose, for the test that shows a crash under the Wine runner ends its program at once.
   No argument: exits 0, so that the prefix exists before anything is timed. "crash": writes through a
   null pointer; "crash-with-window": the same with a window shown. It imports user32, with which Wine
   asks in a message box before it starts a debugger unless AeDebug's Auto is 1. */
#include <wchar.h>
#include <windows.h>

static void WriteThroughNull(void) {
  volatile int* volatile nowhere = NULL;
  *nowhere = 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 0;
  if (wcscmp(argv[1], L"crash-with-window") == 0) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"crash probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                        NULL, NULL, GetModuleHandleW(NULL), NULL);
    if (window == NULL) return 2;
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  } else if (wcscmp(argv[1], L"crash") != 0) {
    return 2;
  }
  WriteThroughNull();
  return 0;
}
