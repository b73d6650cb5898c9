#include <cstdlib>

#include "main_window.h"

// The command line and the show command are ignored: the window is always shown with SW_SHOW.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RunMainWindow(instance);
  return 0;
}

// A GUI program has no stderr to print an uncaught exception's name on; replacing libstdc++'s
// verbose handler keeps its demangler (about 50 KB) out of the exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
