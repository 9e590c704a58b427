/*
 * Asks for the available memory only when growth is needed; capacity 100 needing 101 becomes 200,
 * needing 500 becomes 500.
 */
#include "core/growth.h"

#include <algorithm>
#include <new>

#include "platform/memory.h"

std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  if (needed <= capacity) {
    return capacity;
  }
  const std::size_t grown = std::max(needed, 2 * capacity);
  if (grown > AvailableMemory()) {
    throw std::bad_alloc();
  }
  return grown;
}
