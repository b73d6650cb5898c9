// The console programs (mvhwid, mvhwid-check) end at once on a standard-library failure, as the window
// program does. The JSON library brings libstdc++'s exception support into an exe even though nothing
// throws (its parser reports errors through objects of exception types); replacing the verbose
// terminate handler at least keeps the demangler it calls (about 47 KB) out.
#include <cstdlib>

// libstdc++'s own name for the handler; defining it is the point of this file.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming,cert-dcl58-cpp)
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming,cert-dcl58-cpp)
