#include "system_library_win.h"

#include <string>

namespace {

// kernel32 is a known DLL, mapped into every process before its first instruction: asking it for
// a name loads nothing.
template <typename Function>
Function FindKernel32Function(const LoaderApi& api, const char* name) {
  return FindFunction<Function>(api.getModuleHandle(L"kernel32.dll"), name, api);
}

// The LOAD_LIBRARY_SEARCH_* flags came with AddDllDirectory; where it is missing they are refused.
bool SupportsSearchFlags(const LoaderApi& api) {
  return FindKernel32Function<decltype(&AddDllDirectory)>(api, "AddDllDirectory") != nullptr;
}

}  // namespace

void RestrictDllSearchToSystemFolder(const LoaderApi& api) {
  if (const auto setDefault =
          FindKernel32Function<decltype(&SetDefaultDllDirectories)>(api, "SetDefaultDllDirectories")) {
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  api.setDllDirectory(L"");
}

UniqueModule LoadSystemLibrary(const wchar_t* name, const LoaderApi& api) {
  if (SupportsSearchFlags(api)) return {api.loadLibraryEx(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), FreeLibrary};

  // Without the flags, a full path is the only way to name the folder; the DLL's own imports are
  // then looked up beside it, in the system folder, too.
  wchar_t folder[MAX_PATH] = {};
  const UINT length = api.getSystemDirectory(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {nullptr, FreeLibrary};
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return {api.loadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), FreeLibrary};
}
