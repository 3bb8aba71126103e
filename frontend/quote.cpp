// SPDX-License-Identifier: Apache-2.0
#include "frontend/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "pathutil/utf8.h"

namespace multisum {
namespace {

// Turns arbitrary bytes into a quoted, escaped string by decoding one UTF-8 character at a time
// and choosing its form from its value and a table of printable ranges. Both ends of a range are
// inclusive, and the table must be sorted without overlaps, because it is searched by bisection.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Generated from the Unicode database; see gen_printable_table.py.
constexpr CodePointRange kPrintableRanges[] = {
#include "frontend/printable_table.inc"  // IWYU pragma: keep
};

// Writes exactly `digits` digits, highest first, and drops higher bits: 0xAD with 4 digits uses
// shifts 12, 8, 4 and 0 and gives 00ad.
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
  // The end check must come first, as a code point above the last range has no entry to read. A
  // code point in a gap finds the next range, whose start is above it.
  return it != std::end(kPrintableRanges) && it->first <= code_point;
}

std::string QuoteForMessage(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const Utf8Char d = DecodeUtf8(bytes, 0);
    if (!d.valid) {
      AppendHex(out, "\\x", static_cast<unsigned char>(bytes.front()), 2);
      // Dropping a single byte lets decoding restart at the next one, so E2 82 61 gives \xe2\x82a
      // and keeps the letter.
      bytes.remove_prefix(1);
      continue;
    }
    const char32_t c = d.code_point;
    // Tested before IsPrintable, which would otherwise let these through unescaped and blur where
    // the quoted text ends.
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
