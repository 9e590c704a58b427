// The models in the program are the bytes of tables.bin, whole and in the order the
// table maker wrote them: each model's tables, then the pooled ones, as bytes; each
// model's triple checks, in 16 bits; the difference counts, in 32 bits. An embedding
// that lost the end of the file, or a place in tables.cpp that no longer matched the
// file, would read other numbers than were made.
#include "guess/generated/tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

namespace {

std::vector<std::uint8_t> TablesFile() {
  std::ifstream in(QUILLROT_GUESS_TABLES, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the file's numbers in order, little-endian, as the maker writes them.
class FileReader {
 public:
  explicit FileReader(const std::vector<std::uint8_t>& file) : file_(file) {}

  // True when the next numbers of the file, each as wide as a Number, are those of
  // `table`.
  template <typename Number, std::size_t kExtent>
  bool Holds(std::span<const Number, kExtent> table) {
    constexpr std::size_t kWidth = sizeof(Number);
    if (file_.size() - at_ < table.size() * kWidth) {
      return false;
    }
    for (const Number number : table) {
      std::uint64_t read = 0;
      for (std::size_t i = 0; i < kWidth; ++i) {
        read |= std::uint64_t{file_[at_ + i]} << (8 * i);
      }
      at_ += kWidth;
      if (read != number) {
        return false;
      }
    }
    return true;
  }

  std::size_t Left() const { return file_.size() - at_; }

 private:
  const std::vector<std::uint8_t>& file_;
  std::size_t at_ = 0;
};

TEST(EmbeddedTablesTest, AreTheBytesOfTheFileInTheOrderItHoldsThem) {
  const std::vector<std::uint8_t> file = TablesFile();
  ASSERT_FALSE(file.empty()) << QUILLROT_GUESS_TABLES;
  FileReader reader(file);
  for (std::size_t i = 0; i < kModelCount; ++i) {
    const LanguageModel& model = kModels[i];
    EXPECT_TRUE(reader.Holds(model.bytes)) << model.name;
    EXPECT_TRUE(reader.Holds(model.pairUnseen)) << model.name;
    EXPECT_TRUE(reader.Holds(model.rowOf)) << model.name;
    EXPECT_TRUE(reader.Holds(model.pairRows)) << model.name;
    EXPECT_TRUE(reader.Holds(model.tripleCosts)) << model.name;
  }
  EXPECT_TRUE(reader.Holds(kPooledBytes));
  EXPECT_TRUE(reader.Holds(kPooledPairs));
  for (std::size_t i = 0; i < kModelCount; ++i) {
    EXPECT_TRUE(reader.Holds(kModels[i].tripleChecks)) << kModels[i].name;
  }
  EXPECT_TRUE(reader.Holds(kDifferenceCounts));
  EXPECT_EQ(reader.Left(), 0U);
}

}  // namespace
