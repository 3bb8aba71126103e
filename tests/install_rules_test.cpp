// SPDX-License-Identifier: Apache-2.0
// The build tree's own install rules (cmake --install), run from the build
// tree under scratch prefixes: what an install makes and records, how a
// reinstall keeps the earlier record, and what an install refuses before it
// writes anything. Nothing of an install is kept in the build tree: each
// test's install is recorded in its own prefix.

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/install_rules_support.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace multisum::blackbox
