// SPDX-License-Identifier: Apache-2.0
// Files and directory listings when the system misbehaves, and a program
// that cannot learn its own path: each test makes a call fail through the
// fault shim and checks that the program still keeps its promises.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/opensslv.h>

#include "digest/hash.h"
#include "tests/fault/fault_run.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

// Three files: "a" takes three reads and an end-of-file read, "b" one and
// "c" exactly one full buffer.
class FileFaults : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, size] : kFiles) WriteFile(dir_ / name, Content(size));
  }
  std::string LineFor(const std::string& name) const {
    for (const auto& [n, size] : kFiles) {
      if (n == name) return Line(Content(size), name);
    }
    return "";
  }
  std::string AllLines() const { return LineFor("a") + LineFor("b") + LineFor("c"); }
  FaultRun Run(const Fault& fault, const std::string& stdin_data = "") const {
    return RunWithFault(fault, {"sha256sum", "a", "b", "c"}, dir_.path(), stdin_data);
  }

  static constexpr std::pair<const char*, size_t> kFiles[] = {{"a", 20000}, {"b", 3}, {"c", 8192}};
  TempDir dir_;
};

TEST_F(FileFaults, ShimWithoutAFaultChangesNothing) {
  const FaultRun run = Run({});
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 0);
}

TEST_F(FileFaults, EintrOnEveryOtherCallIsRetriedAndChangesNothing) {
  // Opening (a named pipe may block), reading and writing are all retried.
  for (const char* call : {"open", "read", "write"}) {
    SCOPED_TRACE(call);
    const FaultRun run = Run({.call = call, .err = "EINTR", .every = 2});
    EXPECT_EQ(run.result.out, AllLines());
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_GE(run.injected, 2) << "the shim failed no call: is it intercepting the right name?";
  }
}

TEST_F(FileFaults, OutputThatSaysTryAgainIsWaitedFor) {
  // A non-blocking standard output that is full answers EAGAIN: the lines
  // are not lost, only late, so the program waits for room.
  const FaultRun run = Run({.call = "write", .err = "EAGAIN", .every = 2, .fd = "1"});
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_GE(run.injected, 1);
}

TEST_F(FileFaults, ReadErrorGivesNoLineForThatFileOnly) {
  // Files are opened one at a time; only their reads are counted.
  struct Case {
    long nth;
    std::string out;
  };
  const Case cases[] = {
      {1, LineFor("b") + LineFor("c")},                 // a's first read
      {2, LineFor("b") + LineFor("c")},                 // part way through a
      {4, LineFor("b") + LineFor("c")},                 // a's end-of-file read
      {5, LineFor("a") + LineFor("c")},                 // b's only read
      {8, LineFor("a") + LineFor("b")},                 // c's end-of-file read
      {9, LineFor("a") + LineFor("b") + LineFor("c")},  // no such read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.nth));
    const FaultRun run = Run({.call = "read", .err = "EIO", .nth = c.nth, .fd = "files"});
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

TEST_F(FileFaults, OpenFailureSkipsThatPathOnly) {
  for (const char* err : {"EACCES", "EIO", "ENOENT"}) {
    SCOPED_TRACE(err);
    const FaultRun run = Run({.call = "open", .err = err, .nth = 2});
    EXPECT_EQ(run.result.out, LineFor("a") + LineFor("c"));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

// Out of descriptors or memory, the files not yet opened would all be
// skipped, silently: the run ends with the cause instead, printing nothing
// for any file not digested.
struct ResourceCase {
  const char* err;
  const char* message;
};
constexpr ResourceCase kResourceLimits[] = {
    {"EMFILE", "out of resources: Too many open files\n"},
    {"ENFILE", "out of resources: Too many open files in system\n"},
    {"ENOMEM", "out of resources: Cannot allocate memory\n"},
    {"ENOBUFS", "out of resources: No buffer space available\n"},
};

TEST_F(FileFaults, OutOfResourcesWhileOpeningAFileEndsTheRun) {
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun run = Run({.call = "open", .err = c.err, .nth = 2});
    EXPECT_EQ(run.result.out, LineFor("a"));
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, OutOfResourcesWhileListingADirectoryEndsTheRun) {
  // The first open is the listing of the start directory.
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun run = RunWithFault({.call = "open", .err = c.err, .nth = 1},
                                      {"sha256sum", "a", "*"}, dir_.path());
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, OutOfResourcesWhileReadingOrListingEndsTheRun) {
  // Memory pressure makes reads and listings fail too (ext4, overlayfs, NFS
  // and FUSE answer ENOMEM): the first file's first read, or the first
  // entry of the listing.
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun read = Run({.call = "read", .err = c.err, .nth = 1, .fd = "files"});
    EXPECT_EQ(read.result.out, "");
    EXPECT_EQ(read.result.err, c.message);
    EXPECT_EQ(read.result.exit_status, 1);
    const FaultRun listing =
        RunWithFault({.call = "readdir", .err = c.err, .nth = 1}, {"sha256sum", "*"}, dir_.path());
    EXPECT_EQ(listing.result.out, "");
    EXPECT_EQ(listing.result.err, c.message);
    EXPECT_EQ(listing.result.exit_status, 1);
  }
}

TEST_F(FileFaults, EachAllocationThatFailsIsOvercomeOrReported) {
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer's allocator is not the one the shim can fail";
#endif
  // The 1st, 2nd, 3rd, ... allocation fails, one per run, until a run makes
  // fewer: in the C library, libcrypto (its start, the fetch, the digest
  // context) or the program. Each run gives every line, or stops with
  // status 1 and one line that says why, after whole lines only: a shortage
  // is never silent.
  // From 3.2 on, libcrypto reports a failed allocation of its own start-up
  // through that start-up, which then waits for itself: its one-time
  // initialisers are spared there.
  const bool outside_once = OPENSSL_VERSION_NUMBER >= 0x30200000L;
  long reported = 0;
  for (long nth = 1; nth < 5000; ++nth) {
    const FaultRun run =
        RunWithFault({.call = "malloc", .err = "ENOMEM", .nth = nth, .outside_once = outside_once},
                     {"sha256sum", "*"}, dir_.path());
    SCOPED_TRACE("allocation " + std::to_string(nth) + ": " + run.result.err);
#if defined(MULTISUM_TEST_DYNAMIC)
    // libgcrypt and libgpg-error (the shared build's) end the process
    // themselves, each with a message of its own, when an allocation fails
    // in their start-up or where they give the caller no way out: loud,
    // though not in the program's words, and after whole lines only.
    if (run.result.exit_status != 0 && run.result.err.find("multisum: ") == std::string::npos) {
      ++reported;
      EXPECT_TRUE(AllLines().starts_with(run.result.out));
      EXPECT_NE(run.result.err, "");
      continue;
    }
#endif
    EXPECT_EQ(run.result.signal, 0);
    if (run.result.exit_status == 0) {
      EXPECT_EQ(run.result.out, AllLines());
      EXPECT_EQ(run.result.err, "");
    } else {
      ++reported;
      EXPECT_EQ(run.result.exit_status, 1);
      EXPECT_TRUE(AllLines().starts_with(run.result.out));  // the lines before the shortage
      EXPECT_TRUE(run.result.out.empty() || run.result.out.ends_with('\n'));
      EXPECT_TRUE(run.result.err.ends_with('\n'));
      EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1);
    }
    if (run.injected == 0) break;
  }
  EXPECT_GT(reported, 0) << "no allocation failed in a way that mattered";
}

TEST_F(FileFaults, FailedOutputGivesTheWriteErrorAndStatusOne) {
  struct Case {
    std::string err;
    std::string message;
  };
  for (const Case& c : {Case{"ENOSPC", "No space left on device"},
                        Case{"EIO", "Input/output error"}, Case{"EPIPE", "Broken pipe"}}) {
    SCOPED_TRACE(c.err);
    // The second line fails: the first is out, the third never attempted.
    const FaultRun run = Run({.call = "write", .err = c.err, .nth = 2, .fd = "1"});
    EXPECT_EQ(run.result.out, LineFor("a"));
    EXPECT_EQ(run.result.err, "write error: " + c.message + "\n");
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, DirectoryListedOnDescriptorZero) {
  const FaultRun run = RunWithStandardInputClosedForGood({"sha256sum", "*"}, dir_.path());
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 1);
}

TEST_F(FileFaults, ListingThatFailsPartWayKeepsTheNamesReadBefore) {
  // readdir also delivers "." and "..", in an order the file system picks,
  // so only the shape of the result is certain.
  const std::string all = AllLines();
  for (long nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("readdir " + std::to_string(nth));
    const FaultRun run = RunWithFault({.call = "readdir", .err = "EIO", .nth = nth},
                                      {"sha256sum", "*"}, dir_.path());
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    std::istringstream lines(run.result.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_NE(all.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_LT(count, nth);
    if (nth == 1) {
      EXPECT_EQ(count, 0u);
    }
  }
}
TEST(ExecutablePathFaults, WithoutAnExecutablePathTheNameCalledByDecides) {
  // The name the program was called by (argv[0], less its directory and
  // extension) stands in for its file's name: a command name decides, and
  // the operands are all files; under another name the first operand must
  // name the command; failing both the run says why, with status 1. The
  // file run is named otherwise each time: argv[0] is what counts.
  TempDir dir;
  WriteFile(dir / "f", "content");
  WriteFile(dir / "sha1sum", "named like a command");
  const std::string cannot_tell =
      "cannot tell which command was started: the program's own path cannot be read (No such "
      "file or directory); \"multisum ALGORITHM ...\" works without it\n";
  struct Case {
    std::string argv0;
    std::vector<std::string> operands;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"md5sum", {"sha1sum"}, StrHash("md5sum", "named like a command") + "  sha1sum\n", ""},
      {"/usr/lib/multisum/bin/md5sum.exe", {}, StrHash("md5sum", "in") + "\n", ""},
      {"md5sum",
       {"f", "sha1sum"},
       StrHash("md5sum", "content") + "  f\n" + StrHash("md5sum", "named like a command") +
           "  sha1sum\n",
       ""},
      {"multisum", {"sha1sum", "f"}, StrHash("sha1sum", "content") + "  f\n", ""},
      {"multisum", {"sha256sum"}, StrHash("sha256sum", "in") + "\n", ""},
      {"multisum", {"f"}, "", cannot_tell},
      {"multisum", {}, "", cannot_tell},
      {"./other", {"sha256sum", "f"}, Line("content", "f"), ""},
      {"./other", {"f", "sha256sum"}, "", cannot_tell},
      {"./other", {}, "", cannot_tell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 + " with " + testing::PrintToString(c.operands));
    const FaultRun run = RunWithoutExecutablePath(c.operands, dir.path(), MULTISUM_DYNAMIC_EXE,
                                                  "ENOENT", c.argv0, "in");
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.exit_status, c.err.empty() ? 0 : 1);
    EXPECT_GE(run.injected, 1) << "the shim failed no call: is it intercepting the right name?";
  }
}

TEST(ExecutablePathFaults, ReasonForAnUnknownPathAndOutOfResources) {
  // The message gives the system's reason. Short of memory, the path may
  // be readable a moment later: the name called by does not stand in then,
  // as it could pick another algorithm than the file's own name.
  TempDir dir;
  WriteFile(dir / "f", "content");
  const FaultRun too_long =
      RunWithoutExecutablePath({"f"}, dir.path(), MULTISUM_DYNAMIC_EXE, "ENAMETOOLONG");
  EXPECT_EQ(too_long.result.out, "");
  EXPECT_EQ(too_long.result.err,
            "cannot tell which command was started: the program's own path cannot be read (File "
            "name too long); \"multisum ALGORITHM ...\" works without it\n");
  EXPECT_EQ(too_long.result.exit_status, 1);
  for (const std::vector<std::string>& operands :
       {std::vector<std::string>{"f"}, {"sha256sum", "f"}}) {
    SCOPED_TRACE(operands.size());
    const FaultRun memory =
        RunWithoutExecutablePath(operands, dir.path(), MULTISUM_DYNAMIC_EXE, "ENOMEM", "md5sum");
    EXPECT_EQ(memory.result.out, "");
    EXPECT_EQ(memory.result.err, "out of resources: Cannot allocate memory\n");
    EXPECT_EQ(memory.result.exit_status, 1);
  }
}
}  // namespace
}  // namespace multisum::blackbox
