// The shipped binaries' answer to the standard library's failures: end the process at once.
//
// Nothing in the program catches an exception, so an allocation or length failure would end it
// through std::terminate anyway. Saying so here keeps libstdc++'s exception and threading
// machinery (about 100 KB) out of the static exe and the DLL. Only what ships links this file; the
// tests keep the library's own behaviour.
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void Fail() { std::abort(); }

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  Fail();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// These are libstdc++'s own names for its throw helpers; defining them is the point of this file.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming,bugprone-std-namespace-modification)
namespace std {
void __throw_bad_alloc() { Fail(); }
void __throw_bad_array_new_length() { Fail(); }
void __throw_bad_function_call() { Fail(); }
void __throw_length_error(const char*) { Fail(); }
void __throw_logic_error(const char*) { Fail(); }
void __throw_out_of_range_fmt(const char*, ...) { Fail(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming,bugprone-std-namespace-modification)
