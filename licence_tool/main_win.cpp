// Arguments arrive as UTF-16, so that any file name reaches the program intact.
#include <windows.h>

#include <vector>

#include "licence_tool.h"
#include "system_library_win.h"

int wmain(int argc, wchar_t** argv) {  // NOLINT(readability-identifier-naming): the C runtime names it
  // The tool may run from a downloads folder: DLLs, bcrypt.dll above all, come from System32 only.
  RestrictDllSearchToSystemFolder();
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({ArgumentText(argv[i]), argv[i]});
  return RunLicenceTool(arguments, MakeLicenceToolSystem());
}
