/*
 * Keeps the text in its file and makes every pass over it through the one descriptor opened at the
 * start. Read comes first: the counts it stores cap each later pass, which must arrive at the same
 * counts or reports kChanged. Once Hold has filled held_, shifting works from memory, and
 * Unchanged and IsNamedBy no longer consult the file.
 */
#include "quillrot/file_text.h"

#include "core/line_ends.h"
#include "quillrot/input_file.h"

std::unique_ptr<InputText> OpenInputText(const std::string& name, TextRules rules) {
  std::unique_ptr<InputText> file = FileText::Open(name, rules);
  // Without the move, the conditional would have to copy the unique_ptr, which does not compile.
  return file ? std::move(file) : OpenTextInMemory(name, rules);
}

bool FileText::StampUnchanged(int file, const FileStamp& opened) {
  FileStamp now;
  return StampOf(file, now) && now == opened;
}

std::unique_ptr<FileText> FileText::Open(const std::string& name, TextRules rules,
                                         StampCheck unchanged) {
  FileStamp stamp;
  Descriptor file = OpenWhereItLies(name, stamp);
  if (!file) {
    return nullptr;
  }
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<FileText>(new FileText(std::move(file), stamp, rules, unchanged));
}

TextRead FileText::Read() {
  FileAtOffsets source(file_.get());
  CountingTaker taker;
  const TextRead read = ReadText(source, TextReading{.rules = rules_}, taker);
  counts_ = read.counts;
  return read;
}

std::int64_t FileText::size() const { return stamp_.size; }

std::int64_t FileText::lines() const { return counts_.lineEnds + 1; }

std::int64_t FileText::chars() const { return counts_.chars; }

std::optional<std::string_view> FileText::held() const {
  if (!held_) {
    return std::nullopt;
  }
  return held_->view();
}

TextReading FileText::Again(ByteShift shift) const {
  return {.rules = rules_, .shift = shift, .atMost = counts_};
}

InputText::Reading FileText::Hold() {
  if (held_) {
    return Reading::kDone;
  }
  TextStore store;
  // Room for the text counted, so that the store is reserved once.
  store.MakeRoom(static_cast<std::size_t>(counts_.chars) + LineEndRemover::Room(kTextBlock));
  FileAtOffsets source(file_.get());
  LoadingTaker taker(store);
  const TextRead read = ReadText(source, Again(0), taker);
  if (read.status == TextRead::Status::kCannotRead) {
    return Reading::kCannotRead;
  }
  // An edit that swaps one letter for another leaves the counts equal, so the stamp is checked
  // too.
  if (read.counts != counts_ || !Unchanged()) {
    return Reading::kChanged;
  }
  // Set only here, so after a failed Hold the file is still the source.
  held_ = std::move(store);
  return Reading::kDone;
}

InputText::Reading FileText::ShiftInto(ByteShift shift, const ByteSink& sink) const {
  if (held_) {
    return ShiftHeldText(held_->view(), shift, sink);
  }
  FileAtOffsets source(file_.get());
  ShiftingTaker taker(sink);
  const TextRead read = ReadText(source, Again(shift), taker);
  if (read.status == TextRead::Status::kCannotRead) {
    return Reading::kCannotRead;
  }
  // Asked before the counts are compared: a pass the sink cut short could otherwise pass for a
  // changed file.
  if (taker.refused()) {
    return Reading::kRefused;
  }
  if (read.counts != counts_) {
    return Reading::kChanged;
  }
  return taker.Flush() ? Reading::kDone : Reading::kRefused;
}

bool FileText::Unchanged() const {
  if (held_) {
    return true;
  }
  return unchanged_(file_.get(), stamp_);
}

bool FileText::IsNamedBy(const std::string& name) const {
  return !held_ && ::IsNamedBy(stamp_, name);
}
