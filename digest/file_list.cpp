// SPDX-License-Identifier: Apache-2.0
#include "digest/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "digest/pattern.h"
#include "pathutil/clean.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/run_stop.h"

namespace multisum {
namespace {

// So many "/" after the first pattern character would make the expansion
// walk as many (empty) components; refusing up front keeps a hostile operand
// from costing anything.
constexpr size_t kMaxSlashesAfterPattern = 10000;

// The components of `text` between "/" characters; a run of "/" yields empty
// components, a final "/" an empty last one.
std::vector<std::string_view> SplitComponents(std::string_view text) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      components.push_back(text.substr(start));
      return components;
    }
    components.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

// The directory where expansion starts: the text in front of the first
// pattern component, less the "/" that ends it, and used as written.
std::string StartDirectory(std::string_view prefix) {
  if (prefix.empty()) return ".";
  if (prefix == "/") return "/";
  prefix.remove_suffix(1);
  return std::string(prefix);
}

// The start directory as the paths made from it spell it: lexically
// cleaned, except that a ".." after a symbolic link stays with the link,
// since the system resolves it from the link's target (with link -> d/sub,
// "link/.." is d, not "."). Without such a link this is plain cleaning.
std::string CleanStartDirectory(const std::string& start) {
  return LexicalClean(start, [](const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) return !S_ISLNK(status.st_mode);
    if (IsResourceLimit(errno)) throw ResourceFailure(errno);
    return false;
  });
}

// Calls `visit` with each entry name of directory `path` except "." and "..".
// A directory that cannot be opened yields nothing; a listing that fails part
// way keeps the names read before. Running out of descriptors or memory, in
// opening or in listing, ends the run instead: skipping the directory or the
// rest of its names would silently leave out files.
template <typename Visit>
void ListDirectory(const char* path, Visit visit) {
  // O_DIRECTORY follows symbolic links and refuses anything but a directory.
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (IsResourceLimit(errno)) throw ResourceFailure(errno);
    return;
  }
  // Closed also when `visit` throws.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), &closedir);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    if (IsResourceLimit(err)) throw ResourceFailure(err);
    return;
  }
  for (;;) {
    errno = 0;  // the end of the listing leaves it alone, a failure sets it
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(name);
  }
  if (IsResourceLimit(errno)) throw ResourceFailure(errno);
}

// Appends the paths that pattern operand `operand` names to `out`; nothing
// when it is malformed.
void ExpandPattern(std::string_view operand, PathList& out) {
  const size_t first_special = operand.find_first_of("*?[\\");
  if (std::count(operand.begin() + first_special, operand.end(), '/') >=
      static_cast<std::ptrdiff_t>(kMaxSlashesAfterPattern)) {
    return;
  }

  // Everything before the component that holds the first pattern character
  // only names the start directory; every later component is matched against
  // listings, even one without pattern characters.
  const size_t prefix_end = operand.rfind('/', first_special) + 1;  // npos + 1 == 0
  std::vector<PatternComponent> components;
  for (std::string_view text : SplitComponents(operand.substr(prefix_end))) {
    std::optional<PatternComponent> component = PatternComponent::Compile(text);
    if (!component) return;
    components.push_back(std::move(*component));
  }

  // The start directory is listed as typed; the paths made from it begin
  // with its cleaned spelling. Every later directory is such a path already,
  // clean, and names its listed entry.
  const std::string start = StartDirectory(operand.substr(0, prefix_end));
  std::string start_prefix = CleanStartDirectory(start);
  if (start_prefix == ".") {
    start_prefix.clear();
  } else if (start_prefix != "/") {
    start_prefix += '/';
  }
  PathList current;
  current.Add(start);
  for (size_t i = 0; i < components.size() && !current.empty(); ++i) {
    const PatternComponent& component = components[i];
    // The last component's matches are the operand's paths: they go to
    // `out` directly rather than through one more list.
    PathList next;
    PathList& matches = i + 1 == components.size() ? out : next;
    for (const char* dir : current) {  // NUL-terminated in place
      std::string prefix = i == 0 ? start_prefix : std::string(dir) + '/';
      ListDirectory(dir, [&](std::string_view name) {
        if (component.Matches(name)) matches.Add(prefix, name);
      });
    }
    current = std::move(next);
  }
}

PathList CollectPaths(const std::vector<std::string>& operands) {
  PathList paths;
  for (const std::string& operand : operands) {
    if (HasPatternCharacter(operand)) {
      ExpandPattern(operand, paths);
      continue;
    }
    // A literal operand stands as typed when anything at all is there, even
    // a dangling symbolic link.
    struct stat status;
    if (lstat(operand.c_str(), &status) == 0) {
      paths.Add(operand);
    } else if (IsResourceLimit(errno)) {
      throw ResourceFailure(errno);
    }
  }
  paths.SortAndDropRepeats();
  return paths;
}

}  // namespace

PathList GetFileList(const std::vector<std::string>& operands) {
  try {
    return CollectPaths(operands);
  } catch (const std::bad_alloc&) {
    // Unwinding has given back the partial list's memory by now.
    throw RunStop("out of memory: too many paths to digest\n", 1);
  }
}

}  // namespace multisum
