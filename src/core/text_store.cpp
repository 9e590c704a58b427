/*
 * Grows the store by moving its bytes to a larger block, after which pointers from data() no
 * longer hold.
 */
#include "core/text_store.h"

#include <algorithm>

#include "core/growth.h"
#include "platform/memory.h"

void TextStore::MakeRoom(std::size_t more) {
  const std::size_t capacity = GrownCapacity(room_, used_ + more);
  if (capacity == room_) {
    return;
  }
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  // Comes before the copy, which is the first to write to the new memory.
  PreferLargePages(larger.get(), capacity);
  std::copy_n(bytes_.get(), used_, larger.get());
  bytes_ = std::move(larger);
  room_ = capacity;
}
