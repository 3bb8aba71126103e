// SPDX-License-Identifier: Apache-2.0
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace multisum {
namespace {

using Outcome = ParsedOptions::Outcome;

// Checks ParseOptions against a table in which each row holds an argument list and the expected
// result. The helpers below build the rows, and the single test parses each row and compares only
// the fields that matter for its expected outcome. Diagnostics are compared as whole strings, so
// this function rebuilds the usage block exactly, down to the line of four spaces and a tab after
// each option.
std::string Usage(const std::string& program) {
  return "Usage of " + program + ":\n  -author\n    \t\n  -install string\n    \t\n";
}

// One table row. The fields are filled by position in the helpers below, so a change to their
// order must be made there too.
struct Case {
  std::vector<std::string> args;
  Outcome outcome = Outcome::kParsed;
  // The state after a successful parse.
  bool author = false;
  std::string install;
  std::vector<std::string> operands;
  // The message line of an option error, without its line feed.
  std::string message;
  std::string program = "prog";
};

Case Parsed(std::vector<std::string> args, bool author, std::string install,
            std::vector<std::string> operands) {
  // The values follow the field order of Case. The last two are both strings, message and then
  // program, so swapping them would still compile.
  return {std::move(args), Outcome::kParsed, author, std::move(install), std::move(operands), "",
          "prog"};
}
// The state fields get filler values here, because the test compares only the diagnostics and exit
// status for a help request.
Case Help(std::vector<std::string> args, std::string program = "prog") {
  return {std::move(args), Outcome::kHelp, false, "", {}, "", std::move(program)};
}
// The message is given without the usage block, which the test appends; the state fields are
// filler here as well.
Case Error(std::vector<std::string> args, std::string message, std::string program = "prog") {
  return {std::move(args), Outcome::kError, false, "", {}, std::move(message), std::move(program)};
}

// Rows that expect false from a value such as "-author=0" first pass "-author": false is also the
// default, so only a change from true back to false shows that the value was applied. Arguments
// are handled from left to right and the first help request or error decides: {"-author", "-h",
// "-x"} is a help request, while {"-x", "-h"} is an error about -x.
const std::vector<Case> kCases = {
    // Defaults and the boolean option.
    Parsed({}, false, "", {}),
    Parsed({"-author"}, true, "", {}),
    Parsed({"--author"}, true, "", {}),
    Parsed({"-author=1"}, true, "", {}),
    Parsed({"-author=t"}, true, "", {}),
    Parsed({"-author=T"}, true, "", {}),
    Parsed({"-author=true"}, true, "", {}),
    Parsed({"-author=TRUE"}, true, "", {}),
    Parsed({"--author=True"}, true, "", {}),
    Parsed({"-author", "-author=0"}, false, "", {}),
    Parsed({"-author", "-author=f"}, false, "", {}),
    Parsed({"-author", "-author=F"}, false, "", {}),
    Parsed({"-author", "-author=false"}, false, "", {}),
    Parsed({"-author", "-author=FALSE"}, false, "", {}),
    Parsed({"-author", "--author=False"}, false, "", {}),
    Parsed({"-author=false", "-author"}, true, "", {}),
    // A boolean never takes the next argument: "false" is the first operand.
    Parsed({"-author", "false"}, true, "", {"false"}),
    Parsed({"-author", "-install", "d"}, true, "d", {}),

    // The string option takes the next argument whatever it is.
    Parsed({"-install", "d"}, false, "d", {}),
    Parsed({"--install", "d", "x"}, false, "d", {"x"}),
    Parsed({"-install", "d", "-install", "e"}, false, "e", {}),
    Parsed({"-install", "-author"}, false, "-author", {}),
    Parsed({"-install", "--", "x"}, false, "--", {"x"}),
    Parsed({"-install", ""}, false, "", {}),
    Parsed({"-install="}, false, "", {}),
    Parsed({"-install=d", "x"}, false, "d", {"x"}),
    Parsed({"--install=a=b"}, false, "a=b", {}),
    Parsed({"-install=-"}, false, "-", {}),

    // Operands: the first non-option ends parsing; "--" is consumed once.
    Parsed({"file", "-author"}, false, "", {"file", "-author"}),
    Parsed({"--", "-author"}, false, "", {"-author"}),
    Parsed({"--", "--", "x"}, false, "", {"--", "x"}),
    Parsed({"-author", "-", "-x"}, true, "", {"-", "-x"}),
    Parsed({"", "-author"}, false, "", {"", "-author"}),
    Parsed({"-author", "--"}, true, "", {}),

    // Help requests, with one or two hyphens and any "=" value.
    Help({"-h"}),
    Help({"--h"}),
    Help({"-help"}),
    Help({"--help"}),
    Help({"-help=yes"}),
    Help({"-h="}),
    Help({"-author", "-h", "-x"}),

    // Undefined options; names are case-sensitive and shown after the cut at "=".
    Error({"-x"}, "flag provided but not defined: -x"),
    Error({"--x=1"}, "flag provided but not defined: -x"),
    Error({"-H"}, "flag provided but not defined: -H"),
    Error({"-Help"}, "flag provided but not defined: -Help"),
    Error({"-Author"}, "flag provided but not defined: -Author"),
    Error({"-x", "-h"}, "flag provided but not defined: -x"),
    Error({"-x", "-install"}, "flag provided but not defined: -x"),
    Error({"-author", "-x=a=b"}, "flag provided but not defined: -x"),

    // Bad syntax quotes the whole argument.
    Error({"---x"}, "bad flag syntax: ---x"),
    Error({"-=x"}, "bad flag syntax: -=x"),
    Error({"--=x"}, "bad flag syntax: --=x"),
    Error({"-="}, "bad flag syntax: -="),
    Error({"---"}, "bad flag syntax: ---"),

    // A missing value.
    Error({"-install"}, "flag needs an argument: -install"),
    Error({"-author", "--install"}, "flag needs an argument: -install"),

    // Boolean values outside the twelve words.
    Error({"-author=yes"}, "invalid boolean value \"yes\" for -author: parse error"),
    Error({"-author="}, "invalid boolean value \"\" for -author: parse error"),
    Error({"--author=tRUE"}, "invalid boolean value \"tRUE\" for -author: parse error"),
    Error({"-author= true"}, "invalid boolean value \" true\" for -author: parse error"),
    Error({"-author=yes", "-h"}, "invalid boolean value \"yes\" for -author: parse error"),
    Error({"-author=\"q\\\n\x01\x7f\xff\xc2\xad\xe2\x80\xa8\xc3\xa9"},
          "invalid boolean value \"\\\"q\\\\\\n\\x01\\x7f\\xff\\u00ad\\u2028\xc3\xa9\" for "
          "-author: parse error"),

    // The usage line shows the program name as given, even an empty one.
    Help({"-h"}, "./a dir/multisum"),
    Error({"-x"}, "flag provided but not defined: -x", ""),
};

// Brackets around each argument keep empty ones and embedded spaces visible: {"-install", ""}
// becomes program "prog", args: [-install] [].
std::string Describe(const Case& c) {
  std::string text = "program \"" + c.program + "\", args:";
  for (const std::string& arg : c.args) text += " [" + arg + "]";
  return text;
}

TEST(ParseOptions, Table) {
  for (const Case& c : kCases) {
    // Adds the row's description to any failure reported in this iteration, since the line number
    // alone would not tell the rows apart.
    SCOPED_TRACE(Describe(c));
    const ParsedOptions parsed = ParseOptions(c.program, c.args);
    // A wrong outcome ends the whole test here, leaving later rows unrun, because the comparisons
    // below are chosen by the expected outcome and would only add noise. Those use EXPECT, so one
    // run can report several wrong fields.
    ASSERT_EQ(parsed.outcome, c.outcome);
    switch (c.outcome) {
      case Outcome::kParsed:
        EXPECT_EQ(parsed.show_author, c.author);
        EXPECT_EQ(parsed.install_dir, c.install);
        EXPECT_EQ(parsed.operands, c.operands);
        EXPECT_EQ(parsed.diagnostics, "");
        EXPECT_EQ(parsed.exit_status, 0);
        break;
      case Outcome::kHelp:
        EXPECT_EQ(parsed.diagnostics, Usage(c.program));
        EXPECT_EQ(parsed.exit_status, 0);
        break;
      case Outcome::kError:
        // The line feed left out of the row is added here. For {"-install"} the full text is "flag
        // needs an argument: -install", a line feed, then the block that starts "Usage of prog:".
        EXPECT_EQ(parsed.diagnostics, c.message + "\n" + Usage(c.program));
        EXPECT_EQ(parsed.exit_status, 2);
        break;
    }
  }
}

}  // namespace
}  // namespace multisum
