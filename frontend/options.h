// SPDX-License-Identifier: Apache-2.0
// Start-up: the command-line options and the state they fill.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace multisum {

// The option state, filled once at start-up. Only the command-name dispatch
// changes it afterwards, by taking the first operand as the command name.
extern bool ShowAuthor;
extern std::string InstallDir;
extern std::vector<std::string> Operands;

struct ParsedOptions {
  enum class Outcome : uint8_t { kParsed, kHelp, kError };
  Outcome outcome = Outcome::kParsed;
  bool show_author = false;
  std::string install_dir;
  std::vector<std::string> operands;
  // What goes to standard error: the message line and usage block after an
  // error, the usage block alone after a help request, empty otherwise.
  std::string diagnostics;
  // 2 after an option error, 0 otherwise.
  int exit_status = 0;
};

// Parses `args` (the arguments after the program's name). `program` is
// argv[0] as given, shown in the usage block's first line.
ParsedOptions ParseOptions(std::string_view program, std::span<const std::string> args);

// Parses the real command line into ShowAuthor, InstallDir and Operands;
// after an option error or a help request it throws a RunStop with the
// diagnostics and the exit status.
void StartUp(int argc, char** argv);

}  // namespace multisum
