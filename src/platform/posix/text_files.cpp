// POSIX systems: text files are bytes with LF line ends and no mark at their end, and a
// file is opened by its name followed a part at a time.
#include "platform/text_files.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ios>
#include <streambuf>
#include <utility>

#include "platform/posix/followed_names.h"

namespace {

// The bytes of an open file, read straight from it. A failed read throws, which the
// stream reading it turns into bad().
class FileBuffer final : public std::streambuf {
 public:
  explicit FileBuffer(Descriptor file) : file_(std::move(file)) {}

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      const std::size_t got = ReadSome(buffer_.data(), buffer_.size());
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    }
    return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

  // Large reads go straight to where they are wanted, past the buffer.
  std::streamsize xsgetn(char* into, std::streamsize size) override {
    std::streamsize done = std::min<std::streamsize>(size, egptr() - gptr());
    std::copy_n(gptr(), done, into);
    gbump(static_cast<int>(done));
    while (done < size) {
      const std::size_t got = ReadSome(into + done, static_cast<std::size_t>(size - done));
      if (got == 0) {
        break;
      }
      done += static_cast<std::streamsize>(got);
    }
    return done;
  }

 private:
  // Reads what the file gives at once, 0 at its end.
  std::size_t ReadSome(char* into, std::size_t size) {
    for (;;) {
      const ssize_t got = read(file_.get(), into, size);
      if (got >= 0) {
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        throw std::ios_base::failure("cannot read");
      }
    }
  }

  Descriptor file_;
  std::array<char, 4096> buffer_{};
};

// A stream that owns its buffer.
class FileStream final : public std::istream {
 public:
  explicit FileStream(Descriptor file) : std::istream(nullptr), buffer_(std::move(file)) {
    rdbuf(&buffer_);
  }

 private:
  FileBuffer buffer_;
};

}  // namespace

bool TextFilesEndAtCtrlZ() { return false; }

bool TextFilesWriteCrLf() { return false; }

// Standard input has no text mode here.
void ReadStandardInputAsBytes() {}

void WriteStandardOutputAsBytes() {}

Stream OpenForReading(const std::string& name) {
  Descriptor file = OpenFollowedToRead(name, nullptr);
  if (!file) {
    return nullptr;
  }
  Stream opened(fdopen(file.get(), "rb"));
  if (opened) {
    file.Release();
  }
  return opened;
}

std::unique_ptr<std::istream> OpenStreamForReading(const std::string& name) {
  Descriptor file = OpenFollowedToRead(name, nullptr);
  if (!file) {
    return nullptr;
  }
  return std::make_unique<FileStream>(std::move(file));
}
