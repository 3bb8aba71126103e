// SPDX-License-Identifier: Apache-2.0
// What the install and uninstall rules tests share: running the build tree's
// own cmake --install, its uninstall target and the uninstall script that an
// install puts beside its record, and reading what they left.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/process.h"

namespace multisum::blackbox {

inline constexpr char kNamesDir[] = "lib/multisum/bin";
inline constexpr char kOwnDir[] = "/lib/multisum";

// Every entry under `dir` (directories included), sorted, relative to `dir`.
std::vector<std::string> Listing(const std::string& dir);

// The entries under `dir` that are not directories, relative to `dir`.
std::vector<std::string> Files(const std::string& dir);

// The command names, each after a "/", sorted.
std::vector<std::string> NamePaths();

// What an install makes under the prefix, without the directories.
std::vector<std::string> InstalledFiles();

// `paths`, each with `head` put before it.
std::vector<std::string> Under(const std::string& head, const std::vector<std::string>& paths);

// Runs `argv` in `cwd` (this process's when empty), with DESTDIR=`destdir`
// when one is given and HOME=`home` when one is given.
RunResult RunWith(const std::vector<std::string>& argv, const std::optional<std::string>& destdir,
                  const std::string& cwd = "", const std::optional<std::string>& home = {});

// Runs CMake with `args`.
RunResult RunCmake(const std::vector<std::string>& args, const std::optional<std::string>& destdir,
                   const std::string& cwd = "");

// cmake --install of the build tree into `prefix`.
RunResult Install(const std::string& prefix, const std::optional<std::string>& destdir,
                  const std::string& cwd = "");

// The uninstall target of the build tree, for its configured prefix
// (/usr/local): always under a scratch DESTDIR here.
RunResult Uninstall(const std::string& destdir);

// The uninstall script that the install put beside its record in `prefix`.
RunResult UninstallScript(const std::string& prefix, const std::optional<std::string>& destdir = {},
                          const std::string& cwd = "");

// The install record in `prefix`.
std::string RecordIn(const std::string& prefix);

// What the run printed, both streams.
std::string Output(const RunResult& run);

// Whether the run printed `text`, however CMake wrapped it.
bool Says(const RunResult& run, std::string_view text);

// The build tree's entries named install_record*, with their times: an
// install or uninstall leaves them as they are.
std::vector<std::string> BuildTreeRecords();

// The record's entry for the file at `path` (without DESTDIR), reached at
// `at`, as the install writes it.
std::string FileEntry(const std::string& path, const std::string& at);

}  // namespace multisum::blackbox
