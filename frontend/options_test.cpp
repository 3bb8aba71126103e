#include "frontend/options.h"

#include <gtest/gtest.h>

namespace multisum {
namespace {

TEST(ParseOptions, NoArgumentsLeaveTheDefaults) {
  ParsedOptions parsed = ParseOptions("prog", {});
  EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::kParsed);
  EXPECT_FALSE(parsed.show_author);
  EXPECT_TRUE(parsed.install_dir.empty());
  EXPECT_TRUE(parsed.operands.empty());
}

}  // namespace
}  // namespace multisum
