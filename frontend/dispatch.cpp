// SPDX-License-Identifier: Apache-2.0
#include "frontend/dispatch.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "digest/file_hash.h"
#include "digest/file_list.h"
#include "digest/hash.h"
#include "frontend/options.h"
#include "frontend/text_mode.h"
#include "pathutil/exe_path.h"
#include "pathutil/output.h"

namespace multisum {

std::string InvocationNameOf(std::string_view path) {
  if (path.empty()) path = ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::string_view base = path;
  if (size_t slash = path.rfind('/'); slash != std::string_view::npos && path != "/") {
    base = path.substr(slash + 1);
  }
  // Everything from the last "." on is the extension.
  if (size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  return std::string(base);
}

std::optional<std::string> GetFileName(int* error) {
  std::optional<std::string> exe = ExecutablePath(error);
  if (!exe) return std::nullopt;
  return InvocationNameOf(*exe);
}

namespace {

// Without its own path the program cannot tell a command name from any
// other: ending silently would pass for a run that found nothing to do.
[[noreturn]] void ExitWithoutCommandName(int err) {
  std::string message =
      "cannot tell which command was started: the program's own path cannot be read (";
  message += std::strerror(err);
  message += "); \"multisum ALGORITHM ...\" works without it\n";
  WriteError(message);
  std::exit(1);
}

}  // namespace

void RunDispatch() {
  int exe_error = 0;
  const std::optional<std::string> invocation_name = GetFileName(&exe_error);
  int index = invocation_name ? FindHashName(*invocation_name) : -1;
  if (index < 0) {
    if (!Operands.empty()) index = FindHashName(Operands.front());
    if (index < 0) {
      if (!invocation_name) ExitWithoutCommandName(exe_error);
      return;  // a name of the caller's choosing, not a failure
    }
    Operands.erase(Operands.begin());
  }
  const std::string_view name = HashNames[index];

  if (Operands.empty()) {
    DigestStandardInput(name);
    return;
  }
  for (std::string_view path : GetFileList(Operands)) FileHash(name, std::string(path));
}

}  // namespace multisum
