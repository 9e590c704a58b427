// The input's text left in its file where it lies, instead of held whole in memory:
// counted when it is read first, and read again, a block at a time, when it is
// written, so that the memory a run holds stays the same whatever the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/text_reader.h"
#include "core/text_rules.h"
#include "core/text_store.h"
#include "platform/input_files.h"
#include "quillrot/input_text.h"

class FileText final : public InputText {
 public:
  // Whether the open `file` is as it was when it was opened with the stamp `opened`.
  using StampCheck = bool (*)(int file, const FileStamp& opened);

  // The tool's check: the file's stamp now, as StampOf takes it, is `opened`. False
  // when the stamp cannot be taken.
  static bool StampUnchanged(int file, const FileStamp& opened);

  // Opens `name` to be read where it lies under `rules`, as OpenWhereItLies says, and
  // asks `unchanged` whenever it checks whether the file is as it was. Nothing, with
  // nothing open, when it cannot be opened so: the text is then to be held in memory.
  static std::unique_ptr<FileText> Open(const std::string& name, TextRules rules,
                                        StampCheck unchanged = &StampUnchanged);

  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  // Counts the text, reading it where it lies.
  TextRead Read() override;
  // The size the file had when it was opened.
  std::int64_t size() const override;
  std::int64_t lines() const override;
  std::int64_t chars() const override;
  std::optional<std::string_view> held() const override;
  Reading Hold() override;
  Reading ShiftInto(ByteShift shift, const ByteSink& sink) const override;
  bool Unchanged() const override;
  bool IsNamedBy(const std::string& name) const override;

 private:
  FileText(Descriptor file, const FileStamp& stamp, TextRules rules, StampCheck unchanged)
      : file_(std::move(file)), stamp_(stamp), rules_(rules), unchanged_(unchanged) {}

  // How the text is read again: as counted, the reading stopping once it holds more.
  TextReading Again(ByteShift shift) const;

  Descriptor file_;
  FileStamp stamp_;
  TextRules rules_;
  StampCheck unchanged_;
  TextCounts counts_;
  // The text, once Hold has read it into memory.
  std::optional<TextStore> held_;
};
