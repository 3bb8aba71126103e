// SPDX-License-Identifier: Apache-2.0
#include "digest/path_list.h"

#include <algorithm>
#include <cstring>

namespace multisum {
namespace {

// Paths are packed into blocks of this size (a longer path gets a block of
// its own): big enough that the blocks' own bookkeeping does not count,
// small enough to come from the heap rather than a mapping each.
constexpr size_t kPathBlockSize = size_t{64} * 1024;

}  // namespace

void PathList::Add(std::string_view path, std::string_view name) {
  const size_t size = path.size() + name.size();
  if (size + 1 > free_size_) {
    const size_t block_size = std::max(size + 1, kPathBlockSize);
    // Left uninitialised, as make_unique_for_overwrite would, which libc++
    // before 16 and libstdc++ before 11 lack.
    blocks_.push_back(std::unique_ptr<char[]>(new char[block_size]));
    free_ = blocks_.back().get();
    free_size_ = block_size;
  }
  char* entry = free_;
  // cppcheck takes the views for the callers' strings after they are gone;
  // the copy is made while the call lasts, and the list keeps its own bytes.
  // cppcheck-suppress [invalidLifetime, danglingTemporaryLifetime]
  std::copy(path.begin(), path.end(), entry);
  std::copy(name.begin(), name.end(), entry + path.size());
  entry[size] = '\0';
  entries_.push_back(entry);
  free_ += size + 1;
  free_size_ -= size + 1;
}

void PathList::SortAndDropRepeats() {
  // strcmp compares as unsigned bytes, and the NUL ends a proper prefix
  // first: byte order exactly, since a path holds no NUL.
  std::sort(entries_.begin(), entries_.end(),
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const char* a, const char* b) { return std::strcmp(a, b) == 0; }),
                 entries_.end());
}

bool operator==(const PathList& list, const std::vector<std::string>& paths) {
  return std::equal(list.begin(), list.end(), paths.begin(), paths.end(),
                    [](const char* a, const std::string& b) { return a == b; });
}

}  // namespace multisum
