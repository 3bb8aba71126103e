// SPDX-License-Identifier: Apache-2.0
// Expansion of file operands into the sorted list of paths to digest.
#pragma once

#include <string>
#include <vector>

#include "digest/path_list.h"  // IWYU pragma: export

namespace multisum {

// Expands each operand (a literal path, or a file-name pattern matched
// against directory listings), then sorts all paths in byte order and drops
// repeats. Operands that name nothing contribute nothing, silently. When the
// paths do not fit in memory a RunStop ends the run with "out of memory: too
// many paths to digest" and status 1: a partial list would digest some files
// and silently leave out others. For the same reason a directory or path
// that cannot be opened, listed or examined for want of descriptors or
// memory ends the run with "out of resources: <reason>".
PathList GetFileList(const std::vector<std::string>& operands);

}  // namespace multisum
