#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

std::uint64_t AvailableMemory() {
  // Linux counts the file cache it can hand back as available; its free memory alone
  // would refuse texts that it can hold.
  std::ifstream meminfo("/proc/meminfo");
  constexpr std::string_view kAvailable = "MemAvailable:";
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with(kAvailable)) {
      std::istringstream figure(line.substr(kAvailable.size()));
      std::uint64_t kib = 0;
      if (figure >> kib) {
        return kib * 1024;
      }
    }
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  return std::numeric_limits<std::uint64_t>::max();
}

void PreferLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The advice covers whole pages; the system then uses large pages wherever an aligned
  // large page fits inside.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t from = (first + page - 1) / page * page;
  const std::uintptr_t to = first + bytes;
  if (to > from) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#else
  static_cast<void>(start);
  static_cast<void>(bytes);
#endif
}
