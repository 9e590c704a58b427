#include "guess/guessed_file.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/text_reader.h"
#include "guess/crib_search.h"
#include "guess/decode.h"

namespace {

// Without a crib, no more than this is read of a text that does not settle the ranking:
// the pairs counted by then settle it as far as more of the same could, and an input
// without end, as /dev/zero, ends there.
constexpr std::uint64_t kMostRead = std::uint64_t{256} << 20;

// Reads into `start` the first bytes of `in`, up to kFileStartBytes, which tell a file
// quillrot wrote.
ByteSource::Read ReadStart(std::FILE* in, std::string& start) {
  start.resize(kFileStartBytes);
  FileSource source(in);
  const ByteSource::Read read = source.ReadInto(start.data(), start.size());
  start.resize(read.bytes);
  return read;
}

// The bytes already read from the start of a file, then the rest of the file. An end
// met by the first read is the end: a terminal gives one for each Ctrl-D, and a read
// after it would wait for the user to type more.
class StartThenFile final : public ByteSource {
 public:
  StartThenFile(std::string_view start, std::FILE* in) : start_(start), in_(in), rest_(in) {}

  Read ReadInto(char* into, std::size_t size) override {
    const bool ended = std::feof(in_) != 0;
    if (start_.empty()) {
      return ended ? Read{0, Status::kEnded} : rest_.ReadInto(into, size);
    }
    const std::size_t bytes = start_.copy(into, size);
    start_.remove_prefix(bytes);
    return {bytes, ended && start_.empty() ? Status::kEnded : Status::kMore};
  }

 private:
  std::string_view start_;
  std::FILE* in_;
  FileSource rest_;
};

// Feeds the text to `guess`, keeping its start in `head`, and the bytes before their
// line ends are taken out to `crib`, when there is one, so that the crib is found even
// where the shift turned one of its bytes into a line end. When `mayStop`, without a
// crib, it needs no more once the text read settles the ranking, or once kMostRead
// bytes were read.
class GuessTaker final : public TextTaker {
 public:
  GuessTaker(ShiftGuess& guess, CribSearch* crib, std::string& head, bool mayStop)
      : guess_(guess), crib_(crib), head_(head), mayStop_(mayStop) {}

  char* RoomFor(std::size_t bytes) override {
    if (room_.size() < bytes) {
      room_.resize(bytes);
    }
    return room_.data();
  }

  void Take(std::string_view kept, std::string_view raw) override {
    read_ += raw.size();
    guess_.Add(kept);
    if (head_.size() < kHeadBytes) {
      head_ += kept.substr(0, kHeadBytes - head_.size());
    }
    if (crib_ != nullptr) {
      crib_->Add(raw);
    }
  }

  bool Satisfied() const override {
    return mayStop_ && crib_ == nullptr && (read_ >= kMostRead || guess_.Settled());
  }

 private:
  ShiftGuess& guess_;
  CribSearch* crib_;
  std::string& head_;
  bool mayStop_;
  std::vector<char> room_;
  std::uint64_t read_ = 0;  // bytes of the input, line ends and all
};

// A section's text holds no line ends, which quillrot's loading took out, and a Ctrl-Z
// in it is text: read under these rules, it is taken whole as it is.
constexpr TextRules kLoadedText{.endsAtCtrlZ = false, .writesCrLf = false};

bool SameHeader(const std::optional<FirstHeader>& read, const FirstHeader& header) {
  return read && read->crLf == header.crLf && read->written == header.written &&
         read->textAt == header.textAt;
}

}  // namespace

GuessedFile GuessFileText(std::FILE* in, TextRules rules, const std::optional<std::string>& crib) {
  GuessedFile guessed;
  std::string start;
  const ByteSource::Read startRead = ReadStart(in, start);
  if (startRead.status == ByteSource::Status::kFailed) {
    guessed.read = false;
    guessed.readError = startRead.error;
    return guessed;
  }
  ShiftGuess guess;
  std::optional<CribSearch> search;
  if (crib) {
    search.emplace(*crib);
  }
  CribSearch* const cribSearch = search ? &*search : nullptr;
  guessed.header = ReadFirstHeader(start);
  TextRead read{};
  if (guessed.header) {
    // Its text as quillrot loaded it, the section's shift undone, so that the byte that
    // loading took out under each shift is the LF, as the ranking takes it to be.
    StartThenFile rest(std::string_view(start).substr(guessed.header->textAt), in);
    SectionSource section(rest, *guessed.header, Undoing(guessed.header->shift));
    // A section of any shift but -128 runs to the end of the file, and may stop as a
    // text does; one of -128 is read to its end, which alone tells whether it begins a
    // sweep.
    GuessTaker taker(guess, cribSearch, guessed.head, !guessed.header->mayBeSweep);
    read = ReadText(section, kLoadedText, taker);
    guessed.sweep = section.sweep();
  } else {
    StartThenFile source(start, in);
    GuessTaker taker(guess, cribSearch, guessed.head, true);
    read = ReadText(source, rules, taker);
  }
  if (read.status != TextRead::Status::kRead) {
    guessed.read = false;
    guessed.readError = read.error;
    return guessed;
  }
  guessed.ranked = guess.Rank(cribSearch);
  if (guessed.header) {
    // Ranked as quillrot loaded it: each shift and the head are made the section's text's.
    for (Candidate& candidate : guessed.ranked) {
      candidate.shift = ShiftLabel(candidate.shift - static_cast<int>(guessed.header->shift));
    }
    ShiftBytes(guessed.head, guessed.header->shift, guessed.head.data());
  }
  return guessed;
}

Decoded WriteDecoded(std::FILE* in, const std::optional<FirstHeader>& header, ByteShift shift) {
  if (std::fseek(in, 0, SEEK_SET) != 0) {
    return {Decoded::Status::kReadFailed, std::error_code(errno, std::generic_category())};
  }
  FileSource file(in);
  ByteSource* source = &file;
  std::string start;
  std::optional<StartThenFile> rest;
  std::optional<SectionSource> section;
  if (header) {
    const ByteSource::Read read = ReadStart(in, start);
    if (read.status == ByteSource::Status::kFailed) {
      return {Decoded::Status::kReadFailed, read.error};
    }
    if (!SameHeader(ReadFirstHeader(start), *header)) {
      return {Decoded::Status::kChanged};
    }
    rest.emplace(std::string_view(start).substr(header->textAt), in);
    section.emplace(*rest, *header, 0);
    source = &*section;
  }
  DecodedOutput output(shift);
  // Blocks of this size stay in the processor's nearer caches between the read and the
  // write; decoding in blocks of a mebibyte took half as long again.
  std::string block;
  bool written = true;
  for (;;) {
    block.resize(kTextBlock);
    const ByteSource::Read read = source->ReadInto(block.data(), block.size());
    if (read.status == ByteSource::Status::kFailed) {
      return {Decoded::Status::kReadFailed, read.error};
    }
    block.resize(read.bytes);
    written = output.Write(block);
    if (!written || read.status == ByteSource::Status::kEnded) {
      break;
    }
  }
  written = output.Finish() && written;
  if (!written) {
    return {Decoded::Status::kWriteFailed,
            std::error_code(output.error(), std::generic_category())};
  }
  return {Decoded::Status::kWritten};
}
