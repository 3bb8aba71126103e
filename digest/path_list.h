// SPDX-License-Identifier: Apache-2.0
// The arena that holds a list of paths.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace multisum {

// A list of paths held lean, since a pattern can yield tens of millions: the
// bytes of every path, each ended by a NUL, are packed into large blocks
// that never move, and the list keeps one pointer per path. An entry costs
// its length plus 9 bytes, where a std::string costs 32 and often a heap
// block more; the pointers live in a deque, which grows without copying.
class PathList {
 public:
  // Iterating gives each path as a NUL-terminated C string.
  using const_iterator = std::deque<const char*>::const_iterator;
  using iterator = const_iterator;
  using value_type = const char*;

  // Appends a copy of `path`, or of `path` followed by `name`; neither holds
  // a NUL byte.
  void Add(std::string_view path, std::string_view name = {});
  // Sorts in byte order and drops repeated entries.
  void SortAndDropRepeats();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Entry `i`, NUL-terminated in place.
  std::string_view operator[](size_t i) const { return entries_[i]; }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const PathList& list, const std::vector<std::string>& paths);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused tail of the last block
  size_t free_size_ = 0;
  std::deque<const char*> entries_;
};

}  // namespace multisum
