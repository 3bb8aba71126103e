// SPDX-License-Identifier: Apache-2.0
#include "digest/file_hash.h"

#include <fcntl.h>
// include-what-you-use takes glibc's <fcntl.h>, which brings in the stat
// definitions, for the header of fstat and S_ISDIR.
#include <sys/stat.h>  // IWYU pragma: keep
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "digest/hash.h"
#include "pathutil/descriptor.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/retry.h"

namespace multisum {
namespace {

// Every read asks for this much: files are digested in constant memory.
constexpr size_t kReadSize = 8192;
constexpr size_t kAdviseAfter = size_t{64} * 1024;

// One digest context serves every file of a run (a run uses one algorithm),
// so a file costs a reset rather than an allocation and a fetch.
StreamingDigest& DigestFor(std::string_view name) {
  static std::unique_ptr<StreamingDigest> digest;
  static std::string_view digest_name;
  if (!digest || digest_name != name) {
    digest = std::make_unique<StreamingDigest>(name);
    digest_name = name;
  } else {
    digest->Reset();
  }
  return *digest;
}

// Reads the file to its end into `digest`: 0, or the errno of the read that
// failed part way.
int DigestContent(int fd, StreamingDigest& digest) {
  alignas(64) static unsigned char buffer[kReadSize];
  uint64_t total = 0;  // size_t would wrap past 4 GiB on 32-bit systems
  for (;;) {
    const ssize_t n = RetryInterrupted([&] { return read(fd, buffer, kReadSize); });
    if (n > 0) {
      digest.Update(buffer, static_cast<size_t>(n));
      // Read-ahead advice pays only where there is much left to read; asking
      // for every file would be one more system call per small file.
      if (total < kAdviseAfter && total + static_cast<size_t>(n) >= kAdviseAfter) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      }
      total += static_cast<size_t>(n);
    } else if (n == 0) {
      return 0;
    } else {
      return errno;
    }
  }
}

// Whether an open file must be passed over unread: a directory, or a file
// whose status cannot be had. Linux refuses read(2) on every directory
// (EISDIR), and a failed read gives no line anyway, so there the status call
// per file is saved; other systems may let a directory be read.
bool PassOverUnread(int fd) {
#if defined(__linux__)
  (void)fd;
  return false;
#else
  struct stat status;
  return fstat(fd, &status) != 0 || S_ISDIR(status.st_mode);
#endif
}

}  // namespace

void FileHash(std::string_view name, const std::string& path) {
  // Opening a named pipe waits for a writer and may be interrupted.
  const int fd =
      RetryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    // Out of descriptors or memory, every later file would be skipped too,
    // and silently: the run ends with the cause instead.
    if (IsResourceLimit(errno)) throw ResourceFailure(errno);
    return;
  }
  const Descriptor closer(fd);

  if (PassOverUnread(fd)) return;

  StreamingDigest& digest = DigestFor(name);
  // A file that cannot be read to its end gets no line: printing the digest
  // of part of it would present a wrong result as the file's. Out of memory
  // or descriptors, the later files would fail alike: the run ends instead.
  if (const int err = DigestContent(fd, digest); err != 0) {
    if (IsResourceLimit(err)) throw ResourceFailure(err);
    return;
  }

  std::string line = digest.FinishHex();
  line.reserve(line.size() + path.size() + 3);
  line += "  ";
  line += path;
  line += '\n';
  WriteLine(line);
}

}  // namespace multisum
