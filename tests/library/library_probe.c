/* A plain C caller of the library, as the vendor's software would be: prints the HWID and the
   library's version, and checks the documented answer to a null buffer. Exit: mvhwid_compute's code. */
#include <stdio.h>
#include <string.h>

#include "mvhwid.h"

int main(void) {
  char hwid[65];
  memset(hwid, 'x', sizeof hwid);
  if (mvhwid_compute(NULL) != MVHWID_ERROR_ARGUMENT) return 100;
  const int result = mvhwid_compute(hwid);
  if (memchr(hwid, '\0', sizeof hwid) == NULL) return 101;
  printf("%s\n%s\n", hwid, mvhwid_version());
  return result;
}
