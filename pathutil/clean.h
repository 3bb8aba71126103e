// SPDX-License-Identifier: Apache-2.0
// Path text helpers shared by operand expansion and the link installer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace multisum {

// Cleans a path by its text alone, never asking the file system: collapses
// runs of "/", drops "." elements, lets ".." cancel the element before it,
// drops ".." right after a leading "/", and drops a final "/" unless the path
// is "/". An empty relative result becomes ".".
std::string LexicalClean(std::string_view path);

// Says whether a ".." may cancel the element before it; gets the cleaned
// path up to and including that element.
using DropCheck = std::function<bool(const std::string& path)>;

// Like LexicalClean, except that a ".." cancels the element before it only
// where `may_drop` allows; otherwise both stay. The file system resolves a
// ".." after a symbolic link from the link's target, so a caller that must
// keep naming the same file refuses to drop a symbolic link.
std::string LexicalClean(std::string_view path, const DropCheck& may_drop);

// Strict weak order of byte strings as unsigned bytes, a proper prefix first.
inline bool ByteLess(std::string_view a, std::string_view b) {
  // char_traits<char>::compare works like memcmp, so bytes compare unsigned.
  return a.compare(b) < 0;
}

}  // namespace multisum
