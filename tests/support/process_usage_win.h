// What a test process holds: its open handles and its private bytes, to show that repeated work
// leaves nothing behind.
#pragma once

#include <psapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace test_support {

struct ProcessUsage {
  unsigned long handles = 0;
  SIZE_T privateBytes = 0;
  std::size_t heapBlocks = 0;  // blocks in use in the process heap, where GlobalAlloc takes its memory
};

inline std::size_t CountBusyHeapBlocks() {
  const HANDLE heap = GetProcessHeap();
  std::size_t busy = 0;
  PROCESS_HEAP_ENTRY entry = {};
  HeapLock(heap);
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) ++busy;
  }
  HeapUnlock(heap);
  return busy;
}

// Wine answers GetProcessHandleCount with 0; the system's handle list holds the real number there.
inline unsigned long CountOwnHandlesInSystemList() {
  struct Entry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT backTrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
  };
  struct List {
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  constexpr ULONG kSystemExtendedHandleInformation = 64;
  using QueryFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<unsigned char> buffer(1 << 20);
  ULONG needed = 0;
  while (query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
    if (buffer.size() >= (1u << 28)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const auto* list = reinterpret_cast<const List*>(buffer.data());
  unsigned long own = 0;
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    if (list->entries[i].processId == GetCurrentProcessId()) ++own;
  }
  return own;
}

inline ProcessUsage MeasureProcessUsage() {
  ProcessUsage u;
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  u.handles = handles != 0 ? handles : CountOwnHandlesInSystemList();
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  u.privateBytes = counters.PrivateUsage;
  u.heapBlocks = CountBusyHeapBlocks();
  return u;
}

// Runs `work` `rounds` times after a warm-up and expects the process to hold no more handles, no more
// heap blocks and, give or take 256 KB, no more private bytes: a leak per call grows by `rounds` times.
template <typename Work>
void ExpectNoGrowth(Work work, int rounds) {
  for (int i = 0; i < 20; ++i) work();  // let the heap and the loader settle first
  const ProcessUsage before = MeasureProcessUsage();
  for (int i = 0; i < rounds; ++i) work();
  const ProcessUsage after = MeasureProcessUsage();
  ASSERT_GT(before.handles, 0u);
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_LT(after.privateBytes, before.privateBytes + 256 * 1024)
      << before.privateBytes << " -> " << after.privateBytes;
  // A block kept by every call shows as `rounds` more blocks; the heap's own bookkeeping moves by a few.
  EXPECT_LT(after.heapBlocks, before.heapBlocks + static_cast<std::size_t>(rounds) / 10)
      << before.heapBlocks << " -> " << after.heapBlocks;
}

}  // namespace test_support
