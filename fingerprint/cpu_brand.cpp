/*
 * Reads the processor brand string through CPUID: leaf 0x80000000 reports the highest extended
 * leaf, and when that reaches 0x80000004 the three brand leaves give 16 bytes each. ExecuteCpuid
 * runs the instruction, while ReadCpuBrandStringWith takes any function of that shape, so the
 * assembly can be tested with fixed register values.
 */
#include "identity_sources.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr std::uint32_t kHighestExtendedLeaf = 0x80000000;
constexpr std::uint32_t kFirstBrandLeaf = 0x80000002;
constexpr std::uint32_t kLastBrandLeaf = 0x80000004;

void StoreLittleEndian32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

CpuidRegisters ExecuteCpuid(std::uint32_t leaf) {
  CpuidRegisters r;
#if defined(__i386__) || defined(__x86_64__)
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
#endif
  return r;
}

std::string ReadCpuBrandString() { return ReadCpuBrandStringWith(ExecuteCpuid); }

std::string ReadCpuBrandStringWith(CpuidFunction cpuid) {
  // Without the instruction ExecuteCpuid returns zeros, so eax is 0, below the limit, and the
  // result is the empty string.
  if (cpuid(kHighestExtendedLeaf).eax < kLastBrandLeaf) return {};
  // 48 bytes from the three leaves and one that stays zero, so the text always ends inside.
  char brand[49] = {};
  for (std::uint32_t leaf = kFirstBrandLeaf; leaf <= kLastBrandLeaf; ++leaf) {
    const CpuidRegisters r = cpuid(leaf);
    char* out = brand + std::size_t{16} * (leaf - kFirstBrandLeaf);
    StoreLittleEndian32(out, r.eax);
    StoreLittleEndian32(out + 4, r.ebx);
    StoreLittleEndian32(out + 8, r.ecx);
    StoreLittleEndian32(out + 12, r.edx);
  }
  return std::string(brand);
}
