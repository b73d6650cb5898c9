// Arguments arrive as UTF-16, so that any file name reaches the program intact.
#include <windows.h>

#include <string>
#include <vector>

#include "console.h"
#include "system_library_win.h"

int wmain(int argc, wchar_t** argv) {  // NOLINT(readability-identifier-naming): the C runtime names it
  // Deployment scripts run it from shared folders: DLLs come from System32 only.
  RestrictDllSearchToSystemFolder();
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return RunConsole(arguments, MakeConsolePlatform());
}
