/*
 * Pulls blocks from a source, strips line ends straight into room the taker lends, and hands over
 * each result beside the block's raw text, until the input, the text or the taker is done.
 */
#include "core/text_reader.h"

#include <memory>

#include "core/line_ends.h"

ByteSource::Read StreamSource::ReadInto(char* into, std::size_t size) {
  in_.read(into, static_cast<std::streamsize>(size));
  const auto bytes = static_cast<std::size_t>(in_.gcount());
  if (in_.bad()) {
    return {bytes, Status::kFailed};
  }
  return {bytes, in_.eof() ? Status::kEnded : Status::kMore};
}

ByteSource::Read FileSource::ReadInto(char* into, std::size_t size) {
  const std::size_t bytes = std::fread(into, 1, size, file_);
  if (std::ferror(file_) != 0) {
    return {bytes, Status::kFailed};
  }
  return {bytes, std::feof(file_) != 0 ? Status::kEnded : Status::kMore};
}

TextRead ReadText(ByteSource& source, TextRules rules, TextTaker& taker) {
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kTextBlock);
  LineEndRemover remover(rules);
  while (!remover.ended() && !taker.Satisfied()) {
    const ByteSource::Read read = source.ReadInto(block.get(), kTextBlock);
    // Bytes that came with the failure are dropped, and a CR still held back is not flushed.
    if (read.status == ByteSource::Status::kFailed) {
      return {TextRead::Status::kCannotRead, remover.lineEnds()};
    }
    const std::string_view bytes(block.get(), read.bytes);
    // The room covers a held CR and kernel slack, so Take may be given fewer bytes.
    char* const room = taker.RoomFor(LineEndRemover::Room(bytes.size()));
    taker.Take({room, remover.Remove(bytes, room)}, TextBeforeEnd(bytes, rules));
    if (read.status == ByteSource::Status::kEnded) {
      break;
    }
  }
  // A CR that ended the last block has no LF after it, so it is text.
  char* const room = taker.RoomFor(1);
  taker.Take({room, remover.Finish(room)}, {});
  return {TextRead::Status::kRead, remover.lineEnds()};
}
