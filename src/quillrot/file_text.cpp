#include "quillrot/file_text.h"

#include <memory>
#include <string_view>
#include <utility>

#include "core/line_ends.h"
#include "core/text_reader.h"

namespace {

// The file is read in windows of the size of every text's read.
constexpr std::size_t kWindow = kTextBlock;

// The output is handed on a mebibyte at a time, as the output format hands on the text
// of a section.
constexpr std::size_t kBlock = std::size_t{1} << 20;

bool keepEveryTextInMemory = false;

// Reads `file` from its start to its end, or until `remover` says the text has ended,
// and hands each window to `take`, which says kDone to go on. Returns the first other
// answer it gives, kCannotRead when a read fails, kDone at the end.
template <typename Take>
FileText::Reading ReadWindows(int file, const LineEndRemover& remover, Take take) {
  const auto window = std::make_unique_for_overwrite<char[]>(kWindow);
  std::int64_t offset = 0;
  while (!remover.ended()) {
    const std::int64_t read = ReadAt(file, window.get(), kWindow, offset);
    if (read < 0) {
      return FileText::Reading::kCannotRead;
    }
    if (read == 0) {
      break;
    }
    offset += read;
    const FileText::Reading taken =
        take(std::string_view(window.get(), static_cast<std::size_t>(read)));
    if (taken != FileText::Reading::kDone) {
      return taken;
    }
  }
  return FileText::Reading::kDone;
}

}  // namespace

void KeepEveryTextInMemory() { keepEveryTextInMemory = true; }

std::optional<FileText> FileText::Open(const std::string& name) {
  if (keepEveryTextInMemory) {
    return std::nullopt;
  }
  FileStamp stamp;
  const int file = OpenWhereItLies(name, stamp);
  if (file < 0) {
    return std::nullopt;
  }
  return FileText(file, stamp);
}

FileText::FileText(FileText&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      stamp_(other.stamp_),
      lines_(other.lines_),
      chars_(other.chars_) {}

FileText::~FileText() {
  if (file_ >= 0) {
    CloseInput(file_);
  }
}

bool FileText::Count(TextRules rules) {
  LineEndRemover remover(rules);
  std::int64_t chars = 0;
  const Reading read = ReadWindows(file_, remover, [&](std::string_view window) {
    chars += static_cast<std::int64_t>(remover.Count(window));
    return Reading::kDone;
  });
  if (read != Reading::kDone) {
    return false;
  }
  chars_ = chars + static_cast<std::int64_t>(remover.FinishCount());
  lines_ = remover.lineEnds() + 1;
  return true;
}

FileText::Reading FileText::ShiftInto(TypedShift shift, TextRules rules,
                                      const ByteSink& sink) const {
  LineEndRemover remover(rules, ByteShiftOf(shift));
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock + LineEndRemover::Room(kWindow));
  std::size_t used = 0;
  std::int64_t chars = 0;
  const Reading read = ReadWindows(file_, remover, [&](std::string_view window) {
    const std::size_t kept = remover.Remove(window, block.get() + used);
    used += kept;
    chars += static_cast<std::int64_t>(kept);
    if (chars > chars_ || remover.lineEnds() >= lines_) {
      return Reading::kChanged;
    }
    if (used >= kBlock) {
      if (!sink({block.get(), used})) {
        return Reading::kRefused;
      }
      used = 0;
    }
    return Reading::kDone;
  });
  if (read != Reading::kDone) {
    return read;
  }
  const std::size_t held = remover.Finish(block.get() + used);
  used += held;
  chars += static_cast<std::int64_t>(held);
  if (chars != chars_ || remover.lineEnds() + 1 != lines_) {
    return Reading::kChanged;
  }
  if (used > 0 && !sink({block.get(), used})) {
    return Reading::kRefused;
  }
  return Reading::kDone;
}

FileText::Reading FileText::LoadInto(TextStore& store, TextRules rules) const {
  LineEndRemover remover(rules);
  // Room for the text counted, so that the store is reserved once.
  store.MakeRoom(static_cast<std::size_t>(chars_) + LineEndRemover::Room(kWindow));
  const Reading read = ReadWindows(file_, remover, [&](std::string_view window) {
    store.MakeRoom(LineEndRemover::Room(window.size()));
    store.resize(store.size() + remover.Remove(window, store.data() + store.size()));
    return static_cast<std::int64_t>(store.size()) > chars_ ? Reading::kChanged : Reading::kDone;
  });
  if (read != Reading::kDone) {
    return read;
  }
  store.MakeRoom(1);
  store.resize(store.size() + remover.Finish(store.data() + store.size()));
  if (static_cast<std::int64_t>(store.size()) != chars_ || remover.lineEnds() + 1 != lines_ ||
      !Unchanged()) {
    return Reading::kChanged;
  }
  return Reading::kDone;
}

bool FileText::Unchanged() const {
  FileStamp now;
  return StampOf(file_, now) && now == stamp_;
}

bool FileText::IsNamedBy(const std::string& name) const { return ::IsNamedBy(stamp_, name); }
