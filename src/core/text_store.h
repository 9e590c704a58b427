// Memory for a text loaded whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// A text's bytes in memory. It is not cleared when allocated, and it asks for large
// pages, because mapping in a fresh store the size of a file costs more than filling it.
class TextStore {
 public:
  char* data() { return bytes_.get(); }
  std::size_t size() const { return used_; }
  std::string_view view() const { return {bytes_.get(), used_}; }

  // Makes room for `more` bytes after those held, keeping them; the store grows as
  // GrownCapacity says. Throws std::bad_alloc when the memory cannot be had or is more
  // than the system has.
  void MakeRoom(std::size_t more);
  // Sets the size to `size`, which must fit the room made; new bytes are undefined.
  void resize(std::size_t size) { used_ = size; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  std::size_t room_ = 0;
};
