#include "main_window.h"
#include "system_library_win.h"

// The command line and the show command are ignored: the window is always shown with SW_SHOW.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Before anything else can load a DLL: the program usually runs from a download folder.
  RestrictDllSearchToSystemFolder();
  RunMainWindow(instance);
  return 0;
}
