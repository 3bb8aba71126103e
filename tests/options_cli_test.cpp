#include <gtest/gtest.h>

#include "tests/process.h"

namespace multisum::blackbox {
namespace {

TEST(OptionsCli, NoArgumentsUnderAnUnknownNameDoNothing) {
  RunResult r = RunProgram({});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
}  // namespace multisum::blackbox
