// SPDX-License-Identifier: Apache-2.0
// The build tree's own install and uninstall rules (cmake --install and the
// uninstall target), run from the build tree under a scratch DESTDIR. Every
// test shares the build tree's install record, so they never run at once
// (see tests/CMakeLists.txt), and a user's own record is set aside meanwhile.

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
constexpr char kRecord[] = MULTISUM_BINARY_DIR "/install_record.txt";
constexpr char kManifest[] = MULTISUM_BINARY_DIR "/install_manifest.txt";

// Where the install record and manifest found before the tests are kept.
constexpr char kKept[] = MULTISUM_BINARY_DIR "/install_record.kept";
constexpr char kKeeping[] = MULTISUM_BINARY_DIR "/install_record.keeping";

// The build tree's install record and manifest are the last install's, and
// that may be the user's own: they are kept aside while these tests install,
// and put back afterwards. A run that died before it was done left them
// aside; they are still the ones to put back.
class KeepTheUsersRecord : public ::testing::Environment {
 public:
  void SetUp() override {
    if (fs::exists(kKept)) return;
    fs::remove_all(kKeeping);
    fs::create_directory(kKeeping);
    for (const char* file : {kRecord, kManifest}) {
      if (fs::exists(file)) fs::copy_file(file, fs::path(kKeeping) / fs::path(file).filename());
    }
    fs::rename(kKeeping, kKept);
  }
  void TearDown() override {
    for (const char* file : {kRecord, kManifest}) {
      const fs::path kept = fs::path(kKept) / fs::path(file).filename();
      if (fs::exists(kept)) {
        fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
      } else {
        fs::remove(file);
      }
    }
    fs::remove_all(kKept);
  }
};
[[maybe_unused]] ::testing::Environment* const kKeepTheUsersRecord =
    ::testing::AddGlobalTestEnvironment(new KeepTheUsersRecord);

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

// The command names, each after a "/", sorted.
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

// What an install makes under the prefix, without the directories.
std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = {"/bin/multisum", "/share/doc/multisum/copyright"};
  for (std::string& name : NamePaths()) {
    std::string path = "/";
    path += kNamesDir;
    path += name;
    files.push_back(std::move(path));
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

// Runs `argv` in `cwd` (this process's when empty), with DESTDIR=`destdir`
// when one is given and HOME=`home` when one is given.
RunResult RunWith(const std::vector<std::string>& argv, const std::optional<std::string>& destdir,
                  const std::string& cwd = "", const std::optional<std::string>& home = {}) {
  RunOptions options;
  options.exe = argv.front();
  options.argv = argv;
  options.cwd = cwd;
  options.env.emplace();
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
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
                   const std::string& cwd = "") {
  std::vector<std::string> argv = {MULTISUM_CMAKE_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunWith(argv, destdir, cwd);
}

RunResult Install(const std::string& prefix, const std::optional<std::string>& destdir,
                  const std::string& cwd = "") {
  return RunCmake({"--install", MULTISUM_BINARY_DIR, "--prefix", prefix}, destdir, cwd);
}

RunResult Uninstall(const std::optional<std::string>& destdir) {
  return RunCmake({"--build", MULTISUM_BINARY_DIR, "--target", "uninstall"}, destdir);
}

std::string Output(const RunResult& run) { return run.out + run.err; }

// `text` with each run of white space made one space: CMake wraps an error
// message's words at a width, wherever the paths in it make them fall.
std::string Squeezed(std::string_view text) {
  std::string squeezed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (space && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed.push_back(space ? ' ' : c);
  }
  return squeezed;
}

// Whether the run printed `text`, however CMake wrapped it.
bool Says(const RunResult& run, std::string_view text) {
  return Squeezed(Output(run)).find(Squeezed(text)) != std::string::npos;
}

// The manifest's lines, sorted.
std::vector<std::string> Manifest() {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(kManifest));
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
  EXPECT_TRUE(Says(run, names + "/sha512sum: another file is there (left alone)")) << run.err;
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
  // the program, a name replaced by a symbolic link that leads nowhere (yet),
  // and the documentation edited in place.
  fs::remove(names + "/sha1sum");
  WriteFile(names + "/sha1sum", "#!/bin/sh\necho mine\n");
  fs::remove(names + "/md5sum");
  fs::copy_file(prefix + "/bin/multisum", names + "/md5sum");
  fs::remove(names + "/sha256sum");
  fs::create_symlink(root + "/not-yet", names + "/sha256sum");
  const std::string copyright = prefix + "/share/doc/multisum/copyright";
  std::ofstream(copyright, std::ios::app) << "edited\n";
  const std::string edited = ReadFile(copyright);

  RunResult run = Uninstall(std::nullopt);
  EXPECT_NE(run.exit_status, 0);
  for (const std::string& kept :
       {names + "/sha1sum", names + "/md5sum", names + "/sha256sum", copyright}) {
    EXPECT_NE(Output(run).find("Kept " + kept + ": not the file that was installed"),
              std::string::npos)
        << Output(run);
  }
  EXPECT_EQ(Files(prefix), std::vector<std::string>(
                               {"/lib/multisum/bin/md5sum", "/lib/multisum/bin/sha1sum",
                                "/lib/multisum/bin/sha256sum", "/share/doc/multisum/copyright"}));
  EXPECT_EQ(ReadFile(names + "/sha1sum"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(fs::read_symlink(names + "/sha256sum"), root + "/not-yet");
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
      made.push_back(std::string("/b/") + kNamesDir + "/" + std::string(name));
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(Manifest(), made);

  run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(root + "/b"),
            std::vector<std::string>{std::string("/") + kNamesDir + "/sha256sum"});
  EXPECT_EQ(Listing(root + "/a"), a);

  // A name the user put in place before a reinstall is not the install's,
  // and the reinstall is refused before the documentation; the earlier
  // install's documentation, still as it made it, stays recorded and goes.
  ASSERT_EQ(Install("/a", root).exit_status, 0);
  const std::string user_name = std::string("/") + kNamesDir + "/md5sum";
  fs::remove(root + "/a" + user_name);
  WriteFile(root + "/a" + user_name, "mine");
  ASSERT_NE(Install("/a", root).exit_status, 0);
  run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(ReadFile(root + "/a" + user_name), "mine");
  EXPECT_EQ(Files(root + "/a"), std::vector<std::string>{user_name});
}

TEST(InstallRules, NamesWhoseDirectoryNoLongerLeadsWhereItDidStay) {
  // The names' directory is a symbolic link to another directory, made
  // after the install (the names moved there) or before it (the install made
  // them there). Either way the names are the installed files, but moved, or
  // outside the prefix, and they stay.
  struct Case {
    std::string what;
    bool before_install;
    std::string target;  // where the link leads, under the scratch directory
  };
  const std::vector<Case> cases = {
      {"moved outside the prefix", false, "/outside"},
      {"made there, outside the prefix", true, "/outside"},
      {"moved aside inside the prefix", false, "/usr/local/lib/multisum/moved"},
      // Not at its start, the resolved path holds the prefix's own text.
      {"made there, in a path that holds the prefix", true, "/x<root>/usr/local/names"},
  };
  const std::vector<std::string> all = NamePaths();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const std::string prefix = root + "/usr/local";
    const std::string names = prefix + "/" + kNamesDir;
    std::string target = root + c.target;
    if (const auto at = target.find("<root>"); at != std::string::npos) {
      target.replace(at, std::string_view("<root>").size(), root);
    }
    if (c.before_install) {
      fs::create_directories(target);
      fs::create_directories(prefix + "/lib/multisum");
      fs::create_directory_symlink(target, names);
    }
    ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
    if (!c.before_install) {
      fs::create_directories(fs::path(target).parent_path());
      fs::rename(names, target);
      fs::create_directory_symlink(target, names);
    }

    RunResult run = Uninstall(root);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_NE(Output(run).find("Kept " + names + "/sha3sum512: its directory"), std::string::npos)
        << Output(run);
    EXPECT_EQ(Files(target), all);
    std::vector<std::string> left = {std::string("/") + kNamesDir};
    if (target.starts_with(prefix + "/")) {
      for (const std::string& name : Under(target.substr(prefix.size()), all)) left.push_back(name);
    }
    EXPECT_EQ(Files(prefix), left);
  }
}

TEST(InstallRules, ProgramDirectoryOutsideThePrefixIsNeverRemoved) {
  // lib/multisum leads outside the prefix before the install, which makes
  // the names' directory there; the user removes the names. Uninstalling
  // removes the rest, but that directory, empty or not, is not the prefix's.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string prefix = root + "/usr/local";
  fs::create_directories(root + "/outside");
  fs::create_directories(prefix + "/lib");
  fs::create_directory_symlink(root + "/outside", prefix + "/lib/multisum");
  ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
  for (std::string_view name : HashNames) fs::remove(root + "/outside/bin/" + std::string(name));

  RunResult run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_NE(Output(run).find("Kept directory " + prefix + "/" + kNamesDir + ": it leads to"),
            std::string::npos)
      << Output(run);
  EXPECT_TRUE(fs::is_directory(root + "/outside/bin"));
  EXPECT_EQ(Files(prefix), std::vector<std::string>{"/lib/multisum"});
}

TEST(InstallRules, DestdirOrPrefixThroughASymbolicLinkInstallsAndUninstallsExactly) {
  struct Case {
    std::string what;
    std::optional<std::string> destdir;  // under the scratch directory
    std::string prefix;                  // under the scratch directory without DESTDIR
  };
  const std::vector<Case> cases = {
      {"DESTDIR", "/link", "/usr/local"},
      {"prefix", std::nullopt, "/link/usr/local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " through a symbolic link");
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    fs::create_directory(root + "/real");
    fs::create_directory_symlink(root + "/real", root + "/link");
    const std::optional<std::string> destdir =
        c.destdir ? std::optional<std::string>(root + *c.destdir) : std::nullopt;
    const std::string prefix = c.destdir ? c.prefix : root + c.prefix;
    const std::string real_prefix = root + "/real/usr/local";

    RunResult run = Install(prefix, destdir);
    ASSERT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(real_prefix), InstalledFiles());
    run = Uninstall(destdir);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(real_prefix), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(real_prefix + "/lib/multisum"));
  }
}

TEST(InstallRules, UninstallThatFindsNoRecordedFileSaysSoAndFails) {
  // The installed tree moved away: the record and the files disagree.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_EQ(Install(root + "/usr/local", std::nullopt).exit_status, 0);
  fs::rename(root + "/usr", root + "/moved");

  RunResult run = Uninstall(std::nullopt);
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(
      Output(run).find("Nothing removed: none of the " + std::to_string(InstalledFiles().size()) +
                       " files recorded under " + root + "/usr/local is there\n"),
      std::string::npos)
      << Output(run);
  EXPECT_EQ(Output(run).find("Already gone"), std::string::npos) << Output(run);
  EXPECT_EQ(Files(root + "/moved/local"), InstalledFiles());
}

TEST(InstallRules, DestdirOrPrefixThatCMakeWouldRewriteIsRefusedBeforeAnything) {
  // CMake reads "~" at the start as a home directory and a backslash as "/",
  // and refuses a relative prefix with DESTDIR only once it installs: such
  // an install would write where nothing records it. It is refused before
  // anything is written, and the record of the earlier install stays whole.
  struct Case {
    std::string what;
    std::optional<std::string> destdir;  // "<root>" stands for the scratch directory
    std::string prefix;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"DESTDIR ~/stage", "~/stage", "/usr/local", "DESTDIR=~/stage begins with \"~\""},
      {"DESTDIR ~", "~", "/usr/local", "DESTDIR=~ begins with \"~\""},
      {"prefix ~/stage", std::nullopt, "~/stage", "prefix ~/stage begins with \"~\""},
      {"DESTDIR with a backslash", "<root>/st\\age", "/usr/local", "holds a backslash"},
      {"prefix with a backslash", std::nullopt, "<root>/st\\age", "holds a backslash"},
      {"relative prefix with DESTDIR", "<root>/stage", "stage",
       "A relative prefix cannot go with DESTDIR"},
  };
  TempDir earlier;
  const std::string earlier_root = fs::canonical(earlier.path()).string();
  ASSERT_EQ(Install("/usr/local", earlier_root).exit_status, 0);
  const std::string record = ReadFile(kRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const auto rooted = [&root](std::string text) {
      if (text.starts_with("<root>")) text.replace(0, std::string_view("<root>").size(), root);
      return text;
    };
    fs::create_directory(root + "/home");
    fs::create_directory(root + "/work");
    const std::optional<std::string> destdir =
        c.destdir ? std::optional<std::string>(rooted(*c.destdir)) : std::nullopt;

    RunResult run = RunWith(
        {MULTISUM_CMAKE_COMMAND, "--install", MULTISUM_BINARY_DIR, "--prefix", rooted(c.prefix)},
        destdir, root + "/work", root + "/home");
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(Says(run, c.message)) << Output(run);
    EXPECT_TRUE(Says(run, "nothing installed")) << Output(run);
    EXPECT_EQ(Listing(root), std::vector<std::string>({"/home", "/work"}));
    EXPECT_EQ(ReadFile(kRecord), record);
  }
  RunResult run = Uninstall(std::nullopt);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(earlier_root), std::vector<std::string>{});
}

TEST(InstallRules, AUsersInstallOutlivesTheScratchInstallCheck) {
  // test.sh installs from build/ into a scratch prefix and uninstalls that;
  // the user's own install from build/ must stay recorded.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
  RunResult run =
      RunWith({"/usr/bin/env", "bash", MULTISUM_SOURCE_DIR "/tests/scratch_install_check.sh",
               MULTISUM_BINARY_DIR},
              std::nullopt);
  ASSERT_EQ(run.exit_status, 0) << Output(run);
  run = Uninstall(std::nullopt);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(root), std::vector<std::string>{});
}

TEST(InstallRules, RelativeDestdirOrPrefixIsTakenWhereTheInstallRan) {
  // cmake --install takes a relative DESTDIR or prefix against its working
  // directory; the uninstall target runs elsewhere, and must remove the same
  // files.
  struct Case {
    std::optional<std::string> destdir;
    std::string prefix;
    std::string installed;  // where the files go, under the working directory
  };
  const std::string stage = "stage [1];*?";
  const std::vector<Case> cases = {
      {stage, "/usr/local", "/" + stage + "/usr/local"},
      {std::nullopt, stage, "/" + stage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destdir ? "relative DESTDIR" : "relative prefix");
    TempDir tmp;
    const std::string work = fs::canonical(tmp.path()).string() + "/work";
    fs::create_directories(work);
    RunResult run = Install(c.prefix, c.destdir, work);
    ASSERT_EQ(run.exit_status, 0) << Output(run);
    const std::vector<std::string> files = Under(c.installed, InstalledFiles());
    EXPECT_EQ(Files(work), files);

    // Another DESTDIR is not where the install went: nothing is touched.
    run = Uninstall("elsewhere");
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(Says(run, "nothing removed")) << Output(run);
    EXPECT_EQ(Files(work), files);

    run = Uninstall(c.destdir);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(work), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace multisum::blackbox
