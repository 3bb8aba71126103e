// SPDX-License-Identifier: Apache-2.0
// The link installer (-install DIR); install_rules_test.sh tests the
// installation rules that use it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/install_report.h"
#include "tests/process.h"

extern char** environ;

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

// The nine report lines for `dir_path` (ending in "/"), in table order;
// names listed in `failing` get the failure line.
std::string Report(const std::string& dir_path, const std::string& exe,
                   const std::vector<std::string>& failing = {}) {
  std::string out;
  for (std::string_view name : HashNames) {
    const bool fails = std::find(failing.begin(), failing.end(), name) != failing.end();
    out += ReportLine(dir_path + std::string(name), exe, !fails);
  }
  return out;
}

std::vector<std::string> AllNames() { return {HashNames.begin(), HashNames.end()}; }

// The parent's environment with PWD replaced by `pwd`, or removed.
std::vector<std::string> EnvironmentWithPwd(const std::optional<std::string>& pwd) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with("PWD=")) continue;
    env.emplace_back(*e);
  }
  if (pwd) env.push_back("PWD=" + *pwd);
  return env;
}

RunResult Install(const std::string& exe, const std::string& dir, const std::string& cwd,
                  const std::optional<std::string>& pwd) {
  RunOptions options;
  options.exe = exe;
  options.argv = {exe, "-install", dir};
  options.cwd = cwd;
  options.env = EnvironmentWithPwd(pwd);
  return RunChild(options);
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary working directory W (by its real path, as the system reports
// the program's own path) holding the program as W/multisum.
struct Workspace {
  TempDir tmp;
  std::string w = fs::canonical(tmp.path()).string();
  std::string exe = ProgramNamed(tmp, "multisum");
  std::string exe_path = w + "/multisum";
};

TEST(InstallShortcut, FirstRunLinksEveryNameAndSecondRunChangesNothing) {
  Workspace ws;
  fs::create_directory(ws.w + "/bin");

  RunResult first = Install(ws.exe, "bin", ws.w, ws.w);
  EXPECT_EQ(first.out, Report(ws.w + "/bin/", ws.exe_path));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.exit_status, 0);
  ExpectWorkingCommands(ws.w + "/bin", ws.exe);

  const std::vector<std::string> before = Listing(ws.w);
  RunResult second = Install(ws.exe, "bin", ws.w, ws.w);
  EXPECT_EQ(second.out, Report(ws.w + "/bin/", ws.exe_path, AllNames()));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(Listing(ws.w), before);
  ExpectWorkingCommands(ws.w + "/bin", ws.exe);
}

TEST(InstallShortcut, ExistingEntriesOfEveryKindAreLeftAlone) {
  Workspace ws;
  const std::string bin = ws.w + "/bin";
  fs::create_directory(bin);
  WriteFile(bin + "/sha1sum", "mine");
  fs::create_symlink("nowhere", bin + "/sha512sum");
  fs::create_directory(bin + "/sha3sum384");

  RunResult run = Install(ws.exe, bin, "/", std::nullopt);
  EXPECT_EQ(run.out, Report(bin + "/", ws.exe_path, {"sha1sum", "sha512sum", "sha3sum384"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(InodeOf(bin + "/sha1sum"), InodeOf(ws.exe));
  EXPECT_EQ(fs::file_size(bin + "/sha1sum"), 4u);
  EXPECT_EQ(fs::read_symlink(bin + "/sha512sum"), "nowhere");
  EXPECT_TRUE(fs::is_empty(bin + "/sha3sum384"));
  EXPECT_EQ(InodeOf(bin + "/sha256sum"), InodeOf(ws.exe));
}

TEST(InstallShortcut, StartedUnderACommandNameIntoItsOwnDirectory) {
  // The running file is W/md5sum: that name fails, the others become
  // further names of the same file.
  TempDir tmp;
  const std::string w = fs::canonical(tmp.path()).string();
  const std::string exe = ProgramNamed(tmp, "md5sum");
  RunResult run = Install(exe, ".", w, w);
  EXPECT_EQ(run.out, Report(w + "/", w + "/md5sum", {"md5sum"}));
  ExpectWorkingCommands(w, exe);
}

TEST(InstallShortcut, SpellingsOfTheDirectoryAreCleanedByText) {
  struct Case {
    std::string dir;
    std::string printed;  // relative to W, without the final "/"
  };
  const Case cases[] = {
      {"bin", "bin"},   {"bin/", "bin"},           {"bin//.", "bin"},
      {"./bin", "bin"}, {"a/../bin", "bin"},       {"x/../bin/../bin/", "bin"},
      {"link", "link"}, {"bin/../link//", "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    Workspace ws;
    // "a" leads elsewhere, where a "bin" exists too: only the text decides.
    fs::create_directories(ws.w + "/elsewhere/inner");
    fs::create_directories(ws.w + "/elsewhere/bin");
    fs::create_directory_symlink("elsewhere/inner", ws.w + "/a");
    fs::create_directory(ws.w + "/bin");
    fs::create_directory_symlink("bin", ws.w + "/link");

    RunResult run = Install(ws.exe, c.dir, ws.w, ws.w);
    EXPECT_EQ(run.out, Report(ws.w + "/" + c.printed + "/", ws.exe_path));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(InodeOf(ws.w + "/bin/md5sum"), InodeOf(ws.exe));
    EXPECT_TRUE(fs::is_empty(ws.w + "/elsewhere/bin"));
  }
}

TEST(InstallShortcut, RelativeDirectoryIsTakenAgainstPwdOnlyWhenItNamesTheCwd) {
  struct Case {
    const char* what;
    std::optional<std::string> pwd;  // relative to W unless empty
    bool absolute_pwd;
    std::string printed;  // relative to W
  };
  const Case cases[] = {
      {"PWD through a symbolic link", "via", true, "via/bin/"},
      // "." and ".." elements are never trusted, even where they name the
      // working directory (as `pwd -L` refuses them).
      {"PWD with dot elements", "real/../via/.", true, "real/bin/"},
      {"PWD with a lone dot element", "./via", true, "real/bin/"},
      {"PWD with a dot-dot after a symbolic link", "via/bin/..", true, "real/bin/"},
      {"stale PWD naming another directory", "other", true, "real/bin/"},
      {"PWD naming nothing", "missing", true, "real/bin/"},
      {"relative PWD", "via", false, "real/bin/"},
      {"no PWD", std::nullopt, true, "real/bin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws;
    fs::create_directories(ws.w + "/real/bin");
    fs::create_directory(ws.w + "/other");
    fs::create_directory_symlink("real", ws.w + "/via");
    std::optional<std::string> pwd = c.pwd;
    if (pwd && c.absolute_pwd) pwd = ws.w + "/" + *pwd;

    RunResult run = Install(ws.exe, "bin", ws.w + "/via", pwd);
    EXPECT_EQ(run.out, Report(ws.w + "/" + c.printed, ws.exe_path));
    EXPECT_EQ(InodeOf(ws.w + "/real/bin/sha3sum512"), InodeOf(ws.exe));
  }
}

TEST(InstallShortcut, DotDotAgainstASymbolicLinkGoesWhereTheReportSays) {
  // W/link leads to W/x/y. A PWD of W/link/.. names the working directory
  // W/x, but cleaning "W/link/../bin" by text would give W/bin: such a PWD
  // is not trusted. With PWD W/link, a DIR of "../bin" is taken against that
  // name, as the report shows it (W/bin), not from the directory itself
  // (W/x/bin).
  struct Case {
    std::string cwd;  // relative to W, as are the others
    std::string pwd;
    std::string dir;
    std::string target;
    std::string untouched;
  };
  const Case cases[] = {
      {"x", "link/..", "bin", "x/bin", "bin"},
      {"link", "link", "../bin", "bin", "x/bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pwd + " " + c.dir);
    Workspace ws;
    fs::create_directories(ws.w + "/x/y");
    fs::create_directories(ws.w + "/x/bin");
    fs::create_directory(ws.w + "/bin");
    fs::create_directory_symlink("x/y", ws.w + "/link");

    RunResult run = Install(ws.exe, c.dir, ws.w + "/" + c.cwd, ws.w + "/" + c.pwd);
    EXPECT_EQ(run.out, Report(ws.w + "/" + c.target + "/", ws.exe_path));
    ExpectWorkingCommands(ws.w + "/" + c.target, ws.exe);
    EXPECT_TRUE(fs::is_empty(ws.w + "/" + c.untouched));
  }
}

TEST(InstallShortcut, FullStandardOutputStillGetsEveryLinkMadeThenFails) {
  Workspace ws;
  fs::create_directory(ws.w + "/bin");
  RunOptions options;
  options.exe = ws.exe;
  options.argv = {ws.exe, "-install", "bin"};
  options.cwd = ws.w;
  options.stdout_path = "/dev/full";
  RunResult run = RunChild(options);
  EXPECT_EQ(run.err, "write error: No space left on device\n");
  EXPECT_EQ(run.exit_status, 1);
  ExpectWorkingCommands(ws.w + "/bin", ws.exe);
}

TEST(InstallShortcut, ClosedPipeStillGetsEveryLinkMade) {
  // Whether the reader is gone before the first line or not, the links are
  // the job; a broken pipe may end the run only after the last one.
  Workspace ws;
  fs::create_directory(ws.w + "/bin");
  RunOptions options;
  options.exe = "/bin/sh";
  options.argv = {"sh", "-c",
                  "exec 3>&1; " + ShellCommandFor(ws.exe) + " -install \"$1\" | exec true", "sh",
                  ws.w + "/bin"};
  RunChild(options);
  ExpectWorkingCommands(ws.w + "/bin", ws.exe);
}

TEST(InstallShortcut, UnusableDirectoryGivesNothingAtAll) {
  const char* dirs[] = {"missing", "file", "dangling", "file/sub", "loop/x"};
  for (const char* dir : dirs) {
    SCOPED_TRACE(dir);
    Workspace ws;
    WriteFile(ws.w + "/file", "x");
    fs::create_symlink("missing", ws.w + "/dangling");
    fs::create_symlink("loop", ws.w + "/loop");
    const std::vector<std::string> before = Listing(ws.w);

    for (const std::string& spelled : {std::string(dir), ws.w + "/" + dir}) {
      RunResult run = Install(ws.exe, spelled, ws.w, ws.w);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit_status, 0);
    }
    EXPECT_EQ(Listing(ws.w), before);
  }
}

// Makes this process's working directory a chain of new directories under
// `base` whose full name is longer than PATH_MAX, and on destruction goes
// back and removes the chain one name at a time: no call takes its paths.
class DeepWorkingDirectory {
 public:
  DeepWorkingDirectory(const std::string& base, size_t depth) : depth_(depth) {
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved_ < 0 || chdir(base.c_str()) != 0) return;
    name_ = base;
    for (; made_ < depth_; ++made_) {
      if (mkdir(kComponent.c_str(), 0700) != 0) return;
      if (chdir(kComponent.c_str()) != 0) {
        rmdir(kComponent.c_str());
        return;
      }
      name_ += "/" + kComponent;
    }
  }
  ~DeepWorkingDirectory() {
    for (; made_ > 0; --made_) {
      if (chdir("..") != 0 || rmdir(kComponent.c_str()) != 0) break;
    }
    if (saved_ >= 0) {
      if (fchdir(saved_) != 0) ADD_FAILURE() << "cannot go back to the working directory";
      close(saved_);
    }
  }
  DeepWorkingDirectory(const DeepWorkingDirectory&) = delete;
  DeepWorkingDirectory& operator=(const DeepWorkingDirectory&) = delete;

  // The full name, once the whole chain is made; empty otherwise.
  std::string name() const { return made_ == depth_ ? name_ : ""; }

 private:
  inline static const std::string kComponent = std::string(250, 'd');
  size_t depth_;
  int saved_ = -1;
  size_t made_ = 0;
  std::string name_;
};

TEST(InstallShortcut, WorkingDirectoryNameLongerThanPathMax) {
  // Without a usable PWD the system's name for the working directory is
  // needed, and it does not fit the first buffer offered. The ".." in DIR
  // lead back out, so the links land in a short path that can be checked.
  Workspace ws;
  const size_t depth = PATH_MAX / 251 + 2;
  DeepWorkingDirectory deep(ws.w, depth);
  ASSERT_GT(deep.name().size(), size_t{PATH_MAX});
  std::string up;
  for (size_t i = 0; i < depth; ++i) up += "../";

  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"t0", std::nullopt},  // no PWD
      {"t1", ws.w},          // PWD naming another directory
      {"t2", deep.name()},   // PWD right but too long to be looked up
  };
  for (const auto& [target, pwd] : cases) {
    SCOPED_TRACE(target);
    fs::create_directory(ws.w + "/" + target);
    RunOptions options;  // the child starts in this process's working directory
    // A buffer that never grows would make the program spin: end it.
    options.exe = "/usr/bin/timeout";
    options.argv = {"timeout", "30"};
    for (const std::string& word : CommandWordsFor(ws.exe)) options.argv.push_back(word);
    options.argv.insert(options.argv.end(), {"-install", up + target});
    options.env = EnvironmentWithPwd(pwd);
    RunResult run = RunChild(options);
    ASSERT_NE(run.exit_status, 124) << "timed out";
    EXPECT_EQ(run.out, Report(ws.w + "/" + target + "/", ws.exe_path));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// Standard error less the warning that AddressSanitizer, which cannot read
// the program's path either, puts first.
std::string WithoutSanitizerWarning(std::string err) {
  if (err.starts_with("==")) err.erase(0, err.find('\n') + 1);
  return err;
}

TEST(InstallShortcut, ProgramPathLongerThanTheSystemReports) {
  // The program's own file lies deeper than the system's paths reach
  // (about 4 KiB), so it cannot learn its path: it goes by the name it was
  // called by, or else by the first operand, and it installs nothing,
  // naming no program in the report.
  if (UnderEmulation()) GTEST_SKIP() << "the emulator answers for the program's path itself";
  Workspace ws;
  fs::create_directory(ws.w + "/bin");
  DeepWorkingDirectory deep(ws.w, PATH_MAX / 251 + 2);
  ASSERT_GT(deep.name().size(), size_t{PATH_MAX});
  // Linked or copied by relative names, which stay short.
  std::error_code linked;
  fs::create_hard_link(ws.exe, "md5sum", linked);
  if (linked) fs::copy_file(ws.exe, "md5sum");
  WriteFile("f", "content");

  const RunResult called = RunProgram({"f"}, "", "", "./md5sum");
  EXPECT_EQ(called.out, StrHash("md5sum", "content") + "  f\n");
  EXPECT_EQ(WithoutSanitizerWarning(called.err), "");
  EXPECT_EQ(called.exit_status, 0);
  RunOptions other;
  other.exe = "./md5sum";
  other.argv = {"prog", "f"};
  const RunResult lost = RunChild(other);
  EXPECT_EQ(lost.out, "");
  EXPECT_EQ(WithoutSanitizerWarning(lost.err),
            "cannot tell which command was started: the program's own path cannot be read (File "
            "name too long); \"multisum ALGORITHM ...\" works without it\n");
  EXPECT_EQ(lost.exit_status, 1);
  other.argv = {"prog", "sha256sum", "f"};
  const RunResult named = RunChild(other);
  EXPECT_EQ(named.out, StrHash("sha256sum", "content") + "  f\n");
  EXPECT_EQ(WithoutSanitizerWarning(named.err), "");
  EXPECT_EQ(named.exit_status, 0);

  const RunResult install = RunProgram({"-install", ws.w + "/bin"}, "", "", "./md5sum");
  std::string want;
  for (std::string_view name : HashNames)
    want += ReportLine(ws.w + "/bin/" + std::string(name), "", false);
  EXPECT_EQ(install.out, want);
  EXPECT_EQ(WithoutSanitizerWarning(install.err),
            "cannot install: the running program's own file cannot be determined\n");
  EXPECT_EQ(install.exit_status, 1);
  EXPECT_TRUE(fs::is_empty(ws.w + "/bin"));
  fs::remove("md5sum");
  fs::remove("f");
}

TEST(InstallShortcut, RelativeDirectoryWithoutAWorkingDirectoryNameGivesNothing) {
  // The shell removes its own working directory before starting the program:
  // the system has no name for it any more, and PWD names nothing.
  Workspace ws;
  fs::create_directory(ws.w + "/gone");
  RunOptions options;
  options.exe = "/bin/sh";
  // The program's command line (through the emulator, where there is one)
  // goes last.
  options.argv = {"sh", "-c", "cd \"$1\" && rmdir \"$1\" && shift && exec \"$@\" -install .", "sh",
                  ws.w + "/gone"};
  for (const std::string& word : CommandWordsFor(ws.exe)) options.argv.push_back(word);
  RunResult run = RunChild(options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(InstallShortcut, RootDirectoryGivesSingleSlashLinkPaths) {
  // Checked only where the program cannot write into "/": as an ordinary
  // user, or as root by dropping to an unprivileged user first.
  struct stat root;
  ASSERT_EQ(stat("/", &root), 0);
  if (root.st_mode & S_IWOTH) GTEST_SKIP() << "/ is writable by everyone";
  Workspace ws;
  RunOptions options;
  options.exe = ws.exe;
  options.argv = {ws.exe, "-install", "/"};
  if (geteuid() == 0 || access("/", W_OK) == 0) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "cannot run without write permission on /";
    }
    fs::permissions(ws.tmp.path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    // Where the program could not be linked into the workspace (another
    // file system) its copy is the owner's alone: the other user runs it.
    fs::permissions(ws.exe, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    options.exe = "/usr/bin/setpriv";
    options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& word : CommandWordsFor(ws.exe)) options.argv.push_back(word);
    options.argv.insert(options.argv.end(), {"-install", "/"});
  }
  RunResult run = RunChild(options);
  if (run.err.starts_with("setpriv")) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.out, Report("/", ws.exe_path, AllNames()));
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
}  // namespace multisum::blackbox
