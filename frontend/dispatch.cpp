// SPDX-License-Identifier: Apache-2.0
#include "frontend/dispatch.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "digest/file_hash.h"
#include "digest/file_list.h"
#include "digest/hash.h"
#include "frontend/options.h"
#include "frontend/text_mode.h"
#include "pathutil/exe_path.h"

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

std::string GetFileName() {
  std::optional<std::string> exe = ExecutablePath();
  return InvocationNameOf(exe ? *exe : "");
}

void RunDispatch() {
  int index = FindHashName(GetFileName());
  if (index < 0) {
    if (Operands.empty()) return;
    index = FindHashName(Operands.front());
    if (index < 0) return;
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
