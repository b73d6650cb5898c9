// What one start of the program spends on its HWID, and on each part of it.
#include <benchmark/benchmark.h>

#include "hwid_derivation.h"
#include "identity_normaliser.h"
#include "identity_sources.h"

namespace {

void BM_ComputeMachineHwid(benchmark::State& state) {
  // DoNotOptimize keeps each result alive, so the call being measured cannot be dropped.
  for (auto _ : state) benchmark::DoNotOptimize(ComputeMachineHwid());
}
BENCHMARK(BM_ComputeMachineHwid);

void BM_ReadMachineGuid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadMachineGuid());
}
BENCHMARK(BM_ReadMachineGuid);

void BM_ReadCpuBrandString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadCpuBrandString());
}
BENCHMARK(BM_ReadCpuBrandString);

void BM_ReadSystemUuid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadSystemUuid());
}
BENCHMARK(BM_ReadSystemUuid);

// A table the size of a large server's: many structures with strings, System Information last.
std::vector<std::uint8_t> LargeTable(std::size_t structures) {
  std::vector<std::uint8_t> t;
  for (std::size_t i = 0; i < structures; ++i) {
    // Each structure is 16 bytes. 64 structures make 1,024 bytes and 4,096 make 65,536, before the
    // final 27-byte structure and its two closing zero bytes.
    const std::uint8_t s[] = {17, 8, 0, 0, 1, 2, 3, 4, 'D', 'I', 'M', 'M', 0, 'A', 0, 0};
    t.insert(t.end(), std::begin(s), std::end(s));
  }
  std::vector<std::uint8_t> info(27, 0x5A);
  info[0] = 1;
  info[1] = 27;
  t.insert(t.end(), info.begin(), info.end());
  t.push_back(0);
  t.push_back(0);
  return t;
}

void BM_FindSystemUuid(benchmark::State& state) {
  const auto table = LargeTable(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FindSystemUuid(table));
  // Bytes per call times iterations makes the report show throughput as well as time; 64
  // structures give 1,024 + 27 + 2 = 1,053 bytes per call.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(table.size()));
}
// The two table sizes show how the search scales with the number of structures ahead of the one
// sought.
BENCHMARK(BM_FindSystemUuid)->Arg(64)->Arg(4096);

void BM_NormalizeIdentityValue(benchmark::State& state) {
  // The input has leading spaces, a trailing CR LF and upper-case hex, unlike the lower-case
  // values given to ComposeFingerprintText below.
  for (auto _ : state) benchmark::DoNotOptimize(NormalizeIdentityValue("  33221100-5544-7766-8899-AABBCCDDEEFF\r\n"));
}
BENCHMARK(BM_NormalizeIdentityValue);

void BM_DeriveHwid(benchmark::State& state) {
  const std::string text = ComposeFingerprintText("6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b",
                                                  "33221100-5544-7766-8899-aabbccddeeff", "Example CPU @ 3.00GHz");
  for (auto _ : state) benchmark::DoNotOptimize(DeriveHwid(text));
}
BENCHMARK(BM_DeriveHwid);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
