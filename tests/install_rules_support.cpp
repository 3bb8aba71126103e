// SPDX-License-Identifier: Apache-2.0
#include "tests/install_rules_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

// Starts CMake as a child process and reads back the directory trees it leaves, as sorted lists
// that tests can compare with ==. Installs and both kinds of uninstall pass through RunCmake to
// RunWith, which builds the child's environment from this process's own and hands it to RunChild.
// The expected lists come from HashNames and the build tree, the actual ones from Listing, on
// which Files rests. Paths in both begin with "/", so a root is put before them by plain
// concatenation.
extern char** environ;

namespace multisum::blackbox {

namespace fs = std::filesystem;

namespace {

// The directories the tests make beside an install stand for a user's own,
// which an install or uninstall trusts only when nobody else may write them:
// they are made as under the usual umask, whatever the test runner's.
[[maybe_unused]] const mode_t kUmaskBefore = umask(022);

// `text` with each run of white space made one space: CMake wraps an error
// message's words at a width, wherever the paths in it make them fall.
std::string Squeezed(std::string_view text) {
  // Only a space and a line feed count as white space here, so "a\n  b" becomes "a b". A leading
  // run also leaves one space.
  std::string squeezed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (space && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed.push_back(space ? ' ' : c);
  }
  return squeezed;
}

}  // namespace

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  // A missing directory gives an empty list, where the iterator would throw; tests compare with
  // that after an uninstall.
  if (!fs::exists(fs::symlink_status(dir))) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // `dir` must not end in a slash: "/t/a" turns "/t/a/bin" into "/bin", but "/t/a/" would leave
    // "bin".
    names.push_back(entry.path().string().substr(dir.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : Listing(dir)) {
    // symlink_status does not follow links, so a symbolic link to a directory counts as a file.
    if (!fs::is_directory(fs::symlink_status(dir + name))) files.push_back(name);
  }
  return files;
}

std::vector<std::string> NamePaths() {
  std::vector<std::string> paths;
  paths.reserve(HashNames.size());
  for (std::string_view name : HashNames) {
    std::string path = "/";
    path += name;
    paths.push_back(std::move(path));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = {"/bin/multisum",
                                    "/share/doc/multisum/copyright",
                                    "/lib/multisum/install_record.txt",
                                    "/lib/multisum/install_record.cmake",
                                    "/lib/multisum/uninstall.cmake",
                                    "/lib/multisum/file_facts.cmake"};
  // kNamesDir has no leading slash, unlike kOwnDir, so one is added: "/md5sum" becomes
  // "/lib/multisum/bin/md5sum".
  for (std::string& name : NamePaths()) {
    std::string path = "/";
    path += kNamesDir;
    path += name;
    files.push_back(std::move(path));
  }
  // The compressed manual page in the build tree decides the expected name of the changelog too.
  const bool gzip = fs::exists(MULTISUM_BINARY_DIR "/packaging/multisum.1.gz");
  files.push_back(gzip ? "/share/man/man1/multisum.1.gz" : "/share/man/man1/multisum.1");
  files.push_back(gzip ? "/share/doc/multisum/changelog.gz" : "/share/doc/multisum/changelog");
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> Under(const std::string& head, const std::vector<std::string>& paths) {
  std::vector<std::string> joined;
  joined.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string full = head;
    full += path;
    joined.push_back(std::move(full));
  }
  return joined;
}

RunResult RunWith(const std::vector<std::string>& argv, const std::optional<std::string>& destdir,
                  const std::string& cwd, const std::optional<std::string>& home) {
  RunOptions options;
  options.exe = argv.front();
  options.argv = argv;
  options.cwd = cwd;
  // The optional must hold a list before the loop appends through it.
  options.env.emplace();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    // An inherited DESTDIR would redirect a run meant to have none, and an inherited PWD could
    // name a directory other than the child's.
    if (var.starts_with("PWD=") || var.starts_with("DESTDIR=")) continue;
    if (home && var.starts_with("HOME=")) continue;
    options.env->emplace_back(var);
  }
  if (cwd.empty()) options.env->push_back("PWD=" + fs::current_path().string());
  if (destdir) options.env->push_back("DESTDIR=" + *destdir);
  if (home) options.env->push_back("HOME=" + *home);
  return RunChild(options);
}

RunResult RunCmake(const std::vector<std::string>& args, const std::optional<std::string>& destdir,
                   const std::string& cwd) {
  std::vector<std::string> argv = {MULTISUM_CMAKE_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunWith(argv, destdir, cwd);
}

RunResult Install(const std::string& prefix, const std::optional<std::string>& destdir,
                  const std::string& cwd) {
  return RunCmake({"--install", MULTISUM_BINARY_DIR, "--prefix", prefix}, destdir, cwd);
}

RunResult Uninstall(const std::string& destdir) {
  return RunCmake({"--build", MULTISUM_BINARY_DIR, "--target", "uninstall"}, destdir);
}

RunResult UninstallScript(const std::string& prefix, const std::optional<std::string>& destdir,
                          const std::string& cwd) {
  // The script is opened as a real path, so `prefix` must include any DESTDIR, unlike the prefix
  // given to Install. A relative one is resolved against `cwd`.
  return RunCmake({"-P", prefix + kOwnDir + "/uninstall.cmake"}, destdir, cwd);
}

std::string RecordIn(const std::string& prefix) { return prefix + kOwnDir + "/install_record.txt"; }

std::string Output(const RunResult& run) { return run.out + run.err; }

bool Says(const RunResult& run, std::string_view text) {
  // Both sides are squeezed, so line breaks and doubled spaces in `text` match as well.
  return Squeezed(Output(run)).find(Squeezed(text)) != std::string::npos;
}

std::vector<std::string> BuildTreeRecords() {
  std::vector<std::string> records;
  for (const auto& entry : fs::directory_iterator(MULTISUM_BINARY_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("install_record")) continue;
    // The time is part of the string, so a rewritten record differs even under the same name.
    const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
    // libc++ counts file times in a 128-bit integer, which to_string does not take.
    records.push_back(name + " " + std::to_string(static_cast<long long>(time)));
  }
  std::sort(records.begin(), records.end());
  return records;
}

std::string FileEntry(const std::string& path, const std::string& at) {
  struct stat st {};
  // EXPECT rather than ASSERT, which cannot be used in a function returning a value; after a
  // failure the inode reads 0.
  EXPECT_EQ(lstat(at.c_str(), &st), 0) << at;
  // Only the parent is resolved through symbolic links, as lstat also takes the last element
  // itself.
  return "file\n" + std::to_string(st.st_ino) + " " + StrHash("sha256sum", ReadFile(at)) + "\n" +
         path + "\n" + fs::canonical(fs::path(at).parent_path()).string() + "\n";
}

}  // namespace multisum::blackbox
