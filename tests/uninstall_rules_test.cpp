// SPDX-License-Identifier: Apache-2.0
// The uninstall target and the uninstall script an install puts beside its
// record: what they remove, keep and refuse, also without the build tree and
// for a record planted by someone else.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/install_rules_support.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;
using fs::perms;

TEST(UninstallRules, WhatTheUserChangedSurvivesUninstallWithAMessage) {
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

TEST(UninstallRules, NamesWhoseDirectoryNoLongerLeadsWhereItDidStay) {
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

TEST(UninstallRules, UninstallThatFindsNoRecordedFileSaysSoAndFails) {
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

TEST(UninstallRules, UninstallWithoutTheBuildTree) {
  // The build tree removed: a fresh one configured for the same prefix
  // finds the install's record in the prefix. Its target also takes the
  // record that multisum 1.0.0 kept in the build tree, and removes it last.
  TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string fresh = root + "/fresh build";
  std::vector<std::string> configure = {"-S",
                                        MULTISUM_SOURCE_DIR,
                                        "-B",
                                        fresh,
                                        "-G",
                                        MULTISUM_CMAKE_GENERATOR,
                                        "-DCMAKE_INSTALL_PREFIX=/usr/local",
                                        "-DMULTISUM_BUILD_TESTS=OFF",
                                        "-DMULTISUM_BUILD_BENCH=OFF"};
  if (const std::string toolchain = MULTISUM_TOOLCHAIN_FILE; !toolchain.empty()) {
    configure.push_back("-DCMAKE_TOOLCHAIN_FILE=" + toolchain);
    configure.push_back(std::string("-DMULTISUM_CROSS_ARCH=") + MULTISUM_CROSS_ARCH);
  }
  RunResult run = RunCmake(configure, std::nullopt);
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
    if (!path.ends_with(".cmake")) {
      legacy += entry;
      legacy += stage;
      legacy += path;
      legacy += "\n";
      legacy += line;
      legacy += "\n";
    }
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

TEST(UninstallRules, TheRecordOfAnotherPlaceIsRefused) {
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

TEST(UninstallRules, APlantedRecordCannotLeadUninstallOutsideItsPrefix) {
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
      std::string kept = "Kept " + passwd;
      kept += ": its directory leads to ";
      kept += root;
      kept += "/etc";
      EXPECT_TRUE(Says(run, kept)) << Output(run);
      EXPECT_FALSE(fs::exists(prefix + "/bin/multisum"));
    }
  }
}

}  // namespace
}  // namespace multisum::blackbox
