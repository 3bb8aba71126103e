// SPDX-License-Identifier: Apache-2.0
#include "digest/pattern.h"

#include <fnmatch.h>

#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

namespace multisum {
namespace {

struct MatchCase {
  std::string pattern;
  std::string name;
  bool matches;
};

bool Matches(const std::string& pattern, const std::string& name) {
  std::optional<PatternComponent> compiled = PatternComponent::Compile(pattern);
  EXPECT_TRUE(compiled.has_value()) << "malformed: " << testing::PrintToString(pattern);
  return compiled && compiled->Matches(name);
}

void ExpectMatches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    EXPECT_EQ(Matches(c.pattern, c.name), c.matches)
        << testing::PrintToString(c.pattern) << " against " << testing::PrintToString(c.name);
  }
}

// "é" is two bytes, "€" three, U+1F600 four.
const std::string kE = "\xC3\xA9";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kGrin = "\xF0\x9F\x98\x80";

TEST(PatternComponent, PlainTextAndStars) {
  ExpectMatches({
      {"a.txt", "a.txt", true},
      {"a.txt", "a.txtx", false},
      {"a.txt", "A.TXT", false},  // case-sensitive
      {"*.TXT", "a.txt", false},
      {"*", ".hidden", true},  // a leading "." is nothing special
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"a*", "a", true},
      {"a*a", "a", false},
      {"*a*a", "aa", true},
      {"*a*a", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "acb", false},
      {"*ab*ab", "abab", true},
      {"*ab*ab", "ababab", true},
      {"a**b", "ab", true},
      {"a***b", "axxb", true},
      {"**", "abc", true},
      // Characters that are special only elsewhere, or nowhere.
      {"!a", "!a", true},
      {"^a", "^a", true},
      {"a]", "a]", true},
      {"a-b", "a-b", true},
      {"{a,b}", "{a,b}", true},
      {"~", "~", true},
      // Plain bytes compare as bytes, valid UTF-8 or not.
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {kE, kE, true},
  });
}

TEST(PatternComponent, Escapes) {
  ExpectMatches({
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},  // an escaped "*" at the end is no wildcard
      {"\\?", "?", true},
      {"\\?", "a", false},
      {"\\[x]", "[x]", true},
      {"[[]x]", "[x]", true},
      {"[x]", "x", true},
      {"[x]", "[x]", false},
      {"a\\\\b", "a\\b", true},
      {"a\\b", "ab", true},
      {"a\\b", "a\\b", false},
      {"\\" + kE, kE, true},
  });
}

TEST(PatternComponent, Sets) {
  ExpectMatches({
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "ab", false},
      {"[a-c]", "b", true},
      {"[a-cx]", "x", true},
      {"[z-a]", "a", false},  // reversed range: empty
      {"[z-a]", "z", false},
      {"[^z-a]", "q", true},
      {"[^z-a]", kE, true},
      {"[^b]*", "a.txt", true},
      {"[^b]*", "b.txt", false},
      {"[^^]", "^", false},
      {"[^^]", "a", true},
      {"[a^]", "^", true},
      {"[!b]*", "b.txt", true},  // "!" is a plain member
      {"[!b]*", "!x", true},
      {"[!b]*", "a.txt", false},
      {"[*?[]", "*", true},
      {"[*?[]", "?", true},
      {"[*?[]", "[", true},
      {"[*]", "a", false},
      {"[\\]]", "]", true},
      {"[a\\-z]", "-", true},
      {"[a\\-z]", "b", false},
      {"[\\-a]", "-", true},
      {"[a-\\]]", "b", false},  // "a" lies above "]": empty
      // No named classes: "[", ":", "a", "l", "p", "h", then a plain "]".
      {"[[:alpha:]]", "a]", true},
      {"[[:alpha:]]", "a", false},
      {"[[:alpha:]]", ":]", true},
      {"[[:alpha:]]", "b]", false},
      // Ranges by code point.
      {"[" + kE + "]", kE, true},
      {"[\xC3\xA0-\xC3\xBC]", kE, true},  // à-ü
      {"[^" + kE + "]", kE, false},
      {"[a-z]", kE, false},
      {"[" + kEuro + "-" + kGrin + "]", kGrin, true},
  });
}

TEST(PatternComponent, CharactersAreWholeUtf8Sequences) {
  ExpectMatches({
      {"?", kEuro, true},
      {"??", kEuro, false},
      {"?", kGrin, true},
      {"?.txt", kE + ".txt", true},
      {"??.txt", kE + ".txt", false},
      // Where no valid sequence begins, one byte is the character, and a set
      // sees it as U+FFFD.
      {"?", "\xFF", true},
      {"?", "\xC3", true},                 // cut off
      {"?", "\xC0\xAF", false},            // overlong: two single bytes
      {"??", "\xC0\xAF", true},            //
      {"???", "\xED\xA0\x80", true},       // surrogate
      {"????", "\xF4\x90\x80\x80", true},  // above U+10FFFF
      {"?", "\xF4\x8F\xBF\xBF", true},     // U+10FFFF itself
      {"[^a]", "\xFF", true},
      {"[\xEF\xBF\xBD]", "\xFF", true},
      {"[\xEF\xBF\xBD]", "\xEF\xBF\xBD", true},
      // DEL is an ordinary one-byte character, just above "~".
      {"[\x7F]", "\x7F", true},
      {"[^\x7F]", "\x7F", false},
      {"[~-\xC2\x80]", "\x7F", true},
      {"[ -~]", "\x7F", false},
      {"[\xEF\xBF\xBD]", "\x7F", false},
  });
}

// A byte that cannot begin a character stays one character even when
// continuation bytes follow it: they are characters of their own, never
// read as the rest of a longer sequence.
TEST(PatternComponent, BytesThatBeginNoCharacterStandAlone) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    if (lead >= 0xC2 && lead <= 0xF4) continue;  // these do begin characters
    const std::string name = std::string(1, static_cast<char>(lead)) + "\x80\x80\x80";
    ExpectMatches({
        {"?", name, false},
        {"????", name, true},
        // Each of the four bytes is U+FFFD to a set.
        {"[\xEF\xBF\xBD][\xEF\xBF\xBD][\xEF\xBF\xBD][\xEF\xBF\xBD]", name, true},
    });
  }
}

// Each piece after a "*" goes to the earliest byte where it matches, even
// inside a multi-byte character, and never moves back.
TEST(PatternComponent, PiecesTakeTheEarliestBytePosition) {
  ExpectMatches({
      {"*??", kEuro, true},  // the last "??" starts on the second byte
      {"*[^" + kE + "]", kE, true},
      {"*[^" + kE + "]x", kE + "x", true},
      {"*?", kEuro, true},
      // The middle "?" takes all of "€" from byte 0, leaving nothing for the
      // last "?"; it is not moved to byte 1 to make room.
      {"*?*?", kEuro, false},
      {"*?*?", kEuro + "a", true},
      {"*[" + kE + "]*", "x" + kE, true},
  });
}

// Every string of up to `max_length` characters from `alphabet`.
std::vector<std::string> AllStrings(std::string_view alphabet, size_t max_length) {
  std::vector<std::string> out = {""};
  for (size_t begin = 0; out.back().size() < max_length;) {
    const size_t end = out.size();
    for (size_t i = begin; i < end; ++i) {
      for (char c : alphabet) out.push_back(out[i] + c);
    }
    begin = end;
  }
  return out;
}

// For one-byte characters, placing each piece at its earliest match is
// ordinary wildcard matching; the C library's matcher serves as reference
// where the two languages agree (no sets, no escapes).
TEST(PatternComponent, AgreesWithOrdinaryWildcardsOnOneByteNames) {
  const std::vector<std::string> names = AllStrings("ab", 6);
  for (const std::string& pattern : AllStrings("ab*?", 5)) {
    const std::optional<PatternComponent> compiled = PatternComponent::Compile(pattern);
    if (!compiled) {
      ADD_FAILURE() << testing::PrintToString(pattern) << " does not compile";
      continue;
    }
    for (const std::string& name : names) {
      ASSERT_EQ(compiled->Matches(name), fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
          << testing::PrintToString(pattern) << " against " << testing::PrintToString(name);
    }
  }
}

TEST(PatternComponent, ManyStarsStayLinear) {
  // A backtracking matcher would take ages on these.
  const std::string pattern = "*a*a*a*a*a*a*a*b";
  ExpectMatches({
      {pattern, std::string(200, 'a'), false},
      {pattern, std::string(200, 'a') + "b", true},
      {pattern, std::string(100000, 'a'), false},
      {std::string(50, '*') + "a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(100000, 'a'), false},
  });
}

TEST(PatternComponent, MalformedComponents) {
  for (const std::string& component : std::vector<std::string>{
           "[a",
           "[a-z",
           "[",
           "[^",
           "x*[",  // never closed
           "[]",
           "[]a]",
           "[^]",
           "[^]a]",  // "]" as first member
           "[-a]",
           "[^-a]",
           "[a-]",
           "[a-c-e]",
           "[a--]",  // misplaced "-"
           "a\\",
           "\\",
           "[a\\",
           "[\\",  // final backslash
           "[\xFF]",
           "[\xC3]",
           "[\xC0\xAF]",
           "[a-\xFF]",  // invalid UTF-8 in a set
           "[\xED\xA0\x80]",
           "[\\\xFF]",
           "x[\xF4\x90\x80\x80]",  //
       }) {
    EXPECT_FALSE(PatternComponent::Compile(component).has_value())
        << testing::PrintToString(component);
  }
}

TEST(PatternComponent, PatternCharacters) {
  for (const char* text : {"*", "a?", "[", "x\\y", "a/b*"}) {
    EXPECT_TRUE(HasPatternCharacter(text)) << text;
  }
  for (const char* text : {"", "a.txt", "]", "^", "-", "!", "{a,b}", "~", "a/b"}) {
    EXPECT_FALSE(HasPatternCharacter(text)) << text;
  }
}

}  // namespace
}  // namespace multisum
