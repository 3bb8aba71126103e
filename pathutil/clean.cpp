// SPDX-License-Identifier: Apache-2.0
#include "pathutil/clean.h"

#include <vector>

namespace multisum {

std::string LexicalClean(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);  // Relative paths keep leading "..".
      }                           // Rooted: ".." above "/" stays at "/".
      continue;
    }
    kept.push_back(element);
  }

  if (kept.empty()) return rooted ? "/" : ".";
  std::string out;
  out.reserve(path.size());
  if (rooted) out.push_back('/');
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out;
}

}  // namespace multisum
