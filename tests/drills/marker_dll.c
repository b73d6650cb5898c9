/* A DLL that must never be loaded. Planted under the name of a DLL the tool uses, in the folder a
   download lands in, it leaves "<its own path>.loaded" behind when it is loaded, and fails every
   hashing call that reaches it. */
#include <windows.h>

static void RecordLoad(HMODULE self) {
  wchar_t path[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  lstrcpyW(path + length, L".loaded");
  const HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) RecordLoad(self);
  return TRUE;
}

#define NOT_SUPPORTED ((LONG)0xC00000BBL)

__declspec(dllexport) LONG WINAPI BCryptOpenAlgorithmProvider(void* a, const wchar_t* b, const wchar_t* c, ULONG d) {
  (void)a, (void)b, (void)c, (void)d;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptGetProperty(void* a, const wchar_t* b, void* c, ULONG d, ULONG* e, ULONG f) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptCreateHash(void* a, void* b, void* c, ULONG d, void* e, ULONG f, ULONG g) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptHashData(void* a, void* b, ULONG c, ULONG d) {
  (void)a, (void)b, (void)c, (void)d;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptFinishHash(void* a, void* b, ULONG c, ULONG d) {
  (void)a, (void)b, (void)c, (void)d;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptDestroyHash(void* a) {
  (void)a;
  return NOT_SUPPORTED;
}
__declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void* a, ULONG b) {
  (void)a, (void)b;
  return NOT_SUPPORTED;
}
