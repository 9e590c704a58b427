#define WIN32_LEAN_AND_MEAN
#define NOMINMAX

#include "platform/memory.h"

#include <windows.h>

#include <limits>

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory) == 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return memory.ullAvailPhys;
}

// Large pages need a privilege that ordinary users lack.
void PreferLargePages(void*, std::size_t) {}
