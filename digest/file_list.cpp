#include "digest/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "digest/pattern.h"
#include "pathutil/clean.h"
#include "pathutil/large_files.h"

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

// Calls `visit` with each entry name of directory `path` except "." and "..".
// A directory that cannot be opened yields nothing; a listing that fails part
// way keeps the names read before.
template <typename Visit>
void ListDirectory(const std::string& path, Visit visit) {
  // O_DIRECTORY follows symbolic links and refuses anything but a directory.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(name);
  }
  closedir(dir);
}

// The paths that pattern operand `operand` names; nothing when it is
// malformed.
std::vector<std::string> ExpandPattern(std::string_view operand) {
  const size_t first_special = operand.find_first_of("*?[\\");
  if (std::count(operand.begin() + first_special, operand.end(), '/') >=
      static_cast<std::ptrdiff_t>(kMaxSlashesAfterPattern)) {
    return {};
  }

  // Everything before the component that holds the first pattern character
  // only names the start directory; every later component is matched against
  // listings, even one without pattern characters.
  const size_t prefix_end = operand.rfind('/', first_special) + 1;  // npos + 1 == 0
  std::vector<PatternComponent> components;
  for (std::string_view text : SplitComponents(operand.substr(prefix_end))) {
    std::optional<PatternComponent> component = PatternComponent::Compile(text);
    if (!component) return {};
    components.push_back(std::move(*component));
  }

  std::vector<std::string> current = {StartDirectory(operand.substr(0, prefix_end))};
  for (const PatternComponent& component : components) {
    std::vector<std::string> next;
    for (const std::string& dir : current) {
      // Every name of a directory shares its prefix, so clean that once:
      // cleaning dir + "/" + name, where name is a plain element, gives the
      // cleaned dir with the name appended.
      std::string prefix = LexicalClean(dir);
      if (prefix == ".") {
        prefix.clear();
      } else if (prefix != "/") {
        prefix += '/';
      }
      ListDirectory(dir, [&](std::string_view name) {
        if (component.Matches(name)) next.push_back(prefix + std::string(name));
      });
    }
    current = std::move(next);
    if (current.empty()) break;
  }
  return current;
}

}  // namespace

std::vector<std::string> GetFileList(const std::vector<std::string>& operands) {
  std::vector<std::string> paths;
  for (const std::string& operand : operands) {
    if (HasPatternCharacter(operand)) {
      std::vector<std::string> expanded = ExpandPattern(operand);
      paths.insert(paths.end(), std::make_move_iterator(expanded.begin()),
                   std::make_move_iterator(expanded.end()));
      continue;
    }
    // A literal operand stands as typed when anything at all is there, even
    // a dangling symbolic link.
    struct stat status;
    if (lstat(operand.c_str(), &status) == 0) paths.push_back(operand);
  }
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return ByteLess(a, b); });
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace multisum
