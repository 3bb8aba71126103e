#include "digest/file_list.h"

#include <sys/stat.h>

#include <algorithm>

namespace multisum {

// Placeholder until pattern expansion lands: literal operands only.
std::vector<std::string> GetFileList(const std::vector<std::string>& operands) {
  std::vector<std::string> paths;
  struct stat st;
  for (const auto& op : operands) {
    if (lstat(op.c_str(), &st) == 0) paths.push_back(op);
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace multisum
