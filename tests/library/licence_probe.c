/* A plain C caller of the report, the request and the licence check, as the vendor's activation dialog
   would be. Its arguments come from the wide command line as UTF-8, so that a name may be any text.
   licence_probe report: the report's JSON on standard output, after the size asked for and a buffer
   one byte short have been answered as documented (exit 100 and up when not).
   licence_probe request PRODUCT NAME EMAIL: mvhwid_request's JSON, with the same checks; exit 3, with
   nothing printed, where the library refuses the request (*needed 0).
   licence_probe check KEY.pem LICENCE PRODUCT: "CODE PRODUCT|CUSTOMER|EXPIRES|FEATURES|MATCHED|FLASH" on one
   line, FLASH being whether the feature "flash" is granted.
   licence_probe install HOME KEY.pem LICENCE PRODUCT, installed HOME KEY.pem PRODUCT: the home's calls, as
   "CODE PRODUCT|CUSTOMER|EXPIRES|LATEST_SEEN"; remove HOME: the code.
   licence_probe race HOME KEY.pem LICENCE PRODUCT SECONDS: installs LICENCE and checks the home over and over
   for SECONDS, while another process may do the same: prints "ok INSTALLS" where every install held and every
   check found a whole licence that holds, else the first other code and exits 1. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvhwid.h"

#define kMaxArguments 7

static char* ReadAll(const wchar_t* path, size_t* size) {
  FILE* file = _wfopen(path, L"rb");
  if (file == NULL) return NULL;
  char* bytes = malloc(65536 + 1);
  *size = bytes != NULL ? fread(bytes, 1, 65536, file) : 0;
  fclose(file);
  if (bytes != NULL) bytes[*size] = '\0';
  return bytes;
}

/* mvhwid_report or mvhwid_request, with the arguments of the command line after the mode. */
typedef int (*JsonCall)(char** args, char* json, size_t size, size_t* needed);

static int ReportCall(char** args, char* json, size_t size, size_t* needed) {
  (void)args;
  return mvhwid_report(json, size, needed);
}

static int RequestCall(char** args, char* json, size_t size, size_t* needed) {
  return mvhwid_request(args[0], args[1], args[2], json, size, needed);
}

static int PrintJson(JsonCall call, char** args) {
  size_t needed = 1;
  const int sized = call(args, NULL, 0, &needed);
  if (sized == MVHWID_ERROR_ARGUMENT && needed == 0) return 3;
  if (sized != MVHWID_ERROR_BUFFER || needed < 2) return 100;
  char* json = malloc(needed);
  if (json == NULL) return 101;
  memset(json, 'x', needed);
  size_t again = 0;
  if (call(args, json, needed - 1, &again) != MVHWID_ERROR_BUFFER || again != needed) return 102;
  for (size_t i = 0; i < needed; ++i) {
    if (json[i] != 'x') return 103;
  }
  if (call(args, json, needed, &again) != MVHWID_OK || again != needed || strlen(json) + 1 != needed) return 104;
  _setmode(_fileno(stdout), _O_BINARY);
  fputs(json, stdout);
  free(json);
  return 0;
}

static int Check(const wchar_t* keyPath, const wchar_t* licencePath, const char* product) {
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

static void PrintHome(int code, const mvhwid_licence_info* info) {
  printf("%d %s|%s|%s|%s\n", code, info->product, info->customer, info->expires, info->latest_seen);
}

static char* ReadKey(const char* path) {
  size_t size = 0;
  const int units = MultiByteToWideChar(CP_UTF8, 0, path, -1, NULL, 0);
  wchar_t* wide = units > 0 ? malloc((size_t)units * sizeof(wchar_t)) : NULL;
  char* key = NULL;
  if (wide != NULL && MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, units) > 0) key = ReadAll(wide, &size);
  free(wide);
  return key;
}

static int HomeCall(int argc, char** argv) {
  mvhwid_licence_info info;
  char* key;
  int code;
  if (strcmp(argv[1], "remove") == 0) {
    if (argc != 3) return 2;
    printf("%d\n", mvhwid_remove_licence(argv[2]));
    return 0;
  }
  key = ReadKey(argv[3]);
  if (key == NULL) return 110;
  memset(&info, 0, sizeof info);
  info.size = sizeof info;
  if (strcmp(argv[1], "install") == 0 && argc == 6) {
    code = mvhwid_install_licence(argv[2], argv[4], key, argv[5], &info);
  } else if (strcmp(argv[1], "installed") == 0 && argc == 5) {
    code = mvhwid_check_installed(argv[2], key, argv[4], &info);
  } else if (strcmp(argv[1], "race") == 0 && argc == 7) {
    const DWORD end = GetTickCount() + (DWORD)atoi(argv[6]) * 1000;
    long installs = 0;
    while ((LONG)(GetTickCount() - end) < 0) {
      code = mvhwid_install_licence(argv[2], argv[4], key, argv[5], &info);
      if (code == MVHWID_OK) code = mvhwid_check_installed(argv[2], key, argv[5], &info);
      if (code != MVHWID_OK) {
        printf("install %ld: %d\n", installs, code);
        return 1;
      }
      ++installs;
    }
    printf("ok %ld\n", installs);
    free(key);
    return 0;
  } else {
    return 2;
  }
  if (info.result != code) return 111;
  PrintHome(code, &info);
  free(key);
  return 0;
}

static char* Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* utf8 = size > 0 ? malloc((size_t)size) : NULL;
  if (utf8 != NULL) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
  return utf8;
}

int wmain(int argc, wchar_t** wargv) {
  char* argv[kMaxArguments] = {0};
  if (argc > kMaxArguments) return 2;
  for (int i = 0; i < argc; ++i) {
    argv[i] = Utf8(wargv[i]);
    if (argv[i] == NULL) return 2;
  }
  if (argc == 2 && strcmp(argv[1], "report") == 0) return PrintJson(ReportCall, argv + 2);
  if (argc == 5 && strcmp(argv[1], "request") == 0) return PrintJson(RequestCall, argv + 2);
  if (argc == 5 && strcmp(argv[1], "check") == 0) return Check(wargv[2], wargv[3], argv[4]);
  if (argc >= 3 && (strcmp(argv[1], "install") == 0 || strcmp(argv[1], "installed") == 0 ||
                    strcmp(argv[1], "remove") == 0 || strcmp(argv[1], "race") == 0)) {
    return HomeCall(argc, argv);
  }
  return 2;
}
