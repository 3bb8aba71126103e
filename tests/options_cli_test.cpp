// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/process.h"

namespace multisum::blackbox {
namespace {

TEST(OptionsCli, NoArgumentsUnderAnUnknownNameDoNothing) {
  RunResult r = RunProgram({});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

std::string Usage(const std::string& program) {
  return "Usage of " + program + ":\n  -author\n    \t\n  -install string\n    \t\n";
}

// Each case runs the program with the given argument vector (argv[0]
// included; the program's path when empty) and checks standard error and the
// exit status byte for byte. Nothing may ever reach standard output here: the
// program's own name is no command name and no case leaves operands.
TEST(OptionsCli, MessagesUsageAndStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::string err;
    int status;
  };
  const std::string& exe = ProgramPath();
  const Case cases[] = {
      {{exe, "-x"}, "flag provided but not defined: -x\n" + Usage(exe), 2},
      {{exe, "--help"}, Usage(exe), 0},
      {{exe, "-h", "-x"}, Usage(exe), 0},
      {{exe, "-x", "-h"}, "flag provided but not defined: -x\n" + Usage(exe), 2},
      {{exe, "-install"}, "flag needs an argument: -install\n" + Usage(exe), 2},
      {{exe, "-author=yes"},
       "invalid boolean value \"yes\" for -author: parse error\n" + Usage(exe),
       2},
      {{exe, "---x"}, "bad flag syntax: ---x\n" + Usage(exe), 2},
      // The usage line shows argv[0] exactly as given, not the file's name.
      {{"some dir/../name", "-help=1"}, Usage("some dir/../name"), 0},
      {{"", "-H"}, "flag provided but not defined: -H\n" + Usage(""), 2},
      // Parsed successfully and nothing to do.
      {{exe, "-author=false"}, "", 0},
      {{exe, "-author", "-author=0", "-install="}, "", 0},
      // A parent may pass no argument vector at all.
      {{}, "", 0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& arg : c.argv) trace += " [" + arg + "]";
    SCOPED_TRACE("argv:" + trace);
    RunOptions options;
    options.argv = c.argv;
    RunResult r = RunChild(options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.status);
  }
}

}  // namespace
}  // namespace multisum::blackbox
