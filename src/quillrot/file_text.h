// The input's text left in its file where it lies, instead of held whole in memory:
// counted when it is loaded, and read again, a window at a time, when it is written,
// so that the memory a run holds stays the same whatever the file's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/text_rules.h"
#include "platform/input_files.h"
#include "quillrot/input_file.h"
#include "quillrot/output_format.h"

class FileText {
 public:
  // How a second reading of the text went.
  enum class Reading {
    kDone,        // the text was the one counted, whole
    kRefused,     // the sink refused a block; the reading stopped there
    kChanged,     // the file no longer holds the text counted
    kCannotRead,  // the system could not read the file
  };

  // Opens `name` to be read where it lies, as OpenWhereItLies says. Nothing, with
  // nothing open, when it cannot be: the text is then to be held in memory.
  static std::optional<FileText> Open(const std::string& name);

  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&&) = delete;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();

  // Reads the file to its end under `rules` and counts its lines and characters, as
  // LoadText would. False when a read fails.
  bool Count(TextRules rules);

  // The size the file had when it was opened, and what Count found.
  std::int64_t size() const { return stamp_.size; }
  std::int64_t lines() const { return lines_; }
  std::int64_t chars() const { return chars_; }

  // Reads the text again under `rules` and hands `sink` its characters, each raised by
  // `shift` modulo 256, a block at a time. Says kChanged as soon as the text read is
  // not the one counted, and only after the last block when it differs by its counts
  // alone; a caller that must not keep a changed text checks Unchanged() after it.
  Reading ShiftInto(TypedShift shift, TextRules rules, const ByteSink& sink) const;

  // Reads the text again under `rules` into `store`, as LoadText would, and checks that
  // it is the one counted and that the file is as it was. Throws std::bad_alloc when
  // the text does not fit in memory.
  Reading LoadInto(TextStore& store, TextRules rules) const;

  // True while the file is the one opened, as it was then: same size, same times.
  bool Unchanged() const;

  // True when `name` names this same file.
  bool IsNamedBy(const std::string& name) const;

 private:
  FileText(int file, const FileStamp& stamp) : file_(file), stamp_(stamp) {}

  int file_;
  FileStamp stamp_;
  std::int64_t lines_ = 0;
  std::int64_t chars_ = 0;
};

// Makes FileText::Open give nothing from now on, so that every text is held in memory.
// The tool never calls this; a build for the tests does, to run the end-to-end suite
// again with the text in memory and hold both ways to the same bytes.
void KeepEveryTextInMemory();
