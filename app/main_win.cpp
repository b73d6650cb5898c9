#include "main_window.h"

// The command line and the show command are ignored: the window is always shown with SW_SHOW.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RunMainWindow(instance);
  return 0;
}
