// SPDX-License-Identifier: Apache-2.0
#include "digest/pattern.h"

#include <utility>

#include "pathutil/utf8.h"

namespace multisum {
namespace {

constexpr size_t kNoMatch = std::string_view::npos;

}  // namespace

bool HasPatternCharacter(std::string_view text) {
  return text.find_first_of("*?[\\") != std::string_view::npos;
}

// Turns the text of one component into pieces, or fails on a malformed one.
class PatternComponent::Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Parse(std::vector<Piece>& pieces) {
    pieces.assign(1, Piece());
    bool after_star = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '*') {
        if (!after_star) pieces.emplace_back();  // a run of "*" is one separator
        after_star = true;
        ++pos_;
        continue;
      }
      after_star = false;
      Piece& piece = pieces.back();
      if (c == '?') {
        piece.push_back(Element(Element::Kind::kAnyChar));
        ++pos_;
      } else if (c == '[') {
        ++pos_;
        Element set(Element::Kind::kSet);
        if (!ParseSet(set)) return false;
        piece.push_back(std::move(set));
      } else {
        if (c == '\\' && ++pos_ == text_.size()) return false;
        // An escaped multi-byte character needs no special care: plain
        // characters compare byte for byte, so its other bytes match as
        // themselves.
        AppendByte(piece, text_[pos_++]);
      }
    }
    return true;
  }

 private:
  static void AppendByte(Piece& piece, char byte) {
    if (piece.empty() || piece.back().kind != Element::Kind::kBytes) {
      piece.push_back(Element(Element::Kind::kBytes));
    }
    piece.back().bytes.push_back(byte);
  }

  // Reads the members after "[" up to and including the closing "]".
  bool ParseSet(Element& set) {
    if (pos_ < text_.size() && text_[pos_] == '^') {
      set.negated = true;
      ++pos_;
    }
    for (;;) {
      if (pos_ == text_.size()) return false;  // never closed
      const char c = text_[pos_];
      if (c == ']') {
        if (set.ranges.empty()) return false;  // "]" cannot be the first member
        ++pos_;
        return true;
      }
      if (c == '-') return false;  // a member is due, not a range joiner
      char32_t first;
      if (!ParseSetChar(first)) return false;
      char32_t last = first;
      if (pos_ < text_.size() && text_[pos_] == '-') {
        ++pos_;
        if (pos_ == text_.size()) return false;
        if (text_[pos_] == ']' || text_[pos_] == '-') return false;  // range end missing
        if (!ParseSetChar(last)) return false;
      }
      // A range whose ends are reversed holds nothing but is well formed.
      set.ranges.push_back({first, last});
    }
  }

  // One member character, plain or after "\", as a code point.
  bool ParseSetChar(char32_t& code_point) {
    if (text_[pos_] == '\\') {
      ++pos_;
      if (pos_ == text_.size()) return false;
    }
    const Utf8Char ch = DecodeUtf8(text_, pos_);
    if (!ch.valid) return false;
    code_point = ch.code_point;
    pos_ += ch.length;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::optional<PatternComponent> PatternComponent::Compile(std::string_view component) {
  PatternComponent pattern;
  if (!Parser(component).Parse(pattern.pieces_)) return std::nullopt;
  return pattern;
}

bool PatternComponent::InSet(const Element& set, char32_t code_point) {
  for (const Range& range : set.ranges) {
    if (range.first <= code_point && code_point <= range.last) return true;
  }
  return false;
}

size_t PatternComponent::MatchPieceAt(const Piece& piece, std::string_view name, size_t pos) {
  for (const Element& element : piece) {
    if (element.kind == Element::Kind::kBytes) {
      if (name.substr(pos).substr(0, element.bytes.size()) != element.bytes) return kNoMatch;
      pos += element.bytes.size();
      continue;
    }
    if (pos == name.size()) return kNoMatch;
    // "?" and sets take a whole character, or one byte where none begins.
    const Utf8Char ch = DecodeUtf8(name, pos);
    if (element.kind == Element::Kind::kSet && InSet(element, ch.code_point) == element.negated) {
      return kNoMatch;
    }
    pos += ch.length;
  }
  return pos;
}

bool PatternComponent::Matches(std::string_view name) const {
  const size_t n = name.size();
  if (pieces_.size() == 1) return MatchPieceAt(pieces_.front(), name, 0) == n;

  size_t pos = MatchPieceAt(pieces_.front(), name, 0);
  if (pos == kNoMatch) return false;
  // Each middle piece goes to the earliest place where it matches and stays
  // there: no backtracking, so no pattern can make matching explode.
  for (size_t i = 1; i + 1 < pieces_.size(); ++i) {
    size_t end = kNoMatch;
    for (size_t start = pos; start <= n && end == kNoMatch; ++start) {
      end = MatchPieceAt(pieces_[i], name, start);
    }
    if (end == kNoMatch) return false;
    pos = end;
  }
  // The last piece must end exactly at the end of the name; after a final
  // "*" it is empty and anything may follow.
  const Piece& last = pieces_.back();
  if (last.empty()) return true;
  for (size_t start = pos; start <= n; ++start) {
    if (MatchPieceAt(last, name, start) == n) return true;
  }
  return false;
}

}  // namespace multisum
