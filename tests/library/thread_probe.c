/* Every function of the library from several threads at once, each answer compared with the one the
   same call gave before any thread started: the HWID, the report, a request, and the check of each
   licence named (its code, the whole info struct and whether "flash" is granted).
   thread_probe THREADS ROUNDS KEY.pem LICENCE...: "ok THREADS ROUNDS CALLS: CODE..." (each licence's code) and
   exit 0 when every answer matched; otherwise the first difference of each thread that met one, and exit 1. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvhwid.h"

#define kMaxLicences 8
#define kMaxThreads 64
#define kProduct "Tarnix J2534 PassThru"

typedef struct Answers {
  char hwid[65];
  int hwidCode;
  char* report;
  char* request;
  int codes[kMaxLicences];
  mvhwid_licence_info infos[kMaxLicences];
  int flash[kMaxLicences];
} Answers;

typedef struct Worker {
  int rounds;
  long calls;
  char difference[200];
} Worker;

static char* gKey;
static char* gLicences[kMaxLicences];
static size_t gLicenceSizes[kMaxLicences];
static int gLicenceCount;
static Answers gExpected;
static HANDLE gStart;

static char* ReadAll(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  char* bytes = malloc(65536 + 1);
  *size = bytes != NULL ? fread(bytes, 1, 65536, file) : 0;
  fclose(file);
  if (bytes != NULL) bytes[*size] = '\0';
  return bytes;
}

/* The report or the request, sized first; NULL where either call failed. */
static char* Json(int request) {
  size_t needed = 0;
  int code = request ? mvhwid_request(kProduct, "J\xc3\xb6rg M\xc3\xbcller", "it@example.com", NULL, 0, &needed)
                     : mvhwid_report(NULL, 0, &needed);
  if (code != MVHWID_ERROR_BUFFER) return NULL;
  char* json = malloc(needed);
  if (json == NULL) return NULL;
  code = request ? mvhwid_request(kProduct, "J\xc3\xb6rg M\xc3\xbcller", "it@example.com", json, needed, &needed)
                 : mvhwid_report(json, needed, &needed);
  if (code != MVHWID_OK) {
    free(json);
    return NULL;
  }
  return json;
}

static void Answer(Answers* answers) {
  memset(answers, 0, sizeof *answers);
  answers->hwidCode = mvhwid_compute(answers->hwid);
  answers->report = Json(0);
  answers->request = Json(1);
  for (int i = 0; i < gLicenceCount; ++i) {
    answers->infos[i].size = sizeof answers->infos[i];
    answers->codes[i] = mvhwid_check_licence(gLicences[i], gLicenceSizes[i], gKey, kProduct, &answers->infos[i]);
    answers->flash[i] = mvhwid_licence_has_feature(&answers->infos[i], "flash");
  }
}

static int SameText(const char* a, const char* b) {
  return (a == NULL && b == NULL) || (a != NULL && b != NULL && strcmp(a, b) == 0);
}

/* What differs from the answers before the threads, or NULL. */
static const char* Difference(const Answers* got) {
  if (got->hwidCode != gExpected.hwidCode || strcmp(got->hwid, gExpected.hwid) != 0) return "the HWID";
  if (!SameText(got->report, gExpected.report)) return "the report";
  if (!SameText(got->request, gExpected.request)) return "the request";
  for (int i = 0; i < gLicenceCount; ++i) {
    if (got->codes[i] != gExpected.codes[i] || got->flash[i] != gExpected.flash[i] ||
        memcmp(&got->infos[i], &gExpected.infos[i], sizeof got->infos[i]) != 0) {
      return "a licence's check";
    }
  }
  return NULL;
}

static DWORD WINAPI Work(LPVOID parameter) {
  Worker* worker = (Worker*)parameter;
  WaitForSingleObject(gStart, INFINITE);
  for (int round = 0; round < worker->rounds; ++round) {
    Answers got;
    Answer(&got);
    worker->calls += 4 + 2 * gLicenceCount;
    const char* difference = Difference(&got);
    free(got.report);
    free(got.request);
    if (difference != NULL) {
      snprintf(worker->difference, sizeof worker->difference, "round %d: %s differs", round, difference);
      break;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 5 || argc - 4 > kMaxLicences) return 2;
  const int threads = atoi(argv[1]);
  const int rounds = atoi(argv[2]);
  if (threads < 1 || threads > kMaxThreads || rounds < 1) return 2;
  size_t keySize = 0;
  gKey = ReadAll(argv[3], &keySize);
  gLicenceCount = argc - 4;
  for (int i = 0; i < gLicenceCount; ++i) {
    gLicences[i] = ReadAll(argv[4 + i], &gLicenceSizes[i]);
    if (gLicences[i] == NULL) return 2;
  }
  if (gKey == NULL) return 2;
  Answer(&gExpected);
  if (gExpected.hwidCode != MVHWID_OK || gExpected.report == NULL || gExpected.request == NULL) {
    printf("no answer before the threads: HWID %d, report %s, request %s\n", gExpected.hwidCode,
           gExpected.report ? "made" : "none", gExpected.request ? "made" : "none");
    return 1;
  }

  Worker workers[kMaxThreads];
  HANDLE handles[kMaxThreads];
  memset(workers, 0, sizeof workers);
  gStart = CreateEventW(NULL, TRUE, FALSE, NULL);
  for (int i = 0; i < threads; ++i) {
    workers[i].rounds = rounds;
    handles[i] = CreateThread(NULL, 0, Work, &workers[i], 0, NULL);
    if (handles[i] == NULL) return 2;
  }
  /* All at once: no thread is done before the last has started. */
  SetEvent(gStart);
  WaitForMultipleObjects((DWORD)threads, handles, TRUE, INFINITE);
  int failed = 0;
  long calls = 0;
  for (int i = 0; i < threads; ++i) {
    CloseHandle(handles[i]);
    calls += workers[i].calls;
    if (workers[i].difference[0] != '\0') {
      printf("thread %d, %s\n", i, workers[i].difference);
      failed = 1;
    }
  }
  if (!failed) {
    printf("ok %d %d %ld:", threads, rounds, calls);
    for (int i = 0; i < gLicenceCount; ++i) printf(" %d", gExpected.codes[i]);
    printf("\n");
  }
  return failed;
}
