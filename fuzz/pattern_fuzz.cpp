// SPDX-License-Identifier: Apache-2.0
// Fuzzes the pattern matcher against a reference written to be obviously
// right rather than fast: it re-reads the pattern text at every step,
// recursing over it, with no compiled form.
//
// Input: a pattern component, a NUL byte, then a name. Without a NUL the
// whole input serves as both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "digest/pattern.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

// One character of UTF-8 text: a valid sequence of one to four bytes, or
// else the single byte, which sets see as U+FFFD.
struct Char {
  char32_t code_point;
  size_t length;
  bool valid;
};

Char DecodeAt(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const Char invalid = {0xFFFD, 1, false};
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return invalid;
  }
  if (i + length > s.size()) return invalid;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return invalid;
  }
  return {value, length, true};
}

// One member character of a set at `i`, plain or after "\": its code point
// and the position after it, or nothing where the set is malformed.
std::optional<std::pair<char32_t, size_t>> SetChar(std::string_view p, size_t i) {
  if (i < p.size() && p[i] == '\\') ++i;
  if (i >= p.size()) return std::nullopt;
  const Char c = DecodeAt(p, i);
  if (!c.valid) return std::nullopt;
  return std::make_pair(c.code_point, i + c.length);
}

// Reads the set whose "[" is at `open`. Returns the position after its "]",
// or kNone when it is malformed; `*member` tells whether `c` is in it (after
// the "^" negation).
size_t ReadSet(std::string_view p, size_t open, char32_t c, bool* member) {
  size_t i = open + 1;
  const bool negated = i < p.size() && p[i] == '^';
  if (negated) ++i;
  bool found = false;
  bool any = false;
  for (;;) {
    if (i >= p.size()) return kNone;
    if (p[i] == ']' && any) break;
    if (p[i] == ']' || p[i] == '-') return kNone;
    const auto first = SetChar(p, i);
    if (!first) return kNone;
    char32_t last = first->first;
    i = first->second;
    if (i < p.size() && p[i] == '-') {
      ++i;
      if (i >= p.size() || p[i] == ']' || p[i] == '-') return kNone;
      const auto end = SetChar(p, i);
      if (!end) return kNone;
      last = end->first;
      i = end->second;
    }
    if (first->first <= c && c <= last) found = true;
    any = true;
  }
  *member = found != negated;
  return i + 1;
}

// Whether the component is well formed: every set closed and valid, no
// final backslash.
bool WellFormed(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      if (i + 1 == p.size()) return false;
      i += 2;
    } else if (p[i] == '[') {
      bool member;
      i = ReadSet(p, i, 0, &member);
      if (i == kNone) return false;
    } else {
      ++i;
    }
  }
  return true;
}

// The pieces between runs of "*" that stand outside sets and escapes.
std::vector<std::string_view> Pieces(std::string_view p) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p[i] == '[') {
      bool member;
      i = ReadSet(p, i, 0, &member);
    } else if (p[i] == '*') {
      pieces.push_back(p.substr(start, i - start));
      while (i < p.size() && p[i] == '*') ++i;
      start = i;
    } else {
      ++i;
    }
  }
  pieces.push_back(p.substr(start));
  return pieces;
}

// Where `piece` ends when matched from `pos` in `name`, or kNone: the first
// element decides, and the rest of the piece recurses.
size_t PieceEnd(std::string_view piece, std::string_view name, size_t pos) {
  if (piece.empty()) return pos;
  const char first = piece[0];
  if (first == '?' || first == '[') {
    if (pos >= name.size()) return kNone;
    const Char c = DecodeAt(name, pos);
    size_t rest = 1;
    if (first == '[') {
      bool member = false;
      rest = ReadSet(piece, 0, c.code_point, &member);
      if (!member) return kNone;
    }
    return PieceEnd(piece.substr(rest), name, pos + c.length);
  }
  const size_t escape = first == '\\' ? 1 : 0;
  if (pos >= name.size() || name[pos] != piece[escape]) return kNone;
  return PieceEnd(piece.substr(escape + 1), name, pos + 1);
}

// The first piece at the start, each later piece at the earliest place it
// fits and never moved, the last one ending exactly at the end.
bool ReferenceMatches(std::string_view pattern, std::string_view name) {
  const std::vector<std::string_view> pieces = Pieces(pattern);
  size_t pos = PieceEnd(pieces[0], name, 0);
  if (pieces.size() == 1) return pos == name.size();
  if (pos == kNone) return false;
  for (size_t k = 1; k < pieces.size(); ++k) {
    const bool last = k + 1 == pieces.size();
    size_t end = kNone;
    for (size_t start = pos; start <= name.size() && end == kNone; ++start) {
      end = PieceEnd(pieces[k], name, start);
      if (last && end != name.size()) end = kNone;
    }
    if (end == kNone) return false;
    pos = end;
  }
  return true;
}

// For one-byte characters the earliest placement must agree with ordinary
// wildcard matching, where "*" may take any run: full backtracking,
// memoised so that many stars stay cheap.
bool Backtracking(std::string_view p, size_t i, std::string_view name, size_t j,
                  std::vector<signed char>& memo) {
  signed char& known = memo[i * (name.size() + 1) + j];
  if (known >= 0) return known;
  bool result;
  if (i == p.size()) {
    result = j == name.size();
  } else if (p[i] == '*') {
    result = false;
    for (size_t k = j; k <= name.size() && !result; ++k)
      result = Backtracking(p, i + 1, name, k, memo);
  } else if (j == name.size()) {
    result = false;
  } else if (p[i] == '?') {
    result = Backtracking(p, i + 1, name, j + 1, memo);
  } else if (p[i] == '[') {
    bool member = false;
    const size_t next = ReadSet(p, i, static_cast<unsigned char>(name[j]), &member);
    result = member && Backtracking(p, next, name, j + 1, memo);
  } else {
    const size_t escape = p[i] == '\\' ? 1 : 0;
    result = p[i + escape] == name[j] && Backtracking(p, i + escape + 1, name, j + 1, memo);
  }
  known = result ? 1 : 0;
  return result;
}

bool AllAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view name = nul == kNone ? input : input.substr(nul + 1);
  if (pattern.size() > 64 || name.size() > 128) return 0;

  const std::optional<multisum::PatternComponent> compiled =
      multisum::PatternComponent::Compile(pattern);
  if (compiled.has_value() != WellFormed(pattern)) abort();
  if (!compiled) return 0;
  const bool matches = compiled->Matches(name);
  if (matches != ReferenceMatches(pattern, name)) abort();
  if (AllAscii(pattern) && AllAscii(name)) {
    std::vector<signed char> memo((pattern.size() + 1) * (name.size() + 1), -1);
    if (matches != Backtracking(pattern, 0, name, 0, memo)) abort();
  }
  return 0;
}
