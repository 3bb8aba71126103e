// SPDX-License-Identifier: Apache-2.0
// The file-name pattern language: one pattern component against one name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace multisum {

// True when `text` holds "*", "?", "[" or "\": such an operand is expanded
// rather than taken as a literal path.
bool HasPatternCharacter(std::string_view text);

// One component of a pattern (the text between two "/"), parsed once so that
// it can be matched against every name of a directory listing cheaply.
//
// Matching places the pieces between "*" runs greedily: each piece at the
// earliest position where it matches, never moved back. That keeps the cost
// linear in the name length times the pattern length, whatever the pattern.
class PatternComponent {
 public:
  // The parsed component, or nothing when it is malformed: an unclosed set,
  // a set whose first member would be an unescaped "]", an unescaped "-"
  // where a member or a range end is due, a final "\", or a byte inside a set
  // that does not begin a valid UTF-8 sequence.
  static std::optional<PatternComponent> Compile(std::string_view component);

  // Whether the whole `name` matches this component.
  bool Matches(std::string_view name) const;

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  // One element of a piece: literal bytes, "?" or a set.
  struct Element {
    enum class Kind : uint8_t { kBytes, kAnyChar, kSet };
    explicit Element(Kind k) : kind(k) {}
    Kind kind;
    std::string bytes;          // kBytes: compared byte for byte
    bool negated = false;       // kSet: "[^...]"
    std::vector<Range> ranges;  // kSet: single members are one-point ranges
  };
  using Piece = std::vector<Element>;
  class Parser;

  // The end of `piece` matched from `pos` in `name`, or npos.
  static size_t MatchPieceAt(const Piece& piece, std::string_view name, size_t pos);
  static bool InSet(const Element& set, char32_t code_point);

  // The texts between "*" runs; a leading or trailing "*" leaves an empty
  // first or last piece. Never empty.
  std::vector<Piece> pieces_;
};

}  // namespace multisum
