#include "guess/encodings.h"

#include <array>
#include <vector>

#include "guess/generated/encodings.h"

namespace {

std::vector<Encoding> AllEncodings() {
  std::vector<Encoding> all = {{"UTF-8", EncodingKind::kUtf8, {}},
                               {"UTF-16LE", EncodingKind::kUtf16Le, {}},
                               {"UTF-16BE", EncodingKind::kUtf16Be, {}}};
  for (std::size_t i = 0; i < kSingleByteTableCount; ++i) {
    all.push_back({kSingleByteTables[i].name, EncodingKind::kSingleByte,
                   std::span<const std::uint16_t>(kSingleByteTables[i].upper, 128)});
  }
  return all;
}

void AppendCodePoint(std::uint32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xc0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xe0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  }
}

}  // namespace

std::span<const Encoding> Encodings() {
  static const std::vector<Encoding> all = AllEncodings();
  return all;
}

const Encoding& Utf8Encoding() { return Encodings().front(); }

void AppendAsUtf8(const Encoding& encoding, std::string_view bytes, unsigned char /*lost*/,
                  std::string& out) {
  switch (encoding.kind) {
    case EncodingKind::kUtf8:
      out += bytes;
      return;
    case EncodingKind::kSingleByte:
      for (const char next : bytes) {
        const auto byte = static_cast<unsigned char>(next);
        if (byte < 0x80) {
          out += next;
        } else if (const std::uint16_t point = encoding.upper[byte - 0x80]; point != 0) {
          AppendCodePoint(point, out);
        } else {
          out += '\xff';
        }
      }
      return;
    case EncodingKind::kUtf16Le:
    case EncodingKind::kUtf16Be: {
      const bool little = encoding.kind == EncodingKind::kUtf16Le;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        const std::uint32_t unit = little ? (b << 8 | a) : (a << 8 | b);
        if (unit >= 0xd800 && unit < 0xe000) {
          out += '\xff';
        } else if (!(i == 0 && unit == 0xfeff)) {
          AppendCodePoint(unit, out);
        }
      }
      if (bytes.size() % 2 != 0) {
        out += '\xff';
      }
      return;
    }
  }
}

bool HasSmallLetter32Above(const Encoding& encoding, unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') {
    return true;
  }
  if (encoding.kind != EncodingKind::kSingleByte) {
    return false;
  }
  for (std::size_t i = 0; i < kSingleByteTableCount; ++i) {
    if (kSingleByteTables[i].upper == encoding.upper.data()) {
      return (kSingleByteTables[i].capitals[byte >> 3] >> (byte & 7) & 1) != 0;
    }
  }
  return false;
}
