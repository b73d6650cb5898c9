/* The tool as it was: bcrypt imported statically, so the loader resolves it before any of our code
   can restrict where DLLs come from. Exit 0 when a real provider answered. */
#include <windows.h>
/* bcrypt.h needs the types of windows.h. */
#include <bcrypt.h>

int wmain(void) {
  BCRYPT_ALG_HANDLE provider = NULL;
  if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, NULL, 0) != 0) return 1;
  BCryptCloseAlgorithmProvider(provider, 0);
  return 0;
}
