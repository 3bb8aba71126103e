// SPDX-License-Identifier: Apache-2.0
#include "pathutil/utf8.h"

namespace multisum {

Utf8Char DecodeUtf8(std::string_view text, size_t pos) {
  constexpr Utf8Char kInvalid = {0xFFFD, 1, false};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  size_t length;
  char32_t code_point;
  // The range allowed for the second byte rules out overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char second_min = 0x80, second_max = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so they end up invalid, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return kInvalid;
  }
  // This comes before any later byte is read; `pos` is below the size, so the subtraction cannot
  // wrap.
  if (text.size() - pos < length) return kInvalid;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(i);
    // Only the second byte has a narrowed range: after 0xED, 0xA0 is refused because it would
    // begin a surrogate.
    const unsigned char min = i == 1 ? second_min : 0x80;
    const unsigned char max = i == 1 ? second_max : 0xBF;
    if (b < min || b > max) return kInvalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (b & 0x3F);
  }
  return {code_point, length, true};
}

}  // namespace multisum
