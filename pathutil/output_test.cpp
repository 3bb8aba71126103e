// SPDX-License-Identifier: Apache-2.0
#include "pathutil/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "pathutil/run_stop.h"

namespace multisum {
namespace {

TEST(WriteAll, DeliversEverythingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads until WriteAll has returned, so the data must fit in the pipe's buffer or the
  // test would block.
  const std::string data(3000, 'x');
  EXPECT_EQ(WriteAll(fds[1], data), 0);
  // With the write end closed, read returns 0 once the pipe is drained, which ends the loop.
  close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  close(fds[0]);
  EXPECT_EQ(got, data);
}

TEST(WriteAll, ReportsTheErrno) {
  // Every write to this device fails with ENOSPC.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, "abc\n"), ENOSPC);
  close(fd);
}

TEST(WriteLine, FullDiskStopsWithStatusOneAndAMessage) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int saved = dup(STDOUT_FILENO);
  dup2(full, STDOUT_FILENO);
  int status = 0;
  // Stays in place if WriteLine throws nothing, so the text check then fails.
  std::string text = "no RunStop";
  try {
    WriteLine("abc\n");
  } catch (const RunStop& caught) {
    status = caught.status();
    text = caught.text();
  }
  // Standard output comes back before the checks, so that their failure messages are not lost to
  // the full device.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(full);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, "write error: No space left on device\n");
}

TEST(RunStop, KeepsTextsOfAnyLength) {
  // 256 bytes still fit the inline buffer; 257 is the first size kept on the heap.
  for (const size_t size : {size_t{0}, size_t{255}, size_t{256}, size_t{257}, size_t{100000}}) {
    const std::string text(size, 'x');
    const RunStop stop(text, 2);
    RunStop copy("", 0);
    copy = stop;
    EXPECT_EQ(copy.text(), text) << size;
    EXPECT_EQ(copy.status(), 2);
  }
}

}  // namespace
}  // namespace multisum
