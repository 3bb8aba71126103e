// SPDX-License-Identifier: Apache-2.0
// The link installer when the system misbehaves: each test makes a call
// fail, or changes the file system at an exact point, through the fault
// shim, and checks that -install still keeps its promises.

#include <elf.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/fault/fault_run.h"
#include "tests/install_report.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

// A directory holding a copy of the dynamic program, so that links to it
// stay on one file system, and an empty "bin" to install into.
class InstallFaults : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(MULTISUM_DYNAMIC_EXE, exe_);
    fs::create_directory(bin_);
  }
  // The report for names 0 to 8, with the failure line for those in `failing`.
  std::string Report(const std::vector<int>& failing) const {
    std::string out;
    for (size_t i = 0; i < HashNames.size(); ++i) {
      const bool failed = std::find(failing.begin(), failing.end(), i) != failing.end();
      out += ReportLine(bin_ + "/" + std::string(HashNames[i]), exe_, !failed);
    }
    return out;
  }
  std::vector<std::string> Made() const {
    std::vector<std::string> made;
    for (std::string_view name : HashNames) {
      if (fs::exists(bin_ + "/" + std::string(name))) made.emplace_back(name);
    }
    return made;
  }
  // An empty "bin" again, for the next case of a table.
  void EmptyBin() const {
    fs::remove_all(bin_);
    fs::create_directory(bin_);
  }
  // The fault was met once, and still all nine links were made and
  // reported, with nothing on standard error.
  void ExpectAllNineAfterOneFault(const FaultRun& run) const {
    EXPECT_EQ(run.result.out, Report({}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.injected, 1);
    EXPECT_EQ(Made().size(), 9u);
  }
  FaultRun Install(const Fault& fault, const std::string& dir, bool keep_pwd = true) const {
    return RunWithFault(fault, {"-install", dir}, work_, "", exe_, keep_pwd);
  }

  TempDir tmp_;
  std::string work_ = fs::canonical(tmp_.path()).string();
  std::string exe_ = work_ + "/multisum";
  std::string bin_ = work_ + "/bin";
};

TEST_F(InstallFaults, EintrOnEveryOtherLinkIsRetriedSilently) {
  const FaultRun run = Install({.call = "link", .err = "EINTR", .every = 2}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 8);  // the 2nd, 4th, ... 16th of 17 calls
  EXPECT_EQ(Made().size(), 9u);
}

TEST_F(InstallFaults, FailedLinkGivesItsFailureLineAndTheLoopGoesOn) {
  for (const char* err : {"EIO", "EPERM", "EXDEV", "EEXIST", "ENOSPC"}) {
    SCOPED_TRACE(err);
    EmptyBin();
    const FaultRun run = Install({.call = "link", .err = err, .nth = 3}, bin_);
    EXPECT_EQ(run.result.out, Report({2}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    std::vector<std::string> want(HashNames.begin(), HashNames.end());
    want.erase(want.begin() + 2);
    EXPECT_EQ(Made(), want);
  }
  EmptyBin();
  const FaultRun all = Install({.call = "link", .err = "EACCES", .every = 1}, bin_);
  EXPECT_EQ(all.result.out, Report({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, WorkingDirectoryNameFailures) {
  // Without PWD the relative "bin" needs the system's name for the working
  // directory. A buffer too small is grown and EINTR retried; any other
  // failure leaves nothing to install into, silently.
  for (const char* err : {"ERANGE", "EINTR"}) {
    SCOPED_TRACE(err);
    EmptyBin();
    const FaultRun run = Install({.call = "getcwd", .err = err, .nth = 1}, "bin", false);
    EXPECT_EQ(run.result.out, Report({}));
    EXPECT_EQ(run.injected, 1);
  }
  EmptyBin();
  const FaultRun gone = Install({.call = "getcwd", .err = "ENOENT", .nth = 1}, "bin", false);
  EXPECT_EQ(gone.result.out, "");
  EXPECT_EQ(gone.result.err, "");
  EXPECT_EQ(gone.result.exit_status, 0);
  EXPECT_EQ(gone.injected, 1);
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, EintrIsRetriedSilently) {
  // A relative DIR takes three opens: the working directory, DIR from it,
  // and the running program's own file.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE("open " + std::to_string(nth));
    EmptyBin();
    ExpectAllNineAfterOneFault(Install({.call = "open", .err = "EINTR", .nth = nth}, "bin"));
  }
  // Every second read of a /proc file (whose first read returns the text)
  // is interrupted as well; how many reads there are is the system's
  // business (an emulator answers some of them itself).
  EmptyBin();
  const FaultRun reads = Install({.call = "read", .err = "EINTR", .every = 2, .fd = "files"}, bin_);
  EXPECT_EQ(reads.result.out, Report({}));
  EXPECT_EQ(reads.result.err, "");
  EXPECT_EQ(reads.result.exit_status, 0);
  EXPECT_GE(reads.injected, 1);
  EXPECT_EQ(Made().size(), 9u);
}

TEST_F(InstallFaults, NoProcFileStaysOpenWhileTheLinksAreMade) {
  // Right before the first link, the descriptors the program holds are
  // listed: DIR and its own file, but neither /proc file it has read.
  const std::string listing = work_ + "/descriptors";
  const FaultRun run = Install(
      {.call = "link", .nth = 1, .hook = "ls -l /proc/$PPID/fd/ > '" + listing + "'"}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  const std::string open_files = ReadFile(listing);
  ASSERT_NE(open_files.find(bin_), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find("/stat"), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find("/maps"), std::string::npos) << open_files;
}

TEST_F(InstallFaults, ProcFileThatCannotBeReadIsClosedBeforeTheNext) {
  // The kernel's code range cannot be read, so /proc/self/maps is read in
  // its place. With six descriptors (the three standard streams, DIR, the
  // program's own file and one more), it can be opened only if
  // /proc/self/stat was closed after its failed read.
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  RunOptions options = OptionsFor({"-install", bin_}, work_, exe_);
  options.limits = {{RLIMIT_NOFILE, 6}};
  const FaultRun run = RunOptionsWithFault(std::move(options),
                                           {.call = "read", .err = "EIO", .nth = 1, .fd = "files"});
  ExpectAllNineAfterOneFault(run);
}

TEST_F(InstallFaults, KernelCodeRangeOrElseTheMappingDecides) {
  // An absolute DIR takes three opens: DIR, the program's own file and
  // /proc/self/stat, whose code range settles it. /proc/self/maps, a
  // fourth, is read only where that range shows as 0 (as an emulator shows
  // it); failing it then leaves nothing proven.
  const Fault maps = {.call = "open", .err = "EACCES", .nth = 4};
  if (!UnderEmulation()) {  // the emulator shows no code range of its own
    const FaultRun spared = Install(maps, bin_);
    EXPECT_EQ(spared.result.out, Report({}));
    EXPECT_EQ(spared.result.err, "");
    EXPECT_EQ(spared.result.exit_status, 0);
    EXPECT_EQ(spared.injected, 0);
    EXPECT_EQ(Made().size(), 9u);
    EmptyBin();
  }
  ExpectAllNineAfterOneFault(Install({.call = "", .zero_code_range = true}, bin_));

  EmptyBin();
  Fault zero_and_maps = maps;
  zero_and_maps.zero_code_range = true;
  const FaultRun unproven = Install(zero_and_maps, bin_);
  EXPECT_EQ(unproven.result.out, Report({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(unproven.result.err,
            "cannot install: the running program's own file cannot be determined\n");
  EXPECT_EQ(unproven.result.exit_status, 1);
  EXPECT_EQ(unproven.injected, 2);
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, ProgramFileOnDescriptorZeroIsOpenedOnce) {
  // Standard input is closed and the null device's open is interrupted,
  // which leaves errno at EINTR. A relative DIR is opened from the working
  // directory, on descriptor 0, which is then closed: the program's own file
  // gets it. Opened a second time, one of five descriptors would be lost,
  // and /proc/self/stat could not be opened.
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  RunOptions options = OptionsFor({"-install", "bin"}, work_, exe_);
  options.close_stdin = true;
  options.limits = {{RLIMIT_NOFILE, 5}};
  ExpectAllNineAfterOneFault(
      RunOptionsWithFault(std::move(options), {.call = "open", .err = "EINTR", .nth = 1}));
}

TEST_F(InstallFaults, ResourceErrorFromALinkStopsTheRunWithTheCause) {
  // Short of memory or descriptors, the next links would fail for a cause
  // no line gives: that name's failure line, no further link, the links
  // made before it kept, and the cause with status 1.
  struct Case {
    const char* err;
    long nth;
    std::string message;
  };
  const Case cases[] = {
      {"ENOMEM", 1, "out of resources: Cannot allocate memory\n"},
      {"EMFILE", 5, "out of resources: Too many open files\n"},
      {"ENFILE", 9, "out of resources: Too many open files in system\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.err) + " on link " + std::to_string(c.nth));
    EmptyBin();
    const FaultRun run = Install({.call = "link", .err = c.err, .nth = c.nth}, bin_);
    const std::string report = Report({static_cast<int>(c.nth - 1)});
    size_t end = 0;
    for (long line = 0; line < c.nth; ++line) end = report.find('\n', end) + 1;
    EXPECT_EQ(run.result.out, report.substr(0, end));
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(Made(), std::vector<std::string>(HashNames.begin(), HashNames.begin() + c.nth - 1));
  }
}

TEST_F(InstallFaults, DirectoryOnDescriptorZero) {
  // DIR itself, when absolute, or else the working directory gets the
  // descriptor that standard input left. The failed reopen of the null
  // device leaves its errno behind: a resource error there (ENFILE) says
  // nothing about the opens that went through after it.
  for (const char* err : {"ENOENT", "ENFILE"}) {
    for (const std::string& dir : {bin_, std::string("bin")}) {
      SCOPED_TRACE(dir + " after " + err);
      EmptyBin();
      const FaultRun run = RunWithStandardInputClosedForGood({"-install", dir}, work_, exe_, err);
      ExpectAllNineAfterOneFault(run);
    }
  }
}

TEST_F(InstallFaults, FailedReportStillMakesEveryLinkThenStopsWithTheWriteError) {
  const FaultRun run = Install({.call = "write", .err = "ENOSPC", .nth = 1, .fd = "1"}, bin_);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "write error: No space left on device\n");
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_EQ(Made().size(), 9u);
}

// The inode of `path`, following symbolic links; 0 when it has none.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(InstallFaults, SymbolicLinkSwappedInTheDirectoryPathCannotSplitTheLinks) {
  // DIR is W/via/bin with "via" leading to "a"; right before the first link
  // "via" is made to lead to "b". Every link must still land in a/bin.
  fs::create_directories(work_ + "/a/bin");
  fs::create_directories(work_ + "/b/bin");
  fs::create_directory_symlink("a", work_ + "/via");
  const std::string swap = "ln -sfn b '" + work_ + "/via'";
  const FaultRun run = Install({.call = "link", .nth = 1, .hook = swap}, work_ + "/via/bin");
  ASSERT_EQ(fs::read_symlink(work_ + "/via"), "b");
  std::string want;
  for (std::string_view name : HashNames) {
    want += ReportLine(work_ + "/via/bin/" + std::string(name), exe_, true);
    EXPECT_EQ(InodeOf(work_ + "/a/bin/" + std::string(name)), InodeOf(exe_)) << name;
  }
  EXPECT_EQ(run.result.out, want);
  EXPECT_TRUE(fs::is_empty(work_ + "/b/bin"));
}

TEST_F(InstallFaults, SymbolicLinkSwappedInTheWorkingDirectoryNameCannotMoveTheLinks) {
  // The working directory is W/a, reached as PWD=W/via with "via" leading to
  // "a"; DIR is the relative "bin". Right before the first or the second
  // open, "via" is made to lead to "b". The name must be checked against the
  // directory the links then go to: every link in a/bin, under a reported
  // name that led there when it was checked.
  fs::create_directories(work_ + "/a/bin");
  fs::create_directories(work_ + "/b/bin");
  for (long nth : {1, 2}) {
    SCOPED_TRACE("open " + std::to_string(nth));
    fs::remove(work_ + "/via");
    fs::create_directory_symlink("a", work_ + "/via");
    for (const auto& entry : fs::directory_iterator(work_ + "/a/bin")) fs::remove(entry.path());
    TempDir log_dir;
    RunOptions options;
    options.exe = exe_;
    options.argv = {exe_, "-install", "bin"};
    options.cwd = work_ + "/a";
    options.env =
        FaultEnvironment({.call = "open", .nth = nth, .hook = "ln -sfn b '" + work_ + "/via'"},
                         log_dir / "log", false);
    options.env->push_back("PWD=" + work_ + "/via");
    const RunResult r = RunChild(options);
    ASSERT_EQ(fs::read_symlink(work_ + "/via"), "b");
    std::string via_report;
    std::string a_report;
    for (std::string_view name : HashNames) {
      via_report += ReportLine(work_ + "/via/bin/" + std::string(name), exe_, true);
      a_report += ReportLine(work_ + "/a/bin/" + std::string(name), exe_, true);
      EXPECT_EQ(InodeOf(work_ + "/a/bin/" + std::string(name)), InodeOf(exe_)) << name;
    }
    EXPECT_TRUE(r.out == via_report || r.out == a_report) << r.out;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(fs::is_empty(work_ + "/b/bin"));
  }
}

// The dynamic loader named in this (dynamically linked) test program, the
// same one the dynamic twin of the program uses; empty when there is none.
std::string DynamicLoader() {
  std::string loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type == PT_INTERP) {
            // The main program comes first; its loader's path lies in memory.
            // NOLINTBEGIN(performance-no-int-to-ptr): an address is what there is
            *static_cast<std::string*>(out) =
                reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
            // NOLINTEND(performance-no-int-to-ptr)
          }
        }
        return 1;  // the main program only
      },
      &loader);
  return loader;
}

TEST_F(InstallFaults, StartedThroughTheDynamicLoaderLinksNothing) {
  // Started as "ld.so PROGRAM", the process's executable is the loader: the
  // names must not be given to it. Nine failure lines, with the executable
  // path the system reports, and status 1; also when no /proc file can be
  // read, so that neither the kernel's code range nor the mappings tell.
  const std::string loader = DynamicLoader();
  if (UnderEmulation() || loader.empty() || !fs::exists(loader)) {
    GTEST_SKIP() << "no dynamic loader to start the program through";
  }
  const std::string reported = fs::canonical(loader).string();
  std::string want;
  for (std::string_view name : HashNames) {
    want += ReportLine(bin_ + "/" + std::string(name), reported, false);
  }
  for (const Fault& fault : {Fault{}, Fault{.call = "read", .every = 1, .fd = "files"}}) {
    SCOPED_TRACE(fault.call.empty() ? "no fault" : "every file read fails");
    RunOptions options;
    options.exe = loader;
    options.argv = {loader, exe_, "-install", bin_};
    const FaultRun run = RunOptionsWithFault(std::move(options), fault);
    EXPECT_EQ(run.result.out, want);
    EXPECT_EQ(run.result.err,
              "cannot install: the running program's own file cannot be determined\n");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_TRUE(Made().empty());
    if (!fault.call.empty()) {
      EXPECT_GE(run.injected, 1);
    }
  }
  // Started directly, the same program links itself.
  EXPECT_EQ(Install({}, bin_).result.out, Report({}));
}

TEST_F(InstallFaults, LoaderRefusedLeavesNoDescriptorOfIt) {
  // The loader's file, opened to be proven the running program and found
  // not to be, is closed before the report: right before its first line
  // the descriptors the program holds are listed.
  const std::string loader = DynamicLoader();
  if (UnderEmulation() || loader.empty() || !fs::exists(loader)) {
    GTEST_SKIP() << "no dynamic loader to start the program through";
  }
  const std::string listing = work_ + "/descriptors";
  RunOptions options;
  options.exe = loader;
  options.argv = {loader, exe_, "-install", bin_};
  const FaultRun run = RunOptionsWithFault(
      std::move(options),
      {.call = "write", .nth = 1, .fd = "1", .hook = "ls -l /proc/$PPID/fd/ > '" + listing + "'"});
  EXPECT_EQ(run.result.exit_status, 1);
  const std::string open_files = ReadFile(listing);
  ASSERT_NE(open_files.find(" 1 -> "), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find(fs::canonical(loader).string()), std::string::npos) << open_files;
}

TEST_F(InstallFaults, WithoutAnExecutablePathLinksNothing) {
  // No file to give the names to, and none to name in the report: nine
  // failure lines with an empty second field, as for the loader, status 1;
  // argv[0], here the very path of the program's file, is never linked. A
  // DIR that is no directory stays silent, as ever.
  for (const char* err : {"ENOENT", "ENAMETOOLONG"}) {
    SCOPED_TRACE(err);
    const FaultRun run = RunWithoutExecutablePath({"-install", "bin"}, work_, exe_, err);
    std::string want;
    for (std::string_view name : HashNames) {
      want += ReportLine(bin_ + "/" + std::string(name), "", false);
    }
    EXPECT_EQ(run.result.out, want);
    EXPECT_EQ(run.result.err,
              "cannot install: the running program's own file cannot be determined\n");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_TRUE(Made().empty());
  }
  const FaultRun missing = RunWithoutExecutablePath({"-install", "missing"}, work_, exe_);
  EXPECT_EQ(missing.result.out, "");
  EXPECT_EQ(missing.result.err, "");
  EXPECT_EQ(missing.result.exit_status, 0);
}

TEST_F(InstallFaults, OutOfResourcesEndsTheRunWithTheCause) {
  // An absolute DIR takes three opens: DIR, the program's own file and
  // /proc/self/stat; a relative one opens the working directory first.
  // Until DIR is open there is nothing known to link into, so only the
  // message; once it is, the nine failure lines come first.
  const std::string descriptors = "out of resources: Too many open files\n";
  const std::string memory = "out of resources: Cannot allocate memory\n";
  struct Case {
    std::string dir;
    Fault fault;
    bool lines;
    std::string message;
  };
  const Case cases[] = {
      {bin_, {.call = "open", .err = "EMFILE", .nth = 1}, false, descriptors},
      {bin_, {.call = "open", .err = "EMFILE", .nth = 2}, true, descriptors},
      {bin_, {.call = "open", .err = "EMFILE", .nth = 3}, true, descriptors},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 1}, false, descriptors},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 2}, false, descriptors},
      {"bin", {.call = "open", .err = "ENOMEM", .nth = 3}, true, memory},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 4}, true, descriptors},
      {"bin", {.call = "read", .err = "ENOMEM", .nth = 1, .fd = "files"}, true, memory},
      {"bin", {.call = "getcwd", .err = "ENOMEM", .nth = 1}, false, memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.fault.call + " " + std::to_string(c.fault.nth));
    // Without PWD a relative DIR needs getcwd.
    const FaultRun run = Install(c.fault, c.dir, c.fault.call != "getcwd");
    EXPECT_EQ(run.result.out, c.lines ? Report({0, 1, 2, 3, 4, 5, 6, 7, 8}) : "");
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(run.injected, 1);
    EXPECT_TRUE(Made().empty());
  }
  // Memory short while the executable path is looked up.
  const FaultRun run = Install({.call = "readlink", .err = "ENOMEM", .every = 1}, bin_);
  std::string want;
  for (std::string_view name : HashNames) {
    want += ReportLine(bin_ + "/" + std::string(name), "", false);
  }
  EXPECT_EQ(run.result.out, want);
  EXPECT_EQ(run.result.err, "out of resources: Cannot allocate memory\n");
  EXPECT_EQ(run.result.exit_status, 1);
}

TEST_F(InstallFaults, ProgramFileReplacedWhileRunningIsNotWhatGetsLinked) {
  // The running file keeps a second name, "kept"; right before the first
  // link its own name, and the name /proc shows for a removed file, are
  // given to another program. The links must name the running file.
  const std::string kept = work_ + "/kept";
  fs::create_hard_link(exe_, kept);
  const std::string plant =
      "rm '" + exe_ + "' && cp /bin/true '" + exe_ + "' && cp /bin/true '" + exe_ + " (deleted)'";
  const FaultRun run = Install({.call = "link", .nth = 1, .hook = plant}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  EXPECT_EQ(run.result.exit_status, 0);
  ASSERT_NE(InodeOf(exe_), InodeOf(kept));
  for (std::string_view name : HashNames) {
    EXPECT_EQ(InodeOf(bin_ + "/" + std::string(name)), InodeOf(kept)) << name;
  }
}

}  // namespace
}  // namespace multisum::blackbox
