// SPDX-License-Identifier: Apache-2.0
#include "frontend/options.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "frontend/quote.h"
#include "pathutil/run_stop.h"

namespace multisum {

bool ShowAuthor = false;
std::string InstallDir;
std::vector<std::string> Operands;

namespace {

constexpr std::string_view kAuthorName = "author";
constexpr std::string_view kInstallName = "install";

// The options as the usage block lists them: in byte order of their names,
// which for these two is also their order of registration.
struct OptionEntry {
  std::string_view name;
  bool takes_value;
};
constexpr OptionEntry kOptions[] = {{kAuthorName, false}, {kInstallName, true}};

// Both options have an empty help text and a false or empty default, so each
// entry shows neither help nor a default after its separator.
std::string UsageBlock(std::string_view program) {
  std::string usage = "Usage of ";
  usage += program;
  usage += ":\n";
  for (const OptionEntry& option : kOptions) {
    usage += "  -";
    usage += option.name;
    if (option.takes_value) usage += " string";
    usage += "\n    \t";
    usage += "\n";
  }
  return usage;
}

// Only these twelve words are booleans; other spellings and case mixtures are
// rejected, the empty value included.
struct BooleanWord {
  std::string_view word;
  bool value;
};
constexpr BooleanWord kBooleanWords[] = {
    {"1", true},  {"t", true},  {"T", true},  {"true", true},   {"TRUE", true},   {"True", true},
    {"0", false}, {"f", false}, {"F", false}, {"false", false}, {"FALSE", false}, {"False", false},
};

std::optional<bool> ParseBooleanWord(std::string_view word) {
  for (const BooleanWord& b : kBooleanWords) {
    if (word == b.word) return b.value;
  }
  return std::nullopt;
}

void Fail(ParsedOptions& parsed, std::string_view program, std::string message) {
  parsed.outcome = ParsedOptions::Outcome::kError;
  parsed.exit_status = 2;
  parsed.diagnostics = std::move(message) + "\n" + UsageBlock(program);
}

void RequestHelp(ParsedOptions& parsed, std::string_view program) {
  parsed.outcome = ParsedOptions::Outcome::kHelp;
  parsed.exit_status = 0;
  parsed.diagnostics = UsageBlock(program);
}

}  // namespace

ParsedOptions ParseOptions(std::string_view program, std::span<const std::string> args) {
  ParsedOptions parsed;
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // The first operand ends the options.
    if (arg == "--") {
      ++next;
      break;
    }
    std::string_view name = arg;
    name.remove_prefix(arg[1] == '-' ? 2 : 1);
    if (name.front() == '-' || name.front() == '=') {
      Fail(parsed, program, "bad flag syntax: " + arg);
      return parsed;
    }
    ++next;

    // A "=" in first place was rejected above, so the search starts after it.
    std::string_view value;
    const size_t equals = name.find('=', 1);
    const bool has_value = equals != std::string_view::npos;
    if (has_value) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    if (name == kAuthorName) {
      const std::optional<bool> author = has_value ? ParseBooleanWord(value) : true;
      if (!author) {
        Fail(parsed, program,
             "invalid boolean value " + QuoteForMessage(value) + " for -" + std::string(name) +
                 ": parse error");
        return parsed;
      }
      parsed.show_author = *author;
    } else if (name == kInstallName) {
      // Without "=" the next argument is the value whatever it looks like, so
      // that a directory may begin with a hyphen.
      if (has_value) {
        parsed.install_dir = value;
      } else if (next < args.size()) {
        parsed.install_dir = args[next++];
      } else {
        Fail(parsed, program, "flag needs an argument: -" + std::string(name));
        return parsed;
      }
    } else if (name == "help" || name == "h") {
      RequestHelp(parsed, program);
      return parsed;
    } else {
      Fail(parsed, program, "flag provided but not defined: -" + std::string(name));
      return parsed;
    }
  }
  parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return parsed;
}

void StartUp(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // A parent may start us with no argument vector at all; the usage line then
  // shows an empty program name.
  ParsedOptions parsed = ParseOptions(argc > 0 ? argv[0] : "", args);
  if (parsed.outcome != ParsedOptions::Outcome::kParsed) {
    throw RunStop(parsed.diagnostics, parsed.exit_status);
  }
  ShowAuthor = parsed.show_author;
  InstallDir = std::move(parsed.install_dir);
  Operands = std::move(parsed.operands);
}

}  // namespace multisum
