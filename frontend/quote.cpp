#include "frontend/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace multisum {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Generated from the Unicode database; see gen_printable_table.py.
constexpr CodePointRange kPrintableRanges[] = {
#include "frontend/printable_table.inc"
};

// One step of UTF-8 decoding: the character and the number of bytes it took,
// or length 0 when the byte at the front does not start a valid sequence.
struct Decoded {
  char32_t code_point = 0;
  size_t length = 0;
};

// Strict decoding: overlong forms, surrogates, values above U+10FFFF and
// truncated sequences are all invalid, and an invalid sequence rejects only its
// first byte, so decoding resumes at the very next byte.
Decoded DecodeUtf8(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  size_t length;
  char32_t cp;
  // The second byte's allowed range excludes overlong forms, surrogates and
  // values beyond U+10FFFF in one check.
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (s.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(i);
    if (b < low || b > high) return {};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length};
}

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendEscapedControl(std::string& out, char32_t c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      AppendHex(out, "\\x", c, 2);
  }
}

}  // namespace

bool IsPrintable(char32_t code_point) {
  // The first range whose end is not below the code point is the only one
  // that can hold it.
  const auto* it =
      std::lower_bound(std::begin(kPrintableRanges), std::end(kPrintableRanges), code_point,
                       [](const CodePointRange& range, char32_t cp) { return range.last < cp; });
  return it != std::end(kPrintableRanges) && it->first <= code_point;
}

std::string QuoteForMessage(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const Decoded d = DecodeUtf8(bytes);
    if (d.length == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(bytes.front()), 2);
      bytes.remove_prefix(1);
      continue;
    }
    const char32_t c = d.code_point;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsPrintable(c)) {
      out.append(bytes.substr(0, d.length));
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscapedControl(out, c);
    } else if (c < 0x10000) {
      AppendHex(out, "\\u", c, 4);
    } else {
      AppendHex(out, "\\U", c, 8);
    }
    bytes.remove_prefix(d.length);
  }
  out += '"';
  return out;
}

}  // namespace multisum
