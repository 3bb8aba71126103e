// SPDX-License-Identifier: Apache-2.0
#include "frontend/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace multisum {
namespace {

TEST(QuoteForMessage, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a b~", R"("a b~")"},
      {"\"\\", R"("\"\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      // Invalid UTF-8 goes out byte by byte: a stray continuation byte, bytes
      // that never start a sequence (alone, and before continuation bytes
      // that must not be read as the rest of one), overlong forms, a
      // surrogate, a value above U+10FFFF, and truncated sequences mid-string
      // and at the end.
      {"\x80\xc1\xf5\xff", R"("\x80\xc1\xf5\xff")"},
      {"\x80\x80\x80\x80\xc0\x80\x80\x80\xc1\xbf\xbf\xbf",
       R"("\x80\x80\x80\x80\xc0\x80\x80\x80\xc1\xbf\xbf\xbf")"},
      {"\xf5\x80\x80\x80\xf8\x88\x80\x80\xff\xbf\xbf\xbf",
       R"("\xf5\x80\x80\x80\xf8\x88\x80\x80\xff\xbf\xbf\xbf")"},
      {"\xc0\x80\xe0\x80\xaf", R"("\xc0\x80\xe0\x80\xaf")"},
      // The overlong forms nearest to the valid ranges after E0 and F0.
      {"\xe0\x9f\x80\xf0\x8f\xbf\xbf", R"("\xe0\x9f\x80\xf0\x8f\xbf\xbf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xe2\x82"
       "a\xf0\x9f\x98",
       R"("\xe2\x82a\xf0\x9f\x98")"},
      // Non-printable characters: C1 control, no-break space, soft hyphen,
      // line separator, private use, unassigned, a tag above U+FFFF.
      {"\xc2\x80\xc2\xa0\xc2\xad", R"("\u0080\u00a0\u00ad")"},
      {"\xe2\x80\xa8\xee\x80\x80", R"("\u2028\ue000")"},
      {"\xf4\x8f\xbf\xbf\xf3\xa0\x80\x81", R"("\U0010ffff\U000e0001")"},
      // Printable: letters, a combining mark, a symbol above U+FFFF, U+FFFD
      // itself when validly encoded, and the edges of the valid ranges.
      {"\xc3\xa9\xcc\x81\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbd",
       "\"\xc3\xa9\xcc\x81\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbd\""},
      {"\xe0\xa0\x80\xf0\x90\x80\x80\xed\x9f\xbf", "\"\xe0\xa0\x80\xf0\x90\x80\x80\\ud7ff\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteForMessage(c.in), c.out) << "input: " << c.in;
  }
}

TEST(IsPrintable, EdgesOfTheTable) {
  EXPECT_FALSE(IsPrintable(0x00));
  EXPECT_FALSE(IsPrintable(0x1F));
  EXPECT_TRUE(IsPrintable(0x20));
  EXPECT_TRUE(IsPrintable(0x7E));
  EXPECT_FALSE(IsPrintable(0x7F));
  EXPECT_FALSE(IsPrintable(0xA0));
  EXPECT_TRUE(IsPrintable(0xA1));
  EXPECT_FALSE(IsPrintable(0x3000));  // Ideographic space: a separator.
  EXPECT_FALSE(IsPrintable(0xD800));
  EXPECT_TRUE(IsPrintable(0x20000));  // CJK extension B.
  EXPECT_FALSE(IsPrintable(0x10FFFF));
  EXPECT_FALSE(IsPrintable(0x110000));
}

}  // namespace
}  // namespace multisum
