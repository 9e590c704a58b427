/*
 * Drives a text from a source through the line end remover into a taker. For each block, ReadText
 * asks the taker for room, lets the remover write there or only count, and then tells the taker
 * how much was kept. RoomFor and Take therefore go in pairs, and a pointer from RoomFor is good
 * only until the next call. After the last block one more pair passes on a CR that was still held
 * back.
 */
#include "core/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/line_ends.h"
#include "platform/input_files.h"

ByteSource::Read StreamSource::ReadInto(char* into, std::size_t size) {
  in_.read(into, static_cast<std::streamsize>(size));
  const auto bytes = static_cast<std::size_t>(in_.gcount());
  // A read cut short by the end sets failbit along with eofbit, so only bad() counts as a failure.
  if (in_.bad()) {
    return {bytes, Status::kFailed, std::make_error_code(std::io_errc::stream)};
  }
  return {bytes, in_.eof() ? Status::kEnded : Status::kMore};
}

ByteSource::Read FileSource::ReadInto(char* into, std::size_t size) {
  const std::size_t bytes = std::fread(into, 1, size, file_);
  if (std::ferror(file_) != 0) {
    return {bytes, Status::kFailed, std::error_code(errno, std::generic_category())};
  }
  return {bytes, std::feof(file_) != 0 ? Status::kEnded : Status::kMore};
}

ByteSource::Read MemorySource::ReadInto(char* into, std::size_t size) {
  // The offset never passes the size, so copy cannot throw; at the end it copies nothing, and an
  // empty source ends at its first read.
  const std::size_t bytes = bytes_.copy(into, size, at_);
  at_ += bytes;
  return {bytes, at_ == bytes_.size() ? Status::kEnded : Status::kMore};
}

ByteSource::Read FileAtOffsets::ReadInto(char* into, std::size_t size) {
  const std::int64_t read = ReadAt(file_, into, size, offset_);
  if (read < 0) {
    return {0, Status::kFailed, std::error_code(errno, std::generic_category())};
  }
  offset_ += read;
  // Only a read of nothing shows the end: the file may have grown since it was opened.
  return {static_cast<std::size_t>(read), read == 0 ? Status::kEnded : Status::kMore};
}

char* ShiftingTaker::RoomFor(std::size_t bytes) {
  if (used_ + bytes > room_) {
    // Take empties the block once it holds kBlock bytes, so less than that is in use here, and
    // this room also fits later requests of the same size without another move.
    const std::size_t room = std::max(used_ + bytes, kBlock + bytes);
    std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(room);
    std::copy_n(block_.get(), used_, larger.get());
    block_ = std::move(larger);
    room_ = room;
  }
  return block_.get() + used_;
}

void ShiftingTaker::Take(std::string_view kept, std::string_view /*raw*/) {
  used_ += kept.size();
  if (used_ < kBlock) {
    return;
  }
  // A refused block is dropped as well, since the count goes back to zero either way.
  refused_ = !sink_({block_.get(), used_});
  used_ = 0;
}

bool ShiftingTaker::Flush() {
  // The reader may still hand over a held CR after a refusal, so the flag is tested too, or the
  // sink would be called again.
  if (used_ > 0 && !refused_) {
    refused_ = !sink_({block_.get(), used_});
    used_ = 0;
  }
  return !refused_;
}

char* LoadingTaker::RoomFor(std::size_t bytes) {
  store_.MakeRoom(bytes);
  return store_.data() + store_.size();
}

void LoadingTaker::Take(std::string_view kept, std::string_view /*raw*/) {
  // The reader has already put the bytes in place after the old end; only the size has to follow.
  store_.resize(store_.size() + kept.size());
}

namespace {

// The block a text is read into starts on a page, so that the system's copy into it,
// and the kernel's reads from it, run at the same speed in every run.
constexpr std::align_val_t kBlockAlignment{4096};

// Memory from the aligned form of new must go back through the aligned delete with the same
// alignment; the default deleter would not do that.
struct AlignedDelete {
  void operator()(char* block) const { ::operator delete[](block, kBlockAlignment); }
};

bool Past(const TextCounts& counts, const std::optional<TextCounts>& atMost) {
  return atMost && (counts.lineEnds > atMost->lineEnds || counts.chars > atMost->chars);
}

}  // namespace

TextRead ReadText(ByteSource& source, const TextReading& reading, TextTaker& taker) {
  const std::unique_ptr<char[], AlignedDelete> block(
      static_cast<char*>(::operator new[](kTextBlock, kBlockAlignment)));
  LineEndRemover remover(reading.rules, reading.shift);
  std::int64_t chars = 0;
  const auto counts = [&] { return TextCounts{.lineEnds = remover.lineEnds(), .chars = chars}; };
  while (!remover.ended() && !taker.Satisfied()) {
    const ByteSource::Read read = source.ReadInto(block.get(), kTextBlock);
    if (read.status == ByteSource::Status::kFailed) {
      return {TextRead::Status::kCannotRead, counts(), read.error};
    }
    const std::string_view bytes(block.get(), read.bytes);
    char* const room = taker.RoomFor(LineEndRemover::Room(bytes.size()));
    const std::size_t kept = room != nullptr ? remover.Remove(bytes, room) : remover.Count(bytes);
    chars += static_cast<std::int64_t>(kept);
    // Tested before Take, so the taker never counts the block that went past the limit, though its
    // bytes may already lie in the room it gave.
    if (Past(counts(), reading.atMost)) {
      return {TextRead::Status::kRead, counts()};
    }
    taker.Take(room != nullptr ? std::string_view(room, kept) : std::string_view(),
               TextBeforeEnd(bytes, reading.rules));
    // Looked at only now because the read that reports the end may also have brought bytes.
    if (read.status == ByteSource::Status::kEnded) {
      break;
    }
  }
  // For an input of just "a" and a CR, the loop keeps one byte and this step adds the CR, so chars
  // ends at 2.
  char* const room = taker.RoomFor(1);
  const std::size_t held = room != nullptr ? remover.Finish(room) : remover.FinishCount();
  chars += static_cast<std::int64_t>(held);
  taker.Take(room != nullptr ? std::string_view(room, held) : std::string_view(), {});
  return {TextRead::Status::kRead, counts()};
}
