// SPDX-License-Identifier: Apache-2.0
// Strict UTF-8 decoding, shared by the pattern matcher and message quoting.
#pragma once

#include <cstddef>
#include <string_view>

namespace multisum {

// One character read from UTF-8 text. Where no valid sequence begins, the
// single byte is the character: `valid` is false, `length` 1 and
// `code_point` U+FFFD.
struct Utf8Char {
  char32_t code_point;
  size_t length;
  bool valid;
};

// Decodes the character at `pos` (< text.size()). Overlong forms,
// surrogates, values above U+10FFFF and cut-off sequences are invalid, and an
// invalid sequence rejects only its first byte, so decoding resumes at the
// very next byte.
Utf8Char DecodeUtf8(std::string_view text, size_t pos);

}  // namespace multisum
