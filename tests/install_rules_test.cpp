// SPDX-License-Identifier: Apache-2.0
// The build tree's own install and uninstall rules (cmake --install, the
// uninstall target and the uninstall script installed beside the record),
// run from the build tree under scratch prefixes. Nothing of an install is
// kept in the build tree: each test's install is recorded in its own prefix.

#include <sys/stat.h>
#include <unistd.h>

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
using fs::perms;

constexpr char kNamesDir[] = "lib/multisum/bin";
constexpr char kOwnDir[] = "/lib/multisum";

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
  std::vector<std::string> files = {"/bin/multisum",
                                    "/share/doc/multisum/copyright",
                                    "/lib/multisum/install_record.txt",
                                    "/lib/multisum/install_record.cmake",
                                    "/lib/multisum/uninstall.cmake",
                                    "/lib/multisum/file_facts.cmake"};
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

// The uninstall target of the build tree, for its configured prefix
// (/usr/local): always under a scratch DESTDIR here.
RunResult Uninstall(const std::string& destdir) {
  return RunCmake({"--build", MULTISUM_BINARY_DIR, "--target", "uninstall"}, destdir);
}

// The uninstall script that the install put beside its record in `prefix`.
RunResult UninstallScript(const std::string& prefix, const std::optional<std::string>& destdir = {},
                          const std::string& cwd = "") {
  return RunCmake({"-P", prefix + kOwnDir + "/uninstall.cmake"}, destdir, cwd);
}

// The install record in `prefix`.
std::string RecordIn(const std::string& prefix) { return prefix + kOwnDir + "/install_record.txt"; }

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

// The build tree's entries named install_record*, with their times: an
// install or uninstall leaves them as they are.
std::vector<std::string> BuildTreeRecords() {
  std::vector<std::string> records;
  for (const auto& entry : fs::directory_iterator(MULTISUM_BINARY_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("install_record")) continue;
    const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
    records.push_back(name + " " + std::to_string(time));
  }
  std::sort(records.begin(), records.end());
  return records;
}

// The record's entry for the file at `path` (without DESTDIR), reached at
// `at`, as the install writes it.
std::string FileEntry(const std::string& path, const std::string& at) {
  struct stat st {};
  EXPECT_EQ(lstat(at.c_str(), &st), 0) << at;
  return "file\n" + std::to_string(st.st_ino) + " " + StrHash("sha256sum", ReadFile(at)) + "\n" +
         path + "\n" + fs::canonical(fs::path(at).parent_path()).string() + "\n";
}

TEST(InstallRules, InstallReinstallAndUninstall) {
  TempDir dest;
  const std::string root = fs::canonical(dest.path()).string();
  const std::string bin = root + "/usr/local/bin";
  const std::string names = root + "/usr/local/" + kNamesDir;
  const std::string exe = bin + "/multisum";

  // The program goes to bin, its names to a directory of its own, where they
  // shadow nothing until that directory is put on PATH.
  const std::vector<std::string> builds_records = BuildTreeRecords();
  RunResult run = Install("/usr/local", dest.path());
  ASSERT_EQ(run.exit_status, 0) << Output(run);
  ExpectWorkingCommands(names, exe);
  EXPECT_EQ(Listing(bin), std::vector<std::string>{"/multisum"});
  // The record and the uninstall script lie in the installed tree; the
  // build tree keeps nothing of the install.
  EXPECT_EQ(Files(root), Under("/usr/local", InstalledFiles()));
  EXPECT_EQ(BuildTreeRecords(), builds_records);
  const std::string record = RecordIn(root + "/usr/local");
  const std::string earlier_record = root + "/earlier-record";
  fs::create_hard_link(record, earlier_record);
  const std::string earlier_text = ReadFile(record);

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
  // The record was replaced whole, by a new file renamed over it.
  EXPECT_NE(InodeOf(record), InodeOf(earlier_record));
  EXPECT_EQ(ReadFile(earlier_record), earlier_text);
  EXPECT_FALSE(fs::exists(record + ".new"));
  fs::remove(earlier_record);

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

    // The target knows the configured prefix; the installed script any.
    run = c.prefix == "/usr/local" ? Uninstall(destdir) : UninstallScript(prefix);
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

  RunResult run = Uninstall(root);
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
  // and what it made (the program and eight names) is all that its record
  // lists and that uninstalling removes. A stays whole.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_EQ(Install("/a", root).exit_status, 0);
  const std::vector<std::string> a = Listing(root + "/a");
  fs::create_directories(root + "/b/" + kNamesDir);
  WriteFile(root + "/b/" + kNamesDir + "/sha256sum", "mine");

  RunResult run = Install("/b", root);
  ASSERT_NE(run.exit_status, 0);
  run = UninstallScript(root + "/b");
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
  run = UninstallScript(root + "/a");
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

TEST(InstallRules, ProgramDirectoryLeadingOutsideThePrefixIsRefused) {
  // lib/multisum, where the record goes, leads outside the prefix before
  // the install: a record there could not be told from one planted there,
  // so nothing is installed.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string prefix = root + "/usr/local";
  fs::create_directories(root + "/outside");
  fs::create_directories(prefix + "/lib");
  fs::create_directory_symlink(root + "/outside", prefix + "/lib/multisum");
  RunResult run = Install("/usr/local", root);
  EXPECT_NE(run.exit_status, 0);
  EXPECT_TRUE(Says(run, "outside the prefix")) << Output(run);
  EXPECT_TRUE(Says(run, "nothing installed")) << Output(run);
  EXPECT_EQ(Listing(root + "/outside"), std::vector<std::string>{});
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
    run = destdir ? Uninstall(*destdir) : UninstallScript(prefix);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(real_prefix), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(real_prefix + "/lib/multisum"));
  }
}

TEST(InstallRules, UninstallThatFindsNoRecordedFileSaysSoAndFails) {
  // The files were removed by hand, the record left: the record and the
  // files disagree, whether it lists every file of an install or one.
  struct Case {
    std::string what;
    bool one_file;
    std::string message;  // "<prefix>" stands for the recorded prefix
  };
  const std::vector<Case> cases = {
      {"a whole install", false,
       "Nothing removed: none of the " + std::to_string(InstalledFiles().size() - 1) +
           " files recorded under <prefix> is there\n"},
      {"one file", true, "Nothing removed: the one file recorded under <prefix> is not there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const std::string prefix = root + "/usr/local";
    ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
    const std::string record = RecordIn(prefix);
    if (c.one_file) {
      const std::string text = ReadFile(record);
      WriteFile(record, text.substr(0, text.find("\nfile\n") + 1) +
                            FileEntry("/usr/local/bin/multisum", prefix + "/bin/multisum"));
    }
    for (const std::string& file : Under(prefix, InstalledFiles())) {
      if (file != record) fs::remove(file);
    }
    const std::string left = ReadFile(record);

    RunResult run = Uninstall(root);
    EXPECT_NE(run.exit_status, 0);
    std::string message = c.message;
    message.replace(message.find("<prefix>"), std::string_view("<prefix>").size(), prefix);
    EXPECT_NE(Output(run).find(message), std::string::npos) << Output(run);
    EXPECT_EQ(Output(run).find("Already gone"), std::string::npos) << Output(run);
    EXPECT_EQ(ReadFile(record), left);
  }
}

TEST(InstallRules, DestdirOrPrefixThatTheRecordCannotFollowIsRefusedBeforeAnything) {
  // CMake reads "~" at the start as a home directory and a backslash as "/",
  // and refuses a relative prefix with DESTDIR only once it installs; a line
  // feed would break the record's lines; and past the system's path limit
  // -install makes names that the rules cannot check or record. Each is
  // refused before anything is written, and another install's record stays
  // whole.
  struct Case {
    std::string what;
    std::optional<std::string> destdir;  // "<root>" stands for the scratch directory
    std::string prefix;                  // "<long>" for one near the path limit
    std::string message;
  };
  const long path_max = pathconf("/", _PC_PATH_MAX);
  ASSERT_GT(path_max, 0);
  const std::vector<Case> cases = {
      {"DESTDIR ~/stage", "~/stage", "/usr/local", "DESTDIR=~/stage begins with \"~\""},
      {"DESTDIR ~", "~", "/usr/local", "DESTDIR=~ begins with \"~\""},
      {"prefix ~/stage", std::nullopt, "~/stage", "prefix ~/stage begins with \"~\""},
      {"DESTDIR with a backslash", "<root>/st\\age", "/usr/local", "holds a backslash"},
      {"prefix with a backslash", std::nullopt, "<root>/st\\age", "holds a backslash"},
      {"DESTDIR with a line feed", "<root>/st\nage", "/usr/local", "holds a line feed"},
      {"relative prefix with DESTDIR", "<root>/stage", "stage",
       "A relative prefix cannot go with DESTDIR"},
      // bin/multisum would fit, the names in lib/multisum/bin would not.
      {"a prefix near the path limit", std::nullopt, "<long>",
       "past this system's limit of " + std::to_string(path_max) + " (PATH_MAX"},
  };
  TempDir earlier;
  const std::string earlier_root = fs::canonical(earlier.path()).string();
  ASSERT_EQ(Install("/usr/local", earlier_root).exit_status, 0);
  const std::string record = ReadFile(RecordIn(earlier_root + "/usr/local"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const auto rooted = [&root, path_max](std::string text) {
      if (text.starts_with("<root>")) text.replace(0, std::string_view("<root>").size(), root);
      if (text == "<long>") {
        text = root;
        while (text.size() < static_cast<size_t>(path_max) - 20)
          text += "/" + std::string(200, 'd');
        text.resize(static_cast<size_t>(path_max) - 20);
      }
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
  }
  EXPECT_EQ(ReadFile(RecordIn(earlier_root + "/usr/local")), record);
  RunResult run = Uninstall(earlier_root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(earlier_root), std::vector<std::string>{});
}

TEST(InstallRules, AScratchInstallNeverTouchesAnotherInstallsRecord) {
  // A test's install, left behind as by a run stopped half way, stays apart
  // from the user's own install from the same build tree.
  TempDir user;
  TempDir scratch;
  const std::string user_root = fs::canonical(user.path()).string();
  const std::string scratch_root = fs::canonical(scratch.path()).string();
  ASSERT_EQ(Install("/usr/local", user_root).exit_status, 0);
  const std::string record = ReadFile(RecordIn(user_root + "/usr/local"));
  ASSERT_EQ(Install("/usr/local", scratch_root).exit_status, 0);
  EXPECT_EQ(ReadFile(RecordIn(user_root + "/usr/local")), record);

  RunResult run = Uninstall(user_root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(user_root), std::vector<std::string>{});
  EXPECT_EQ(Files(scratch_root), Under("/usr/local", InstalledFiles()));
  run = UninstallScript(scratch_root + "/usr/local");
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(scratch_root), std::vector<std::string>{});
}

TEST(InstallRules, RelativeDestdirOrPrefixIsTakenWhereTheInstallRan) {
  // cmake --install takes a relative DESTDIR or prefix against its working
  // directory; the installed uninstall script, run there, removes the same
  // files. The uninstall target runs in the build tree, and refuses a
  // relative DESTDIR.
  struct Case {
    std::optional<std::string> destdir;
    std::string prefix;
    std::string installed;  // where the files go, under the working directory
  };
  const std::string stage = "stage [1];*?";
  const std::vector<Case> cases = {
      {stage, "/usr/local", stage + "/usr/local"},
      {std::nullopt, stage, stage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destdir ? "relative DESTDIR" : "relative prefix");
    TempDir tmp;
    const std::string work = fs::canonical(tmp.path()).string() + "/work";
    fs::create_directories(work);
    RunResult run = Install(c.prefix, c.destdir, work);
    ASSERT_EQ(run.exit_status, 0) << Output(run);
    const std::vector<std::string> files = Under("/" + c.installed, InstalledFiles());
    EXPECT_EQ(Files(work), files);

    // Another DESTDIR is not where the install went: nothing is touched.
    run = UninstallScript(c.installed, "elsewhere", work);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(Says(run, "DESTDIR=" + work + "/elsewhere is not where the install went"))
        << Output(run);
    if (c.destdir) {
      run = Uninstall(*c.destdir);
      EXPECT_NE(run.exit_status, 0);
      EXPECT_TRUE(Says(run, "is relative")) << Output(run);
    }
    EXPECT_EQ(Files(work), files);

    run = UninstallScript(c.installed, c.destdir, work);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(work), std::vector<std::string>{});
  }
}

TEST(InstallRules, AReinstallSpelledOtherwiseKeepsTheEarlierEntries) {
  // The same place reached by another spelling of the prefix is the same
  // install: a reinstall that stops part way (a name taken, before the
  // documents) keeps the earlier install's documents recorded.
  struct Case {
    std::string what;
    std::string prefix;  // under the scratch directory, or relative to `cwd`
    std::string cwd;     // under the scratch directory; "" for none
  };
  const std::vector<Case> cases = {
      {"doubled slashes", "//usr//local", ""},
      {"dot elements", "/./usr/./local", ""},
      {"a symbolic link", "/link/usr/local", ""},
      {"a relative prefix from a linked directory", "local", "/usr-link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const std::string prefix = root + "/usr/local";
    ASSERT_EQ(Install(prefix, std::nullopt).exit_status, 0);
    fs::create_directory_symlink(root, root + "/link");
    fs::create_directory_symlink(root + "/usr", root + "/usr-link");
    const std::string user_name = std::string("/") + kNamesDir + "/md5sum";
    fs::remove(prefix + user_name);
    WriteFile(prefix + user_name, "mine");

    const std::string spelled = c.cwd.empty() ? root + c.prefix : c.prefix;
    RunResult run = Install(spelled, std::nullopt, c.cwd.empty() ? "" : root + c.cwd);
    ASSERT_NE(run.exit_status, 0);
    ASSERT_TRUE(Says(run, user_name + ": another file is there")) << Output(run);
    run = UninstallScript(prefix);
    EXPECT_EQ(run.exit_status, 0) << Output(run);
    EXPECT_EQ(Files(prefix), std::vector<std::string>{user_name});
  }
}

TEST(InstallRules, AReinstallForgetsDocumentsMovedAndLinkedBack) {
  // The documents' directory moved aside (inside the prefix) and linked
  // back: the files there are no longer where the install made them, and a
  // reinstall that stops before the documents does not keep them recorded.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string prefix = root + "/usr/local";
  ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
  const std::string docs = prefix + "/share/doc/multisum";
  const std::string aside = prefix + "/share/doc/moved";
  fs::rename(docs, aside);
  fs::create_directory_symlink(aside, docs);
  const std::vector<std::string> moved = Listing(aside);
  const std::string user_name = std::string("/") + kNamesDir + "/md5sum";
  fs::remove(prefix + user_name);
  WriteFile(prefix + user_name, "mine");
  ASSERT_NE(Install("/usr/local", root).exit_status, 0);

  RunResult run = Uninstall(root);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_FALSE(Says(run, "Kept " + docs)) << Output(run);
  EXPECT_EQ(Listing(aside), moved);
}

TEST(InstallRules, UninstallWithoutTheBuildTree) {
  // The build tree removed: a fresh one configured for the same prefix
  // finds the install's record in the prefix. Its target also takes the
  // record that multisum 1.0.0 kept in the build tree, and removes it last.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string fresh = root + "/fresh build";
  RunResult run = RunCmake({"-S", MULTISUM_SOURCE_DIR, "-B", fresh, "-G", MULTISUM_CMAKE_GENERATOR,
                            "-DCMAKE_INSTALL_PREFIX=/usr/local", "-DMULTISUM_BUILD_TESTS=OFF",
                            "-DMULTISUM_BUILD_BENCH=OFF"},
                           std::nullopt);
  ASSERT_EQ(run.exit_status, 0) << Output(run);
  const auto uninstall_fresh = [&fresh](const std::string& destdir) {
    return RunCmake({"--build", fresh, "--target", "uninstall"}, destdir);
  };

  const std::string stage = root + "/stage";
  ASSERT_EQ(Install("/usr/local", stage).exit_status, 0);
  run = uninstall_fresh(stage);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_EQ(Files(stage), std::vector<std::string>{});

  // 1.0.0's record: its head, then the entries with DESTDIR in their paths;
  // nothing of it in the installed tree.
  ASSERT_EQ(Install("/usr/local", stage).exit_status, 0);
  const std::string prefix = stage + "/usr/local";
  std::istringstream text(ReadFile(RecordIn(prefix)));
  std::string legacy =
      "multisum install record\ndestdir\n" + stage + "\n" + stage + "\nprefix\n" + prefix + "\n";
  std::string line;
  for (int i = 0; i < 7; ++i) std::getline(text, line);
  while (std::getline(text, line)) {
    std::string entry = line + "\n";
    if (line == "file") {
      std::getline(text, line);
      entry += line + "\n";
    }
    std::string path;
    std::getline(text, path);
    std::getline(text, line);
    if (!path.ends_with(".cmake")) legacy += entry + stage + path + "\n" + line + "\n";
  }
  for (const char* own :
       {"/install_record.txt", "/install_record.cmake", "/uninstall.cmake", "/file_facts.cmake"}) {
    fs::remove(prefix + kOwnDir + own);
  }
  WriteFile(fresh + "/install_record.txt", legacy);
  run = uninstall_fresh(stage);
  EXPECT_EQ(run.exit_status, 0) << Output(run);
  EXPECT_TRUE(Says(run, "multisum 1.0.0")) << Output(run);
  EXPECT_EQ(Files(stage), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fresh + "/install_record.txt"));
}

TEST(InstallRules, TheRecordOfAnotherPlaceIsRefused) {
  // lib/multisum replaced by a link to another install's: that record names
  // its own prefix, and uninstalling this one touches neither.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_EQ(Install("/usr/local", root + "/this").exit_status, 0);
  ASSERT_EQ(Install("/usr/local", root + "/other").exit_status, 0);
  const std::string own = root + "/this/usr/local" + kOwnDir;
  fs::rename(own, root + "/aside");
  fs::create_directory_symlink(root + "/other/usr/local" + kOwnDir, own);

  RunResult run = Uninstall(root + "/this");
  EXPECT_NE(run.exit_status, 0);
  EXPECT_TRUE(Says(run, "is the record of an install in " + root + "/other/usr/local, not in " +
                            root + "/this/usr/local: nothing removed"))
      << Output(run);
  EXPECT_EQ(Files(root + "/other"), Under("/usr/local", InstalledFiles()));
  EXPECT_TRUE(fs::exists(root + "/this/usr/local/bin/multisum"));
}

TEST(InstallRules, APlantedRecordCannotLeadUninstallOutsideItsPrefix) {
  // A record naming /etc/passwd (a stand-in under the scratch directory,
  // with the very inode and SHA-256) is written into the prefix, as another
  // user of a shared prefix could. Uninstall refuses a record or directory
  // that someone else owns or may write, and a trusted record's file outside
  // the prefix stays.
  struct Case {
    std::string what;
    std::string tampered;  // relative to the prefix
    bool chown;            // to another user (only root can), else made writable
    perms writable;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a record of another user's", "/lib/multisum/install_record.txt", true, perms::none,
       "it belongs to user 65534, neither you nor root"},
      {"a directory of another user's", "/lib/multisum", true, perms::none,
       "it belongs to user 65534, neither you nor root"},
      {"a record others may write", "/lib/multisum/install_record.txt", false, perms::others_write,
       "others than its owner may write it"},
      {"a directory its group may write", "/lib/multisum", false, perms::group_write,
       "others than its owner may write it"},
      {"a trusted record", "", false, perms::none, "outside the prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.chown && geteuid() != 0) continue;  // only root can give a file away
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    const std::string prefix = root + "/usr/local";
    ASSERT_EQ(Install("/usr/local", root).exit_status, 0);
    fs::create_directory(root + "/etc");
    const std::string passwd = root + "/etc/passwd";
    WriteFile(passwd, "root:x:0:0:root:/root:/bin/sh\n");
    const std::string record = RecordIn(prefix);
    WriteFile(record, ReadFile(record) + FileEntry("/etc/passwd", passwd));
    if (c.chown) {
      ASSERT_EQ(lchown((prefix + c.tampered).c_str(), 65534, 65534), 0);
    } else if (!c.tampered.empty()) {
      fs::permissions(prefix + c.tampered, c.writable, fs::perm_options::add);
    }

    RunResult run = Uninstall(root);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(Says(run, c.message)) << Output(run);
    EXPECT_EQ(ReadFile(passwd), "root:x:0:0:root:/root:/bin/sh\n");
    if (!c.tampered.empty()) {
      EXPECT_TRUE(Says(run, "Not trusting " + prefix + c.tampered)) << Output(run);
      EXPECT_TRUE(Says(run, "nothing removed")) << Output(run);
      EXPECT_TRUE(fs::exists(prefix + "/bin/multisum"));
    } else {
      EXPECT_TRUE(Says(run, "Kept " + passwd + ": its directory leads to " + root + "/etc"))
          << Output(run);
      EXPECT_FALSE(fs::exists(prefix + "/bin/multisum"));
    }
  }
}

}  // namespace
}  // namespace multisum::blackbox
