// SPDX-License-Identifier: Apache-2.0
#include "frontend/dispatch.h"

#include <array>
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
#include "pathutil/run_stop.h"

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
RunStop WithoutCommandName(int err) {
  std::string message =
      "cannot tell which command was started: the program's own path cannot be read (";
  message += std::strerror(err);
  message += "); \"multisum ALGORITHM ...\" works without it\n";
  return {message, 1};
}

// The position in HashNames of the command name: `own_name` if it is one,
// or else the first operand, which is then taken out of Operands; -1 when
// neither is.
int ResolveCommandName(std::string_view own_name) {
  if (const int index = FindHashName(own_name); index >= 0) return index;
  if (Operands.empty()) return -1;
  const int index = FindHashName(Operands.front());
  if (index >= 0) Operands.erase(Operands.begin());
  return index;
}

}  // namespace

void RunDispatch(std::string_view argv0) {
  int exe_error = 0;
  const std::optional<std::string> invocation_name = GetFileName(&exe_error);
  // Short of memory or descriptors the path may be readable a moment later:
  // going by another name now could pick another algorithm.
  if (!invocation_name && IsResourceLimit(exe_error)) throw ResourceFailure(exe_error);
  // Without its own path (a chroot without /proc, a path too long for the
  // system to report) the program goes by the name it was called by, which
  // is the command name for a name that -install made.
  const int index =
      ResolveCommandName(invocation_name ? *invocation_name : InvocationNameOf(argv0));
  if (index < 0) {
    if (!invocation_name) throw WithoutCommandName(exe_error);
    return;  // a name of the caller's choosing, not a failure
  }
  const std::string_view name = HashNames[index];

  if (Operands.empty()) {
    DigestStandardInput(name);
    return;
  }
  for (std::string_view path : GetFileList(Operands)) FileHash(name, std::string(path));
}

}  // namespace multisum
