// Expansion of file operands into the sorted list of paths to digest.
#pragma once

#include <string>
#include <vector>

namespace multisum {

// Expands each operand (a literal path, or a file-name pattern matched
// against directory listings), then sorts all paths in byte order and drops
// repeats. Operands that name nothing contribute nothing, silently.
std::vector<std::string> GetFileList(const std::vector<std::string>& operands);

}  // namespace multisum
