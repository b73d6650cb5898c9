// The firmware's SMBIOS table read and walked: kept apart from the walk itself, so that a program that
// only formats UUIDs (the vendor's tools) links no platform source.
#include "identity_sources.h"

std::string ReadSystemUuid() {
  std::vector<std::uint8_t> table;
  if (!FetchSmbiosTable(table)) return {};
  return FindSystemUuid(table);
}

SmbiosSystemStrings ReadSystemStrings() {
  std::vector<std::uint8_t> table;
  if (!FetchSmbiosTable(table)) return {};
  return FindSystemStrings(table);
}
