/* A plain C caller of the report and the licence check, as the vendor's activation dialog would be.
   licence_probe report: the report's JSON on standard output, after the size asked for and a buffer
   one byte short have been answered as documented (exit 100 and up when not).
   licence_probe check KEY.pem LICENCE PRODUCT: "CODE PRODUCT|CUSTOMER|EXPIRES|FEATURES|MATCHED|FLASH" on one
   line, FLASH being whether the feature "flash" is granted. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvhwid.h"

static char* ReadAll(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  char* bytes = malloc(65536 + 1);
  *size = bytes != NULL ? fread(bytes, 1, 65536, file) : 0;
  fclose(file);
  if (bytes != NULL) bytes[*size] = '\0';
  return bytes;
}

static int Report(void) {
  size_t needed = 0;
  if (mvhwid_report(NULL, 0, &needed) != MVHWID_ERROR_BUFFER || needed < 2) return 100;
  char* json = malloc(needed);
  if (json == NULL) return 101;
  memset(json, 'x', needed);
  size_t again = 0;
  if (mvhwid_report(json, needed - 1, &again) != MVHWID_ERROR_BUFFER || again != needed) return 102;
  for (size_t i = 0; i < needed; ++i) {
    if (json[i] != 'x') return 103;
  }
  if (mvhwid_report(json, needed, &again) != MVHWID_OK || again != needed || strlen(json) + 1 != needed) return 104;
  _setmode(_fileno(stdout), _O_BINARY);
  fputs(json, stdout);
  free(json);
  return 0;
}

static int Check(const char* keyPath, const char* licencePath, const char* product) {
  size_t keySize = 0;
  size_t licenceSize = 0;
  char* key = ReadAll(keyPath, &keySize);
  char* licence = ReadAll(licencePath, &licenceSize);
  if (key == NULL || licence == NULL) return 110;
  mvhwid_licence_info info;
  info.size = sizeof info;
  const int code = mvhwid_check_licence(licence, licenceSize, key, product, &info);
  if (info.result != code || info.size != sizeof info) return 111;
  printf("%d %s|%s|%s|%s|%d%d%d%d|%d\n", code, info.product, info.customer, info.expires, info.features,
         info.hwid_matched, info.guid_matched, info.system_uuid_matched, info.cpu_matched,
         mvhwid_licence_has_feature(&info, "flash"));
  free(key);
  free(licence);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "report") == 0) return Report();
  if (argc == 5 && strcmp(argv[1], "check") == 0) return Check(argv[2], argv[3], argv[4]);
  return 2;
}
