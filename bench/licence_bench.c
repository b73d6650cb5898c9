/* What a licence check costs beside the HWID it must compute: mvhwid_compute and mvhwid_check_licence,
   each called ROUNDS times through the library as the vendor's software links it.
   licence_bench LICENCE PUBLIC_KEY [ROUNDS]; prints microseconds per call and the ratio. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "mvhwid.h"

/* The product scripts/bench-licence.sh issues the licence for. */
static const char* const kProduct = "Nexolink J2534 PassThru";

#ifdef _WIN32
#include <windows.h>
static double Seconds(void) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}
#else
static double Seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}
#endif

static char* ReadAll(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  char* bytes = malloc(1 << 16);
  *size = bytes == NULL ? 0 : fread(bytes, 1, (1 << 16) - 1, file);
  fclose(file);
  if (bytes != NULL) bytes[*size] = '\0';
  return bytes;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: licence_bench LICENCE PUBLIC_KEY [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? atoi(argv[3]) : 200;
  size_t licenceSize = 0;
  size_t keySize = 0;
  char* licence = ReadAll(argv[1], &licenceSize);
  char* key = ReadAll(argv[2], &keySize);
  if (licence == NULL || key == NULL) {
    fprintf(stderr, "licence_bench: cannot read the licence or the key\n");
    return 2;
  }
  char hwid[65];
  if (mvhwid_check_licence(licence, licenceSize, key, kProduct, NULL) != MVHWID_LICENCE_VALID) {
    fprintf(stderr, "licence_bench: the licence does not hold on this machine\n");
    return 1;
  }
  double start = Seconds();
  for (int i = 0; i < rounds; ++i) mvhwid_compute(hwid);
  const double compute = (Seconds() - start) / rounds;
  start = Seconds();
  for (int i = 0; i < rounds; ++i) mvhwid_check_licence(licence, licenceSize, key, kProduct, NULL);
  const double check = (Seconds() - start) / rounds;
  printf("mvhwid_compute %9.1f us   mvhwid_check_licence %9.1f us   ratio %.2f\n", compute * 1e6, check * 1e6,
         check / compute);
  free(licence);
  free(key);
  return 0;
}
