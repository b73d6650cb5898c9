// A vendor's C++ program linked with the static library, whose own functions happen to carry the names
// of the library's insides and which replaces operator new: each side must keep its own. Prints the
// library's HWID and version as library_probe.c does. Exit: mvhwid_compute's code, or 102 and 103 when
// the program's own functions did not answer.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "mvhwid.h"

std::string ComputeMachineHwid();
std::string DeriveHwid(std::string_view text);

std::string ComputeMachineHwid() { return "the caller's machine"; }
std::string DeriveHwid(std::string_view text) { return "the caller's hash of " + std::string(text); }

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
  if (ComputeMachineHwid() != "the caller's machine") return 102;
  if (DeriveHwid("a text long enough to be allocated") != "the caller's hash of a text long enough to be allocated") {
    return 103;
  }
  char hwid[65];
  const int result = mvhwid_compute(hwid);
  std::printf("%s\n%s\n", hwid, mvhwid_version());
  return result;
}
