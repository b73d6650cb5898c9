/*
 * Backs the C interface: copies the 64-character HWID and its NUL into the caller's buffer, or
 * leaves an empty string when the computed text has any other length.
 */
#include <cstring>
#include <string>

#include "hwid_derivation.h"
#include "mvhwid.h"

int MVHWID_CALL mvhwid_compute(char hwid[65]) {
  if (hwid == nullptr) return MVHWID_ERROR_ARGUMENT;
  const std::string computed = ComputeMachineHwid();
  if (computed.size() != 64) {
    hwid[0] = '\0';
    return MVHWID_ERROR_HASHING;
  }
  std::memcpy(hwid, computed.c_str(), 65);
  return MVHWID_OK;
}

const char* MVHWID_CALL mvhwid_version(void) { return HWID_VERSION; }
