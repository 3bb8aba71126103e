// SPDX-License-Identifier: Apache-2.0
// A plain UTF-8 decoder for the fuzz targets' reference implementations,
// written independently of the program's own so that the two check each
// other.
#pragma once

#include <cstddef>
#include <string_view>

namespace multisum::fuzz {

// The length of the valid UTF-8 sequence at s[i], with its code point in
// `*cp`, or 0 when none begins there (overlong forms, surrogates, values
// above U+10FFFF and cut-off sequences are invalid).
inline size_t ReferenceDecode(std::string_view s, size_t i, char32_t* cp) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80             ? 1
             : (b & 0xE0) == 0xC0 ? 2
             : (b & 0xF0) == 0xE0 ? 3
             : (b & 0xF8) == 0xF0 ? 4
                                  : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t v = n == 1 ? b : b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = (v << 6) | (c & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < smallest[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

}  // namespace multisum::fuzz
