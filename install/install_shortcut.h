// SPDX-License-Identifier: Apache-2.0
// The link installer: the nine command names as hard links in a directory.
#pragma once

#include <string_view>

namespace multisum {

// Creates in `dir` one hard link to the program's own file per command name,
// reporting each attempt on standard output. Never overwrites anything. A
// RunStop ends the run after the report when the program's own file cannot
// be determined, the report cannot be written, or memory or descriptors
// run short.
void InstallShortcut(std::string_view dir);

}  // namespace multisum
