#include "frontend/options.h"

#include <cstdlib>

#include "pathutil/output.h"

namespace multisum {

bool ShowAuthor = false;
std::string InstallDir;
std::vector<std::string> Operands;

// Placeholder until the full parser lands: everything is an operand.
ParsedOptions ParseOptions(std::string_view, std::span<const std::string> args) {
  ParsedOptions parsed;
  parsed.operands.assign(args.begin(), args.end());
  return parsed;
}

void StartUp(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ParsedOptions parsed = ParseOptions(argc > 0 ? argv[0] : "", args);
  if (parsed.outcome != ParsedOptions::Outcome::kParsed) {
    WriteError(parsed.diagnostics);
    std::exit(parsed.exit_status);
  }
  ShowAuthor = parsed.show_author;
  InstallDir = std::move(parsed.install_dir);
  Operands = std::move(parsed.operands);
}

}  // namespace multisum
