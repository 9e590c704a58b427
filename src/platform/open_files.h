// The system's open files as the tool holds them: each owned by one value, which closes
// it when it goes, so that no way out of a function leaves one open or closes one
// twice. A function that only uses an open file borrows it, as its number (get()) or
// its stream pointer; one that gives or takes an open file passes the owner.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

// An open file of the system, by its number (a file descriptor; the C runtime's on
// Windows), or none. Moved, never copied; closed when it goes, errno left as it was.
class Descriptor {
 public:
  Descriptor() = default;
  // Takes `number` over; -1 for none.
  explicit Descriptor(int number) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }

  // The number, -1 for none.
  int get() const { return number_; }
  explicit operator bool() const { return number_ >= 0; }

  // Gives the number up without closing it.
  int Release() { return std::exchange(number_, -1); }

  // Closes the file held, if any, errno left as it was, and takes `number` over.
  void Reset(int number = -1);

  // Closes the file held now. False when there was none, or the system reports that
  // writing it failed.
  bool Close();

 private:
  int number_ = -1;
};

// Closes a C stream, errno left as it was.
struct StreamCloser {
  void operator()(std::FILE* stream) const {
    const int error = errno;
    std::fclose(stream);
    errno = error;
  }
};

// An open C stream, or none, closed when it goes, errno left as it was.
using Stream = std::unique_ptr<std::FILE, StreamCloser>;
