// SPDX-License-Identifier: Apache-2.0
#include "pathutil/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace multisum {
namespace {

TEST(WriteAll, DeliversEverythingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads until WriteAll returns, so the data must fit in the pipe's buffer or the write
  // would block for ever.
  const std::string data(3000, 'x');
  EXPECT_EQ(WriteAll(fds[1], data), 0);
  // With the write end still open, the read loop would block after the last byte instead of seeing
  // end of file.
  close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  close(fds[0]);
  EXPECT_EQ(got, data);
}

TEST(WriteAll, ReportsTheErrno) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, "abc\n"), ENOSPC);
  close(fd);
}

TEST(WriteLineDeathTest, FullDiskStopsWithStatusOneAndAMessage) {
  // The statement runs in a child process, so replacing standard output and exiting leave the test
  // run itself alone.
  EXPECT_EXIT(
      {
        int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        WriteLine("abc\n");
      },
      testing::ExitedWithCode(1), "^write error: No space left on device\n$");
}

}  // namespace
}  // namespace multisum
