// How much memory the system can give, and how it backs what it gives.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of memory the system can give this process now: what it reports as
// available, or its physical memory where it reports nothing finer. When it reports
// neither, the largest value there is, so that nothing is refused for it.
std::uint64_t AvailableMemory();

// Asks the system to back the memory from `start` for `bytes` with large pages, which
// cost far fewer faults to map in. Only advice: does nothing where it is not offered.
void PreferLargePages(void* start, std::size_t bytes);
