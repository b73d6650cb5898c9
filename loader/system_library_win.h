// Where the program's DLLs come from: the system folder only. A browser drops downloads, the program
// among them, into a folder any web page can write to, and Windows looks in a program's own folder
// (and in the current directory) before System32 for every DLL that is not one of its known DLLs.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;

// The loader calls this layer makes; tests wrap them to see and fail them.
struct LoaderApi {
  decltype(&GetModuleHandleW) getModuleHandle = GetModuleHandleW;
  decltype(&GetProcAddress) getProcAddress = GetProcAddress;
  decltype(&LoadLibraryExW) loadLibraryEx = LoadLibraryExW;
  decltype(&GetSystemDirectoryW) getSystemDirectory = GetSystemDirectoryW;
  decltype(&SetDllDirectoryW) setDllDirectory = SetDllDirectoryW;
};

// The first thing an entry point does: every later load, ours or a system DLL's on our behalf,
// searches the system folder only, and the current directory never. Windows 7 without its 2011
// loader update lacks SetDefaultDllDirectories; there only the current directory is taken away.
void RestrictDllSearchToSystemFolder(const LoaderApi& api = {});

// Loads `name` (a file name such as L"bcrypt.dll") from the system folder; null when it cannot.
UniqueModule LoadSystemLibrary(const wchar_t* name, const LoaderApi& api = {});

// A function of a loaded DLL under its own type; null when the DLL or the name is missing.
template <typename Function>
Function FindFunction(HMODULE module, const char* name, const LoaderApi& api = {}) {
  static_assert(std::is_pointer_v<Function>);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(api.getProcAddress(module, name)));
}
