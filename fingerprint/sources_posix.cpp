// Identity sources where there is no Windows registry or firmware-table interface (Linux).
#include <fstream>
#include <iterator>

#include "identity_sources.h"

std::string ReadMachineGuid() {
  std::ifstream file("/etc/machine-id");
  std::string line;
  std::getline(file, line);
  return line;
}

bool FetchSmbiosTable(std::vector<std::uint8_t>& table) {
  // The kernel exports the structure table alone, without the 8-byte header; root only.
  std::ifstream file("/sys/firmware/dmi/tables/DMI", std::ios::binary);
  if (!file) return false;
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return false;
  table = std::move(bytes);
  return true;
}
