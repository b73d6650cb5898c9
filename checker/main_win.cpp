// Arguments arrive as UTF-16, so that any file name reaches the program intact.
#include <windows.h>

#include <vector>

#include "checker.h"
#include "system_library_win.h"

int wmain(int argc, wchar_t** argv) {  // NOLINT(readability-identifier-naming): the C runtime names it
  // Support staff run it from wherever a colleague dropped it: DLLs come from System32 only.
  RestrictDllSearchToSystemFolder();
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({ArgumentText(argv[i]), argv[i]});
  return RunChecker(arguments);
}
