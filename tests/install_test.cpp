// The link installer (-install DIR) and the installation rules that use it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

extern char** environ;

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

// The report texts, spelled as UTF-8 bytes: U+4E3A; U+521B U+5EFA U+4E86
// U+786C U+94FE U+63A5; U+521B U+5EFA U+94FE U+63A5 U+9519 U+8BEF.
constexpr char kFor[] = "\xe4\xb8\xba ";
constexpr char kMade[] =
    " \xe5\x88\x9b\xe5\xbb\xba\xe4\xba\x86\xe7\xa1\xac\xe9\x93\xbe\xe6\x8e\xa5\n";
constexpr char kFailed[] =
    " \xe5\x88\x9b\xe5\xbb\xba\xe9\x93\xbe\xe6\x8e\xa5\xe9\x94\x99\xe8\xaf\xaf\n";

std::string ReportLine(const std::string& link_path, const std::string& exe, bool made) {
  return kFor + link_path + "\t<<===>>\t" + exe + (made ? kMade : kFailed);
}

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

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each name in `dir` is a further name of `exe` and acts as its command.
void ExpectWorkingCommands(const std::string& dir, const std::string& exe) {
  for (std::string_view name : HashNames) {
    const std::string path = dir + "/" + std::string(name);
    EXPECT_EQ(InodeOf(path), InodeOf(exe)) << path;
    RunResult run = RunProgram({}, "abc", "", path);
    EXPECT_EQ(run.out, StrHash(name, "abc") + "\n") << path;
  }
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
      {"PWD with dot elements", "real/../via/.", true, "via/bin/"},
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
  for (const std::string& word : CommandFor(ws.exe, {ws.exe}).argv) options.argv.push_back(word);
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
    options.exe = "/usr/bin/setpriv";
    options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& word : CommandFor(ws.exe, {ws.exe}).argv) options.argv.push_back(word);
    options.argv.insert(options.argv.end(), {"-install", "/"});
  }
  RunResult run = RunChild(options);
  if (run.err.starts_with("setpriv")) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.out, Report("/", ws.exe_path, AllNames()));
  EXPECT_EQ(run.exit_status, 0);
}

#if defined(MULTISUM_BINARY_DIR) && defined(MULTISUM_CMAKE_COMMAND)

// Runs the build tree's install rules into `destdir` with prefix /usr/local.
RunResult CmakeInstall(const std::string& destdir) {
  RunOptions options;
  options.exe = MULTISUM_CMAKE_COMMAND;
  options.argv = {options.exe, "--install", MULTISUM_BINARY_DIR, "--prefix", "/usr/local"};
  options.env = EnvironmentWithPwd(std::nullopt);
  options.env->push_back("DESTDIR=" + destdir);
  return RunChild(options);
}

TEST(InstallRules, InstallTheProgramItsNamesAndTheManPage) {
  TempDir dest;
  const std::string bin = fs::canonical(dest.path()).string() + "/usr/local/bin";
  const std::string exe = bin + "/multisum";

  RunResult run = CmakeInstall(dest.path());
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(ReportLine(bin + "/sha1sum", exe, true)), std::string::npos) << run.out;
  ExpectWorkingCommands(bin, exe);
  EXPECT_TRUE(fs::is_regular_file(dest / "usr/local/share/man/man1/multisum.1"));
}

TEST(InstallRules, InstallingAgainRenewsTheNamesAndKeepsOtherTools) {
  TempDir dest;
  const std::string bin = fs::canonical(dest.path()).string() + "/usr/local/bin";
  const std::string exe = bin + "/multisum";
  ASSERT_EQ(CmakeInstall(dest.path()).exit_status, 0);

  // An older installed program is replaced by a new file, which the names
  // must follow; a different tool under one of the names stays.
  fs::last_write_time(exe, fs::last_write_time(exe) - std::chrono::hours(24));
  fs::remove(bin + "/sha512sum");
  WriteFile(bin + "/sha512sum", "another tool");

  RunResult again = CmakeInstall(dest.path());
  ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find(ReportLine(bin + "/sha512sum", exe, false)), std::string::npos)
      << again.out;
  EXPECT_EQ(fs::file_size(bin + "/sha512sum"), 12u);
  for (std::string_view name : HashNames) {
    if (name == "sha512sum") continue;
    const std::string path = bin + "/" + std::string(name);
    EXPECT_EQ(InodeOf(path), InodeOf(exe)) << path;
    EXPECT_EQ(RunProgram({}, "abc", "", path).out, StrHash(name, "abc") + "\n") << path;
  }
}

#endif

}  // namespace
}  // namespace multisum::blackbox
