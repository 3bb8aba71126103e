// SPDX-License-Identifier: Apache-2.0
#include "frontend/trimmed_digest.h"

#include <initializer_list>
#include <ios>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Binding the members of a const pair names std::add_const inside <utility>;
// this file itself uses nothing from <type_traits>.
// IWYU pragma: no_include <type_traits>

namespace multisum {
namespace {

// A plain reference: decode the whole buffer as UTF-8 (an invalid byte is
// one character), then drop White_Space characters from both ends.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Decodes one character at s[i]; returns its length, with `c` = U+FFFD for an
// invalid byte.
size_t Decode(const std::string& s, size_t i, char32_t* c) {
  const unsigned char b = s[i];
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return *c = 0xfffd, 1;
  char32_t v = len == 1 ? b : b & (0x7f >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cont = s[i + k];
    if ((cont & 0xc0) != 0x80) return *c = 0xfffd, 1;
    v = (v << 6) | (cont & 0x3f);
  }
  const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < min[len] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return *c = 0xfffd, 1;
  *c = v;
  return len;
}

std::string ReferenceTrim(const std::string& s) {
  std::vector<std::pair<size_t, bool>> starts;  // (offset, white)
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t len = Decode(s, i, &c);
    starts.emplace_back(i, IsWhiteSpace(c));
    i += len;
  }
  size_t first = 0, last = starts.size();
  while (first < last && starts[first].second) ++first;
  while (last > first && starts[last - 1].second) --last;
  if (first == last) return "";
  size_t begin = starts[first].first;
  size_t end = last < starts.size() ? starts[last].first : s.size();
  return s.substr(begin, end - begin);
}

std::string Trimmed(const std::string& input, const std::vector<size_t>& cuts) {
  TrimmedDigest digest("sha256sum");
  size_t pos = 0;
  for (size_t cut : cuts) {
    digest.Feed(std::string_view(input).substr(pos, cut - pos));
    pos = cut;
  }
  digest.Feed(std::string_view(input).substr(pos));
  return digest.FinishHex();
}

TEST(TrimmedDigest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"abc\n", "abc"},
      {"abc\r\n", "abc"},
      {"  a b  ", "a b"},
      {"\xc2\xa0x\xc2\xa0", "x"},  // no-break space, encoded
      {"x\xa0", "x\xa0"},          // a lone A0 byte is no white space
      {"x\xa0 ", "x\xa0"},
      {"\xe3\x80\x80x\xe2\x80\xa8\xe2\x80\x8a", "x"},  // U+3000, U+2028, U+200A
      {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},              // U+200B is not White_Space
      {"x\xe2\x80", "x\xe2\x80"},                      // cut-off sequence
      {"abc\xe2\x80\x7f", "abc\xe2\x80\x7f"},          // 7F ends no sequence
      {"\xe2\x80", "\xe2\x80"},
      {"x\xe2\xe2\x80\x80", "x\xe2"},  // invalid byte, then U+2000
      {"x\x80\x80", "x\x80\x80"},
      {"\xc2\x85 y \xe1\x9a\x80", "y"},  // U+0085, U+1680
      {"x\xc0\xa0", "x\xc0\xa0"},        // overlong space is no white space
  };
  for (const auto& [input, kept] : cases) {
    ASSERT_EQ(ReferenceTrim(input), kept) << "reference disagrees on case";
    const std::string want = StrHash("sha256sum", kept);
    EXPECT_EQ(Trimmed(input, {}), want) << "input: " << testing::PrintToString(input);
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      EXPECT_EQ(Trimmed(input, {cut}), want) << "cut at " << cut;
    }
  }
}

// UTF-8 for `c`, which may be a surrogate (then an invalid sequence).
std::string Encode(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    return {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
  }
  return {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
          static_cast<char>(0x80 | (c & 0x3f))};
}

// Every character up to U+FFFF on both sides of content: trimmed exactly
// when it is White_Space, whatever its neighbours in the table of
// encodings (U+202E beside U+202F, say).
TEST(TrimmedDigest, EveryCharacterOfTheBasicPlaneIsTrimmedExactlyWhenWhiteSpace) {
  for (char32_t c = 0x80; c <= 0xffff; ++c) {
    const std::string input = Encode(c) + "x" + Encode(c);
    const std::string want = ReferenceTrim(input);
    ASSERT_EQ(want == "x", IsWhiteSpace(c)) << "reference disagrees on " << static_cast<int>(c);
    if (Trimmed(input, {}) != StrHash("sha256sum", want))
      ADD_FAILURE() << "U+" << std::hex << static_cast<int>(c);
  }
}

TEST(TrimmedDigest, RandomInputsAndSplitsMatchTheReference) {
  // Bytes drawn mostly from pieces of white-space encodings, so that runs,
  // unfinished sequences and block edges meet often.
  const std::vector<std::string> pieces = {" ",
                                           "\n",
                                           "a",
                                           "\xc2",
                                           "\x85",
                                           "\xa0",
                                           "\xe2",
                                           "\x80",
                                           "\x81",
                                           "\x9f",
                                           "\xa8",
                                           "\xe3",
                                           "\xe1",
                                           "\x9a",
                                           "\x8a",
                                           "\xff",
                                           "\xf0\x9f\x98\x80"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) input += pieces[rng() % pieces.size()];
    std::vector<size_t> cuts;
    for (size_t pos = 0; pos < input.size(); pos += 1 + rng() % 4) cuts.push_back(pos);
    EXPECT_EQ(Trimmed(input, cuts), StrHash("sha256sum", ReferenceTrim(input)))
        << testing::PrintToString(input);
  }
}

TEST(TrimmedDigest, LongWhiteSpaceRunsUseConstantMemory) {
  // Runs far longer than what is held back in memory, in the middle and at
  // the end of the input, in large and tiny blocks.
  const std::string run(size_t{300} * 1024, ' ');
  const std::string input = "\n\nstart" + run + "middle" + run + "\xe3\x80\x80" + run;
  const std::string want = StrHash("sha256sum", "start" + run + "middle");
  for (size_t block : {size_t{1} << 16, size_t{7}}) {
    TrimmedDigest digest("sha256sum");
    for (size_t pos = 0; pos < input.size(); pos += block) {
      digest.Feed(std::string_view(input).substr(pos, block));
    }
    EXPECT_EQ(digest.FinishHex(), want) << "block " << block;
  }
}

}  // namespace
}  // namespace multisum
