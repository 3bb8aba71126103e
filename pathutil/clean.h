// SPDX-License-Identifier: Apache-2.0
// Path text helpers shared by operand expansion and the link installer.
#pragma once

#include <string>
#include <string_view>

namespace multisum {

// Cleans a path by its text alone, never asking the file system: collapses
// runs of "/", drops "." elements, lets ".." cancel the element before it,
// drops ".." right after a leading "/", and drops a final "/" unless the path
// is "/". An empty relative result becomes ".".
std::string LexicalClean(std::string_view path);

// Strict weak order of byte strings as unsigned bytes, a proper prefix first.
inline bool ByteLess(std::string_view a, std::string_view b) {
  // char_traits<char>::compare works like memcmp, so bytes compare unsigned.
  return a.compare(b) < 0;
}

}  // namespace multisum
