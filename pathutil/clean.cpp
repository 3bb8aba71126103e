// SPDX-License-Identifier: Apache-2.0
#include "pathutil/clean.h"

#include <cstddef>
#include <vector>

namespace multisum {
namespace {

// `kept` joined by "/", after a leading "/" when `rooted`; "." or "/" when
// nothing is kept.
std::string Join(const std::vector<std::string_view>& kept, bool rooted, size_t reserve) {
  if (kept.empty()) return rooted ? "/" : ".";
  std::string out;
  out.reserve(reserve);
  if (rooted) out.push_back('/');
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out;
}

// Works as a stack: `kept` holds views into `path`, and a ".." either pops the top element or is
// pushed itself. A null `may_drop` allows each pop.
std::string Clean(std::string_view path, const DropCheck* may_drop) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  size_t pos = 0;
  // With `<=`, a final "/" or an empty path gives one last empty element, which is skipped; `end +
  // 1` then passes the size and ends the loop.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." is never popped, and the check is not asked about it: once "link/.." is
      // refused, the next ".." in "link/../.." is pushed too.
      if (!kept.empty() && kept.back() != ".." &&
          (may_drop == nullptr || (*may_drop)(Join(kept, rooted, path.size())))) {
        kept.pop_back();
      } else if (!rooted || !kept.empty()) {
        kept.push_back(element);  // Relative paths keep leading "..".
      }                           // Rooted: ".." above "/" stays at "/".
      continue;
    }
    kept.push_back(element);
  }
  return Join(kept, rooted, path.size());
}

}  // namespace

std::string LexicalClean(std::string_view path) { return Clean(path, nullptr); }

std::string LexicalClean(std::string_view path, const DropCheck& may_drop) {
  return Clean(path, &may_drop);
}

}  // namespace multisum
