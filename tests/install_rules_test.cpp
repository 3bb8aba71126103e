// SPDX-License-Identifier: Apache-2.0
// The build tree's own install and uninstall rules (cmake --install and the
// uninstall target), run from the build tree under a scratch DESTDIR. Every
// test shares the build tree's install record, so they never run at once
// (see tests/CMakeLists.txt).

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

extern char** environ;

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

constexpr char kNamesDir[] = "lib/multisum/bin";

// Every entry under `dir` (directories included), sorted, relative to `dir`.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(fs::symlink_status(dir))) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(entry.path().string().substr(dir.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The entries under `dir` that are not directories, relative to `dir`.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : Listing(dir)) {
    if (!fs::is_directory(fs::symlink_status(dir + name))) files.push_back(name);
  }
  return files;
}

// What an install makes under the prefix, without the directories.
std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = {"/bin/multisum", "/share/doc/multisum/copyright"};
  for (std::string_view name : HashNames) {
    files.push_back("/" + std::string(kNamesDir) + "/" + std::string(name));
  }
  const bool gzip = fs::exists(MULTISUM_BINARY_DIR "/packaging/multisum.1.gz");
  files.push_back(gzip ? "/share/man/man1/multisum.1.gz" : "/share/man/man1/multisum.1");
  files.push_back(gzip ? "/share/doc/multisum/changelog.gz" : "/share/doc/multisum/changelog");
  std::sort(files.begin(), files.end());
  return files;
}

// `paths`, each with `head` put before it.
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

// Runs `cmake` with `args` in `cwd` (this process's when empty), with
// DESTDIR=`destdir` when one is given.
RunResult RunCmake(const std::vector<std::string>& args, const std::optional<std::string>& destdir,
                   const std::string& cwd = "") {
  RunOptions options;
  options.exe = MULTISUM_CMAKE_COMMAND;
  options.argv = {options.exe};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.env.emplace();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("PWD=") || var.starts_with("DESTDIR=")) continue;
    options.env->emplace_back(var);
  }
  if (cwd.empty()) options.env->push_back("PWD=" + fs::current_path().string());
  if (destdir) options.env->push_back("DESTDIR=" + *destdir);
  return RunChild(options);
}

RunResult Install(const std::string& prefix, const std::optional<std::string>& destdir,
                  const std::string& cwd = "") {
  return RunCmake({"--install", MULTISUM_BINARY_DIR, "--prefix", prefix}, destdir, cwd);
}

RunResult Uninstall(const std::optional<std::string>& destdir) {
  return RunCmake({"--build", MULTISUM_BINARY_DIR, "--target", "uninstall"}, destdir);
}

std::string Output(const RunResult& run) { return run.out + run.err; }

// The manifest's lines, sorted.
std::vector<std::string> Manifest() {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(MULTISUM_BINARY_DIR "/install_manifest.txt"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(InstallRules, InstallReinstallAndUninstall) {
  TempDir dest;
  const std::string root = fs::canonical(dest.path()).string();
  const std::string bin = root + "/usr/local/bin";
  const std::string names = root + "/usr/local/" + kNamesDir;
  const std::string exe = bin + "/multisum";

  // The program goes to bin, its names to a directory of its own, where they
  // shadow nothing until that directory is put on PATH.
  RunResult run = Install("/usr/local", dest.path());
  ASSERT_EQ(run.exit_status, 0) << Output(run);
  ExpectWorkingCommands(names, exe);
  EXPECT_EQ(Listing(bin), std::vector<std::string>{"/multisum"});
  // The manifest lists every file installed, the names included.
  const std::vector<std::string> files = Under("/usr/local", InstalledFiles());
  EXPECT_EQ(Manifest(), files);
  EXPECT_EQ(Files(root), files);

  // An older installed program is replaced by a new file, which the names
  // must follow; a different tool under one of the names stays, and the
  // install fails saying so.
  fs::last_write_time(exe, fs::last_write_time(exe) - std::chrono::hours(24));
  fs::remove(names + "/sha512sum");
  WriteFile(names + "/sha512sum", "another tool");
  run = Install("/usr/local", dest.path());
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find(names + "/sha512sum: another file is there (left alone)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(names + "/sha512sum"), "another tool");
  for (std::string_view name : HashNames) {
    if (name == "sha512sum") continue;
    const std::string path = names + "/" + std::string(name);
    EXPECT_EQ(InodeOf(path), InodeOf(exe)) << path;
  }

  // Names that an earlier version left in bin, where they shadow the
  // system's tools, go when they hold the old program.
  fs::remove(names + "/sha512sum");
  fs::create_hard_link(exe, bin + "/md5sum");
  ASSERT_EQ(Install("/usr/local", dest.path()).exit_status, 0);
  EXPECT_FALSE(fs::exists(bin + "/md5sum"));

  // Uninstalling removes what was installed and nothing else; the shared
  // directories stay, the program's own go once empty.
  WriteFile(bin + "/other", "");
  run = Uninstall(dest.path());
  ASSERT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Listing(root + "/usr/local"),
            std::vector<std::string>({"/bin", "/bin/other", "/lib", "/share", "/share/doc",
                                      "/share/man", "/share/man/man1"}));
}

TEST(InstallRules, PathsAreNeverPatternsOrLists) {
  // Each character in the prefix and, apart, in DESTDIR. A user's own files,
  // in the program's directories and beside them, survive; so does a prefix
  // named multisum, which is shared with whatever else it holds.
  struct Case {
    std::string destdir;  // under the scratch directory
    std::string prefix;
  };
  std::vector<Case> cases;
  for (const char* c : {"[", "]", "*", "?", " ", ";"}) {
    cases.push_back({"/stage", std::string("/usr/lo") + c + "cal"});
    cases.push_back({std::string("/st") + c + "age", "/usr/local"});
  }
  cases.push_back({"/stage", "/apps[1]/multisum"});
  cases.push_back({"/a [*?;]", "/b [x];*"});
  for (const Case& c : cases) {
    SCOPED_TRACE("DESTDIR " + c.destdir + ", prefix " + c.prefix);
    TempDir tmp;
    const std::string destdir = fs::canonical(tmp.path()).string() + c.destdir;
    const std::string prefix = destdir + c.prefix;
    // Files whose names the old rules read as matching their patterns.
    fs::create_directories(prefix + "/bin");
    WriteFile(prefix + "/bin/other-tool", "mine");
    WriteFile(prefix + "/bin/multisum1", "mine");

    RunResult run = Install(c.prefix, destdir);
    ASSERT_EQ(run.exit_status, 0) << Output(run);
    ExpectWorkingCommands(prefix + "/" + kNamesDir, prefix + "/bin/multisum");
    WriteFile(prefix + "/lib/multisum/notes", "mine");

    run = Uninstall(destdir);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(prefix), std::vector<std::string>(
                                 {"/bin/multisum1", "/bin/other-tool", "/lib/multisum/notes"}));
    EXPECT_FALSE(fs::exists(prefix + "/" + kNamesDir));
    EXPECT_FALSE(fs::exists(prefix + "/share/doc/multisum"));
  }
}

TEST(InstallRules, WhatTheUserChangedSurvivesUninstallWithAMessage) {
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string prefix = root + "/usr/local";
  const std::string names = prefix + "/" + kNamesDir;
  ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
  // A name replaced by a script of the user's, a name replaced by a copy of
  // the program, and the documentation edited in place.
  fs::remove(names + "/sha1sum");
  WriteFile(names + "/sha1sum", "#!/bin/sh\necho mine\n");
  fs::remove(names + "/md5sum");
  fs::copy_file(prefix + "/bin/multisum", names + "/md5sum");
  const std::string copyright = prefix + "/share/doc/multisum/copyright";
  std::ofstream(copyright, std::ios::app) << "edited\n";
  const std::string edited = ReadFile(copyright);

  RunResult run = Uninstall(std::nullopt);
  EXPECT_NE(run.exit_status, 0);
  for (const std::string& kept : {names + "/sha1sum", names + "/md5sum", copyright}) {
    EXPECT_NE(Output(run).find("Kept " + kept + ": not the file that was installed"),
              std::string::npos)
        << Output(run);
  }
  EXPECT_EQ(Files(prefix),
            std::vector<std::string>({"/lib/multisum/bin/md5sum", "/lib/multisum/bin/sha1sum",
                                      "/share/doc/multisum/copyright"}));
  EXPECT_EQ(ReadFile(names + "/sha1sum"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(ReadFile(copyright), edited);
}

TEST(InstallRules, FailedInstallIsUninstalledExactlyAndNoOlderOne) {
  // Installed into A, then into B, where a name is taken: the install fails,
  // and what it made (the program and eight names) is all that the manifest
  // lists and that uninstalling removes. A stays whole.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_EQ(Install("/a", root).exit_status, 0);
  const std::vector<std::string> a = Listing(root + "/a");
  fs::create_directories(root + "/b/" + kNamesDir);
  WriteFile(root + "/b/" + kNamesDir + "/sha256sum", "mine");

  RunResult run = Install("/b", root);
  ASSERT_NE(run.exit_status, 0);
  std::vector<std::string> made = {"/b/bin/multisum"};
  for (std::string_view name : HashNames) {
    if (name != "sha256sum")
      made.push_back("/b/" + std::string(kNamesDir) + "/" + std::string(name));
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(Manifest(), made);

  run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(root + "/b"),
            std::vector<std::string>{"/" + std::string(kNamesDir) + "/sha256sum"});
  EXPECT_EQ(Listing(root + "/a"), a);

  // A name the user put in place before a reinstall is not the install's,
  // and a refused reinstall leaves no older record to act on. It stopped
  // before the documentation, which only the earlier install made.
  ASSERT_EQ(Install("/a", root).exit_status, 0);
  const std::string user_name = "/" + std::string(kNamesDir) + "/md5sum";
  fs::remove(root + "/a" + user_name);
  WriteFile(root + "/a" + user_name, "mine");
  ASSERT_NE(Install("/a", root).exit_status, 0);
  run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(ReadFile(root + "/a" + user_name), "mine");
  std::vector<std::string> left = {user_name};
  for (const std::string& file : InstalledFiles()) {
    if (file.starts_with("/share/")) left.push_back(file);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Files(root + "/a"), left);
}

TEST(InstallRules, NothingOutsideThePrefixIsRemovedThroughASymbolicLink) {
  // The names' directory is a symbolic link to a directory outside the
  // prefix, made after the install (the names moved there) or before it
  // (the install made them there): the names are the installed files, yet
  // outside the prefix, and they stay.
  for (const bool before_install : {false, true}) {
    SCOPED_TRACE(before_install ? "link made before the install" : "link made after it");
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const std::string prefix = root + "/usr/local";
    const std::string names = prefix + "/" + kNamesDir;
    const std::string outside = root + "/outside";
    if (before_install) {
      fs::create_directories(outside);
      fs::create_directories(prefix + "/lib/multisum");
      fs::create_directory_symlink(outside, names);
    }
    ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
    if (!before_install) {
      fs::rename(names, outside);
      fs::create_directory_symlink(outside, names);
    }

    RunResult run = Uninstall(root);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_NE(Output(run).find("Kept " + names + "/sha3sum512: its directory"), std::string::npos)
        << Output(run);
    std::vector<std::string> all;
    all.reserve(HashNames.size());
    for (std::string_view name : HashNames) all.push_back("/" + std::string(name));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Files(outside), all);
    EXPECT_EQ(Files(prefix), std::vector<std::string>{"/" + std::string(kNamesDir)});
  }
}

TEST(InstallRules, RelativeDestdirIsTakenWhereTheInstallRan) {
  // cmake --install takes a relative DESTDIR against its working directory;
  // the uninstall target runs elsewhere, and must remove the same files.
  TempDir tmp;
  const std::string work = fs::canonical(tmp.path()).string() + "/work";
  fs::create_directories(work);
  const std::string stage = "stage [1];*?";
  ASSERT_EQ(Install("/usr/local", stage, work).exit_status, 0);
  const std::vector<std::string> files = Under("/" + stage + "/usr/local", InstalledFiles());
  EXPECT_EQ(Files(work), files);

  // Another DESTDIR is not where the install went: nothing is touched.
  RunResult run = Uninstall("elsewhere");
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(Output(run).find("nothing removed"), std::string::npos) << Output(run);
  EXPECT_EQ(Files(work), files);

  run = Uninstall(stage);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(work), std::vector<std::string>{});
}

}  // namespace
}  // namespace multisum::blackbox
